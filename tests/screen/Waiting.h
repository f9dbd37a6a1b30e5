// Waiting for what the program is to do, and pacing input as a hand paces it.
#pragma once

#include <chrono>
#include <functional>

namespace screen {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Polls the condition until it holds or the deadline passes.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 20s);

// For "nothing must happen": polls the condition for the whole duration and
// returns false as soon as it fails, true when it held throughout.
bool StaysTrue(const std::function<bool()>& condition, std::chrono::milliseconds duration);

// Deliberate pacing of input, the way a person's hand paces it: holding a
// button a moment before moving, the steps of a drag. It waits for nothing in
// the program; whatever the program is to have done is waited for with
// WaitUntil.
void HumanPause(std::chrono::milliseconds duration);

}  // namespace screen
