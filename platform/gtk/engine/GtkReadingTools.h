// The reading tools that come with the view, as they came with the system's
// browser control: a find field over the page's lower right corner, the
// zoom, reload, and where a link leads while the pointer rests on it. They
// are the view's own: they lie over it, each in a window of its own, there
// only while they are shown.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "Types.h"
#include "ViewCommands.h"

class ReadingTools {
 public:
  // Over the view, in the container that holds it.
  ReadingTools(WebKitWebView* view, GtkFixed* container);
  ~ReadingTools();
  ReadingTools(const ReadingTools&) = delete;
  ReadingTools& operator=(const ReadingTools&) = delete;

  // Where the view is in the container, for what lies over it.
  void SetViewBounds(const TRect& bounds);
  void Carry(ViewCommand command);
  // A new page is coming: what was said of the last one goes.
  void PageChanging();

 private:
  static gboolean OnKey(GtkWidget* widget, GdkEventKey* event, gpointer self);
  static gboolean OnKeyRelease(GtkWidget*, GdkEventKey* event, gpointer self);
  static gboolean OnScroll(GtkWidget*, GdkEventScroll* event, gpointer self);
  static void OnFindChanged(GtkEditable*, gpointer self);
  static void OnFound(WebKitFindController*, guint count, gpointer self);
  static void OnNotFound(WebKitFindController*, gpointer self);
  static void OnMouseTarget(WebKitWebView*, WebKitHitTestResult* hit, guint, gpointer self);
  static gboolean OnLeave(GtkWidget*, GdkEventCrossing*, gpointer self);

  gboolean Passed(GtkWidget* widget, GdkEventKey* event);
  void MakeFindField();
  void MakeBubble();
  void MakeNote();
  void OpenFind();
  void CloseFind();
  void Search();
  bool SearchDone();
  void Step(int direction);
  void ShowPlace();
  void Zoom(int percent);
  void Put(GtkWidget* floating, bool shown);
  void Place(GtkWidget* floating);
  void ShowBubble();
  void HideBubble();
  bool FindShown() const { return findFloat_ && gtk_widget_get_parent(findFloat_) != nullptr; }

  WebKitWebView* view_;
  GtkFixed* container_;
  WebKitFindController* find_;
  TRect viewBounds_;
  // The parts, each in its window: the find field, the bubble, the note.
  GtkWidget* findFloat_ = nullptr;
  GtkWidget* bubbleFloat_ = nullptr;
  GtkWidget* noteFloat_ = nullptr;
  bool bubbleRight_ = false;
  GtkWidget* findEntry_ = nullptr;
  GtkWidget* findPlace_ = nullptr;
  GtkWidget* linkBubble_ = nullptr;
  GtkWidget* zoomNote_ = nullptr;
  guint zoomNoteEnd_ = 0;
  // The link under the pointer, and the bubble about it to come.
  std::string hoveredLink_;
  guint bubbleDue_ = 0;
  FindPlace place_;
  // The step the search now under way was asked for: 0 for a new search.
  int pendingStep_ = 0;
  // The last key event the view handed the page.
  struct PassedKey {
    GdkEventType type = GDK_NOTHING;
    guint32 time = 0;
    guint16 keycode = 0;
    bool operator==(const PassedKey&) const = default;
  };
  PassedKey lastToPage_;
  bool searching_ = false;
  bool searchAgain_ = false;
  int zoom_ = kZoomNormal;
  WheelZoom wheel_;
};
