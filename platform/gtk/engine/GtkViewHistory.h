// What the framework is told of the view's history: each item added, with
// whether the program asked for it and how long before it the user last
// pressed a button or a key in the view; the items dropped from its start
// to make room; every move of its current item.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <optional>

#include "Backend.h"
#include "GtkUserGestures.h"

class ViewHistory {
 public:
  ViewHistory(WebKitWebView* view, const UserGestures& gestures, BrowserEvents& events);
  ~ViewHistory();
  ViewHistory(const ViewHistory&) = delete;
  ViewHistory& operator=(const ViewHistory&) = delete;

  // The program asks for the next item.
  void ProgramAsks() { programAsks_ = true; }
  std::optional<HistoryItem> ItemAt(int offset);
  void GoTo(int offset);

 private:
  static void OnHistoryChanged(WebKitBackForwardList*, WebKitBackForwardListItem* added, gpointer removed,
                               gpointer self);
  WebKitBackForwardListItem* ListItem(int offset);
  void NoteAdded(WebKitBackForwardListItem* item);

  WebKitWebView* view_;
  const UserGestures& gestures_;
  BrowserEvents& events_;
  // How many items there have been, whether the program asked for the next
  // one, and the number of the user's last press told of with an item.
  unsigned long itemsAdded_ = 0;
  bool programAsks_ = false;
  unsigned pressesTold_ = 0;
};
