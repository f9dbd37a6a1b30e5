/*
 * Tells history items that a page added by itself from those due to the program or to user input,
 * and uses that to choose where a step lands.
 */
#include "HistoryRule.h"

bool AddedByPage(const HistoryItem& item) {
  if (item.ByProgram) return false;
  // An item with no recorded input counts as the page's; one exactly at the lifespan does not.
  return !item.SinceInput || *item.SinceInput > kGestureLifespan;
}

std::optional<int> StepTarget(int from, int direction, const std::function<std::optional<HistoryItem>(int)>& itemAt) {
  // An item's next one is the one added while it was current.
  for (int offset = from + direction; itemAt(offset); offset += direction) {
    // The next item is offset + 1 in both directions. Stepping back from 0, item -1 is passed over
    // if the page added item 0.
    const std::optional<HistoryItem> next = itemAt(offset + 1);
    if (!next || !AddedByPage(*next)) return offset;
  }
  return std::nullopt;
}

std::optional<int> FarthestItem(int from, int direction, const std::function<std::optional<HistoryItem>(int)>& itemAt) {
  std::optional<int> farthest;
  for (int offset = from + direction; itemAt(offset); offset += direction) farthest = offset;
  return farthest;
}

std::optional<HistoryItem> LastStopDropped(const std::vector<HistoryItem>& dropped, const HistoryItem& firstKept) {
  for (std::size_t i = dropped.size(); i-- > 0;) {
    const HistoryItem& next = i + 1 < dropped.size() ? dropped[i + 1] : firstKept;
    if (!AddedByPage(next)) return dropped[i];
  }
  return std::nullopt;
}
