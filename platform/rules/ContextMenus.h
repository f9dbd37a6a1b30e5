// How a page's context menu is tidied once the items it may not offer are
// gone: the engine's module carries it out on the engine's menu.
#pragma once

#include <cstddef>
#include <vector>

#include "Backend.h"

// Which of the menu's items stay, in order: those wanted, less a separator
// that would stand first, last or next to another.
inline std::vector<bool> ItemsThatStay(const std::vector<MenuItemKind>& kinds, const std::vector<bool>& wanted) {
  std::vector<bool> stay(kinds.size(), false);
  bool afterSeparator = true;  // the top of the menu counts as one
  std::size_t last = kinds.size();
  for (std::size_t i = 0; i < kinds.size() && i < wanted.size(); ++i) {
    const bool separator = kinds[i] == MenuItemKind::Separator;
    if (!wanted[i] || (separator && afterSeparator)) continue;
    stay[i] = true;
    afterSeparator = separator;
    last = i;
  }
  if (last < kinds.size() && kinds[last] == MenuItemKind::Separator) stay[last] = false;
  return stay;
}
