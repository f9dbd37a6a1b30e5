// Which item of the view's history a step back or forward leads to. A page
// can add items of its own (pushState, a fragment, a location it sets) as
// often as it likes; one that does so without the user asking, whenever
// they step (a popstate or hashchange handler that adds one again) or by the
// hundred, would keep them on it however often they press Back. So, as
// browsers do, a step passes over every item that its page left by itself
// for one it added: neither the program asked for the next item nor did the
// user press a key or a button in the view shortly before it came.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include "Backend.h"

// How long after the user's press or key an item the page adds still counts
// as theirs (as long as a browser lets a page act on a click).
inline constexpr std::chrono::milliseconds kGestureLifespan{5000};

// Whether the page added the item by itself.
bool AddedByPage(const HistoryItem& item);

// The item a step in the direction (-1 back, +1 forward) from the item at
// `from` leads to, as an offset from the current item: the nearest one that
// way that its page did not leave by itself; nothing where each one that way
// was left by its page, or where there is none. itemAt gives the item at an
// offset, or nothing past the ends.
std::optional<int> StepTarget(int from, int direction, const std::function<std::optional<HistoryItem>(int)>& itemAt);

// The item furthest that way, or nothing where there is none.
std::optional<int> FarthestItem(int from, int direction, const std::function<std::optional<HistoryItem>(int)>& itemAt);

// Of the items the history dropped from its start to make room (oldest
// first) and the first item it still holds, the newest that a step back
// would stop at; nothing where there is none.
std::optional<HistoryItem> LastStopDropped(const std::vector<HistoryItem>& dropped, const HistoryItem& firstKept);
