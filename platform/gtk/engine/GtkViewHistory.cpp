/*
 * Keeps a HistoryItem record on each item the back-forward list reports as added, and reads it
 * back when an item is asked for or dropped. The list's "changed" signal drives it: the new item
 * is recorded first, then the dropped ones are compared with the oldest item left, and the events
 * are told last. The next item added takes and clears the flag ProgramAsks sets, so that call must
 * come before its load.
 */
#include "GtkViewHistory.h"

#include <algorithm>
#include <chrono>
#include <utility>
#include <vector>

ViewHistory::ViewHistory(WebKitWebView* view, const UserGestures& gestures, BrowserEvents& events)
    : view_(view), gestures_(gestures), events_(events) {
  // The history's current item moves as soon as a step is asked for.
  g_signal_connect(webkit_web_view_get_back_forward_list(view_), "changed", G_CALLBACK(OnHistoryChanged), this);
}

ViewHistory::~ViewHistory() {
  g_signal_handlers_disconnect_by_data(webkit_web_view_get_back_forward_list(view_), this);
}

WebKitBackForwardListItem* ViewHistory::ListItem(int offset) {
  return webkit_back_forward_list_get_nth_item(webkit_web_view_get_back_forward_list(view_), offset);
}

namespace {
constexpr char kItemFacts[] = "marvo-history-item";

std::optional<HistoryItem> FactsOf(WebKitBackForwardListItem* item) {
  if (!item) return std::nullopt;
  if (const auto* facts = static_cast<const HistoryItem*>(g_object_get_data(G_OBJECT(item), kItemFacts))) {
    return *facts;
  }
  // Not seen added, and so not the page's.
  const char* uri = webkit_back_forward_list_item_get_uri(item);
  // Id 0 marks an item without a record; recorded ones count from 1.
  return HistoryItem{.Id = 0, .Uri = uri ? uri : "", .ByProgram = true, .SinceInput = std::nullopt};
}
}  // namespace

std::optional<HistoryItem> ViewHistory::ItemAt(int offset) { return FactsOf(ListItem(offset)); }

void ViewHistory::GoTo(int offset) {
  if (WebKitBackForwardListItem* item = ListItem(offset)) webkit_web_view_go_to_back_forward_list_item(view_, item);
}

void ViewHistory::NoteAdded(WebKitBackForwardListItem* item) {
  auto* facts = new HistoryItem;
  facts->Id = ++itemsAdded_;
  const char* uri = webkit_back_forward_list_item_get_uri(item);
  facts->Uri = uri ? uri : "";
  facts->ByProgram = std::exchange(programAsks_, false);
  // The user's last press, if it came since the item before.
  const UserGestures::Press& press = gestures_.LastPress();
  if (press.Number != pressesTold_) {
    // Microseconds to milliseconds: a press 2,500,000 µs ago gives 2500. Without a new press
    // SinceInput is left as it was made.
    facts->SinceInput = std::chrono::milliseconds((g_get_monotonic_time() - press.At) / 1000);
    pressesTold_ = press.Number;
  }
  // The list item owns the record from here and deletes it when it goes itself.
  g_object_set_data_full(G_OBJECT(item), kItemFacts, facts, [](gpointer p) { delete static_cast<HistoryItem*>(p); });
}

void ViewHistory::OnHistoryChanged(WebKitBackForwardList* list, WebKitBackForwardListItem* added, gpointer removed,
                                   gpointer self) {
  auto* history = static_cast<ViewHistory*>(self);
  if (added) history->NoteAdded(added);
  // Items dropped from the start to make room are older than the first one
  // kept; those dropped from the end, for the one added, are newer.
  GList* back = webkit_back_forward_list_get_back_list(list);
  // The oldest item lies as far back as the back list is long: -3 with three items behind, 0, the
  // current one, with none.
  const std::optional<HistoryItem> first =
      FactsOf(webkit_back_forward_list_get_nth_item(list, -static_cast<int>(g_list_length(back))));
  g_list_free(back);
  std::vector<HistoryItem> dropped;
  for (GList* each = static_cast<GList*>(removed); each; each = each->next) {
    const std::optional<HistoryItem> item = FactsOf(WEBKIT_BACK_FORWARD_LIST_ITEM(each->data));
    // With items 2 to 6 left, a dropped 1 is reported. If a link followed from 3 drops 4 and 5,
    // the first is still 1 and neither is reported.
    if (item && first && item->Id != 0 && item->Id < first->Id) dropped.push_back(*item);
  }
  std::sort(dropped.begin(), dropped.end(), [](const HistoryItem& a, const HistoryItem& b) { return a.Id < b.Id; });
  if (!dropped.empty()) history->events_.HistoryDropped(dropped);
  history->events_.HistoryMoved();
}
