// The program's own watch over its web processes' memory: a thread of its
// own that ends, at once, any web process below this one whose resident
// memory has reached the cap, wherever it is in the sandbox's process tree.
#pragma once

#include <chrono>
#include <cstddef>

// Starts the watch, once for the process.
void WatchWebProcessMemory(std::size_t capBytes, std::chrono::milliseconds every);
