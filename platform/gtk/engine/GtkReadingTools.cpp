#include "GtkReadingTools.h"

#include <gdk/gdkkeysyms.h>

#include <algorithm>

#include "FailurePages.h"
#include "GtkInput.h"

namespace {

// Matches the engine counts at most; past that the field says "1000+".
constexpr guint kMatchesCounted = 1000;
constexpr guint kZoomNoteMs = 1200;
// How long the pointer rests on a link before the bubble says where it
// leads: long enough that a pointer on its way across the page says nothing.
// (A compositor need not tell the view that the pointer has gone elsewhere
// when it leaves the compositor's own output: a bubble that came at once
// would stand over the page for nothing.)
constexpr guint kBubbleDelayMs = 1000;


// The key as the window system's virtual key code. Under a layout whose
// letters are others (a Russian one), a letter key is the one it stands for
// in a layout that has Latin letters, as browsers take Ctrl+F wherever the
// F is.
unsigned short KeyOf(const GdkEventKey* event) {
  if (const unsigned short key = VirtualKeyOf(event->keyval)) return key;
  GdkKeymap* keymap = gdk_keymap_get_for_display(gdk_window_get_display(event->window));
  GdkKeymapKey* keys = nullptr;
  guint* keyvals = nullptr;
  gint count = 0;
  unsigned short key = 0;
  if (gdk_keymap_get_entries_for_keycode(keymap, event->hardware_keycode, &keys, &keyvals, &count)) {
    for (gint i = 0; i < count && !key; ++i) {
      if (keys[i].level == 0 && keyvals[i] >= GDK_KEY_a && keyvals[i] <= GDK_KEY_z) key = VirtualKeyOf(keyvals[i]);
    }
    g_free(keys);
    g_free(keyvals);
  }
  return key;
}

GtkCssProvider* Style() {
  static GtkCssProvider* provider = [] {
    GtkCssProvider* css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css,
                                    ".marvo-find { background-color: #f4f4f1; border: 1px solid #9a9a92;"
                                    " padding: 0.15em 0.2em; }"
                                    // Sized by the text, not in pixels: the field grows with the desktop's
                                    // font density as the window does.
                                    ".marvo-find entry { min-height: 1.7em; padding: 0 0.4em; }"
                                    ".marvo-find label { padding: 0 0.4em; }"
                                    ".marvo-find button { min-height: 1.7em; min-width: 1.7em; padding: 0; }"
                                    ".marvo-bubble { background-color: #fbfbf7; color: #222; border: 1px solid #a8a8a0;"
                                    " padding: 0.05em 0.4em; }"
                                    ".marvo-note { background-color: #3a3a3a; color: #fff;"
                                    " padding: 0.3em 0.8em; }",
                                    -1, nullptr);
    return css;
  }();
  return provider;
}

void Styled(GtkWidget* widget, const char* styleClass) {
  GtkStyleContext* context = gtk_widget_get_style_context(widget);
  gtk_style_context_add_provider(context, GTK_STYLE_PROVIDER(Style()), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  if (styleClass) gtk_style_context_add_class(context, styleClass);
}

void StyledTree(GtkWidget* widget, gpointer) {
  Styled(widget, nullptr);
  if (GTK_IS_CONTAINER(widget)) gtk_container_foreach(GTK_CONTAINER(widget), StyledTree, nullptr);
}

// A part of the tools in a window of its own, so that it is drawn over the
// view's; kept while it is off the screen. passThrough: presses and the
// pointer go through it to the page beneath.
GtkWidget* Floating(GtkWidget* content, const char* styleClass, bool passThrough) {
  GtkWidget* box = gtk_event_box_new();
  gtk_event_box_set_visible_window(GTK_EVENT_BOX(box), TRUE);
  gtk_container_add(GTK_CONTAINER(box), content);
  Styled(box, styleClass);
  if (passThrough) {
    g_signal_connect(box, "realize", G_CALLBACK(+[](GtkWidget* widget, gpointer) {
      cairo_region_t* nothing = cairo_region_create();
      gdk_window_input_shape_combine_region(gtk_widget_get_window(widget), nothing, 0, 0);
      cairo_region_destroy(nothing);
    }), nullptr);
  }
  gtk_widget_show_all(box);
  return GTK_WIDGET(g_object_ref_sink(box));
}

}  // namespace

ReadingTools::ReadingTools(WebKitWebView* view, GtkFixed* container)
    : view_(view), container_(container), find_(webkit_web_view_get_find_controller(view)) {
  // The parts are made when first wanted: nothing of them costs the start.
  g_signal_connect(view_, "key-press-event", G_CALLBACK(OnKey), this);
  g_signal_connect(view_, "key-release-event", G_CALLBACK(OnKeyRelease), this);
  g_signal_connect(view_, "scroll-event", G_CALLBACK(OnScroll), this);
  g_signal_connect(view_, "mouse-target-changed", G_CALLBACK(OnMouseTarget), this);
  g_signal_connect(view_, "leave-notify-event", G_CALLBACK(OnLeave), this);
  g_signal_connect(find_, "found-text", G_CALLBACK(OnFound), this);
  g_signal_connect(find_, "failed-to-find-text", G_CALLBACK(OnNotFound), this);
}

void ReadingTools::MakeFindField() {
  if (findFloat_) return;
  findEntry_ = gtk_entry_new();
  gtk_entry_set_width_chars(GTK_ENTRY(findEntry_), 14);
  const std::string name = OwnText(kFindName);
  gtk_entry_set_placeholder_text(GTK_ENTRY(findEntry_), name.c_str());
  AtkObject* accessible = gtk_widget_get_accessible(findEntry_);
  atk_object_set_name(accessible, name.c_str());
  atk_object_set_role(accessible, ATK_ROLE_ENTRY);
  findPlace_ = gtk_label_new("");
  gtk_label_set_width_chars(GTK_LABEL(findPlace_), 9);
  GtkWidget* close = gtk_button_new_with_label("\u00D7");
  gtk_button_set_relief(GTK_BUTTON(close), GTK_RELIEF_NONE);
  gtk_widget_set_can_focus(close, FALSE);
  const std::string closeName = OwnText(kFindClose);
  gtk_widget_set_tooltip_text(close, closeName.c_str());
  atk_object_set_name(gtk_widget_get_accessible(close), closeName.c_str());
  GtkWidget* bar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_box_pack_start(GTK_BOX(bar), findEntry_, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(bar), findPlace_, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(bar), close, FALSE, FALSE, 0);
  gtk_container_foreach(GTK_CONTAINER(bar), StyledTree, nullptr);
  findFloat_ = Floating(bar, "marvo-find", false);
  g_signal_connect(findEntry_, "key-press-event", G_CALLBACK(OnKey), this);
  g_signal_connect(findEntry_, "key-release-event", G_CALLBACK(OnKeyRelease), this);
  g_signal_connect(findEntry_, "changed", G_CALLBACK(OnFindChanged), this);
  g_signal_connect_swapped(close, "clicked", G_CALLBACK(+[](ReadingTools* tools) { tools->CloseFind(); }), this);
}

void ReadingTools::MakeBubble() {
  if (bubbleFloat_) return;
  linkBubble_ = gtk_label_new("");
  gtk_label_set_ellipsize(GTK_LABEL(linkBubble_), PANGO_ELLIPSIZE_MIDDLE);
  gtk_label_set_single_line_mode(GTK_LABEL(linkBubble_), TRUE);
  gtk_label_set_max_width_chars(GTK_LABEL(linkBubble_), 60);
  bubbleFloat_ = Floating(linkBubble_, "marvo-bubble", true);
}

void ReadingTools::MakeNote() {
  if (noteFloat_) return;
  zoomNote_ = gtk_label_new("");
  noteFloat_ = Floating(zoomNote_, "marvo-note", true);
}

ReadingTools::~ReadingTools() {
  if (zoomNoteEnd_) g_source_remove(zoomNoteEnd_);
  if (bubbleDue_) g_source_remove(bubbleDue_);
  g_signal_handlers_disconnect_by_data(find_, this);
  g_signal_handlers_disconnect_by_data(view_, this);
  if (findEntry_) g_signal_handlers_disconnect_by_data(findEntry_, this);
  for (GtkWidget* floating : {findFloat_, bubbleFloat_, noteFloat_}) {
    if (!floating) continue;
    Put(floating, false);
    gtk_widget_destroy(floating);
    g_object_unref(floating);
  }
}

void ReadingTools::SetViewBounds(const TRect& bounds) {
  viewBounds_ = bounds;
  for (GtkWidget* floating : {findFloat_, bubbleFloat_, noteFloat_}) {
    if (floating && gtk_widget_get_parent(floating)) Place(floating);
  }
}

// Puts the part over the view, or takes it away: put away, it is no part of
// what a screen reader finds in the window.
void ReadingTools::Put(GtkWidget* floating, bool shown) {
  if (!floating) return;
  const bool there = gtk_widget_get_parent(floating) != nullptr;
  if (shown && !there) {
    gtk_fixed_put(container_, floating, viewBounds_.Left, viewBounds_.Top);
    Place(floating);
  } else if (!shown && there) {
    gtk_container_remove(GTK_CONTAINER(container_), floating);
  }
}

// Where each part stands over the view: the find field in its lower right
// corner, the note in the middle of its lower edge, the bubble at its lower
// left or right.
void ReadingTools::Place(GtkWidget* floating) {
  constexpr int kMargin = 3;
  GtkRequisition size{};
  gtk_widget_set_size_request(floating, -1, -1);
  gtk_widget_get_preferred_size(floating, nullptr, &size);
  const int width = std::min(size.width, viewBounds_.Width() - 2 * kMargin);
  gtk_widget_set_size_request(floating, width, -1);
  int x = viewBounds_.Left + kMargin;
  int y = viewBounds_.Bottom - size.height - kMargin;
  if (floating == findFloat_) x = viewBounds_.Right - width - kMargin;
  if (floating == noteFloat_) x = viewBounds_.Left + (viewBounds_.Width() - width) / 2;
  if (floating == bubbleFloat_ && bubbleRight_) x = viewBounds_.Right - width - kMargin;
  gtk_fixed_move(container_, floating, x, y);
  if (GdkWindow* window = gtk_widget_get_window(floating)) gdk_window_raise(window);
}

gboolean ReadingTools::OnKey(GtkWidget* widget, GdkEventKey* event, gpointer self) {
  auto* tools = static_cast<ReadingTools*>(self);
  const std::optional<ViewCommand> command =
      ViewCommandOfKey(KeyOf(event), ShiftFromState(event->state), widget == tools->findEntry_);
  if (!command) return tools->Passed(widget, event);
  tools->Carry(*command);
  return TRUE;
}

gboolean ReadingTools::OnKeyRelease(GtkWidget* widget, GdkEventKey* event, gpointer self) {
  return static_cast<ReadingTools*>(self)->Passed(widget, event);
}

// The engine hands the page each key the view gets, and a key the page
// leaves alone back to the window, which gives it to whatever has the
// keyboard by then; the view takes the next key that comes to it for that
// one. Where the find field has taken the keyboard in between (Ctrl went
// to the page, F opened the field), the key is given back to the view, or
// the page would never see the next key it gets.
gboolean ReadingTools::Passed(GtkWidget* widget, GdkEventKey* event) {
  if (widget == GTK_WIDGET(view_)) {
    lastToPage_ = {event->type, event->time, event->hardware_keycode};
    return FALSE;
  }
  if (lastToPage_ != PassedKey{event->type, event->time, event->hardware_keycode}) return FALSE;
  lastToPage_ = {};
  gtk_widget_event(GTK_WIDGET(view_), reinterpret_cast<GdkEvent*>(event));
  return TRUE;
}

void ReadingTools::Carry(ViewCommand command) {
  switch (command) {
    case ViewCommand::OpenFind:
      return OpenFind();
    case ViewCommand::FindNext:
      return Step(1);
    case ViewCommand::FindPrevious:
      return Step(-1);
    case ViewCommand::CloseFind:
      return CloseFind();
    case ViewCommand::ZoomIn:
      return Zoom(NextZoom(zoom_, 1));
    case ViewCommand::ZoomOut:
      return Zoom(NextZoom(zoom_, -1));
    case ViewCommand::ZoomReset:
      return Zoom(kZoomNormal);
    case ViewCommand::Reload:
      // From the file as it is now: the cache is passed over.
      webkit_web_view_reload_bypass_cache(view_);
      return;
  }
}

void ReadingTools::PageChanging() {
  HideBubble();
  // A search of the page that goes may never come back.
  searching_ = searchAgain_ = false;
  if (FindShown()) {
    place_.NotFound();
    gtk_label_set_text(GTK_LABEL(findPlace_), "");
  }
}

void ReadingTools::OpenFind() {
  MakeFindField();
  Put(findFloat_, true);
  gtk_widget_grab_focus(findEntry_);
  gtk_editable_select_region(GTK_EDITABLE(findEntry_), 0, -1);
  Search();
}

void ReadingTools::CloseFind() {
  // The page has the keyboard before the field goes, so that the window's
  // focus never falls to nothing on the way.
  gtk_widget_grab_focus(GTK_WIDGET(view_));
  Put(findFloat_, false);
  webkit_find_controller_search_finish(find_);
  // The match stays in view, no longer selected: a selection would take
  // the page's own keys (Home, End) for itself.
  webkit_web_view_execute_editing_command(view_, "Unselect");
}

void ReadingTools::OnFindChanged(GtkEditable*, gpointer self) { static_cast<ReadingTools*>(self)->Search(); }

void ReadingTools::Search() {
  // One search at a time in the page's process: typing faster than it
  // searches asks only for the text as it stands once the last one is done,
  // so that no late search moves the page after the field has gone.
  if (searching_) {
    searchAgain_ = true;
    return;
  }
  const char* text = gtk_entry_get_text(GTK_ENTRY(findEntry_));
  place_.Restart();
  pendingStep_ = 0;
  if (!*text) {
    webkit_find_controller_search_finish(find_);
    place_.NotFound();
    ShowPlace();
    return;
  }
  // With nothing selected the engine searches from the top of the page, so
  // that the first match is the first of them all.
  webkit_web_view_execute_editing_command(view_, "Unselect");
  searching_ = true;
  webkit_find_controller_search(find_, text, WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND,
                                kMatchesCounted);
}

// The search under way has come back: the text as it now stands is looked
// for if it changed meanwhile; true when that has begun.
bool ReadingTools::SearchDone() {
  searching_ = false;
  if (!searchAgain_) return false;
  searchAgain_ = false;
  if (!FindShown()) return false;
  Search();
  return true;
}

void ReadingTools::Step(int direction) {
  if (!findEntry_ || !*gtk_entry_get_text(GTK_ENTRY(findEntry_)) || !FindShown()) return OpenFind();
  if (searching_) return;
  pendingStep_ = direction;
  if (direction > 0) {
    webkit_find_controller_search_next(find_);
  } else {
    webkit_find_controller_search_previous(find_);
  }
}

void ReadingTools::OnFound(WebKitFindController*, guint count, gpointer self) {
  auto* tools = static_cast<ReadingTools*>(self);
  if (tools->SearchDone()) return;
  bool more = count == G_MAXUINT || count > kMatchesCounted;
  if (more) count = kMatchesCounted;
  // The engine counts the matches for a new search only; a step to the
  // next or the one before says nothing of them.
  if (tools->pendingStep_ != 0 && tools->place_.Count() != 0) {
    count = tools->place_.Count();
    more = tools->place_.More();
  }
  tools->place_.Found(count, more, tools->pendingStep_);
  tools->pendingStep_ = 0;
  tools->ShowPlace();
}

void ReadingTools::OnNotFound(WebKitFindController*, gpointer self) {
  auto* tools = static_cast<ReadingTools*>(self);
  if (tools->SearchDone()) return;
  tools->place_.NotFound();
  tools->pendingStep_ = 0;
  tools->ShowPlace();
}

void ReadingTools::ShowPlace() {
  const bool searching = *gtk_entry_get_text(GTK_ENTRY(findEntry_)) != '\0';
  gtk_label_set_text(GTK_LABEL(findPlace_), OwnText(FindPlaceText(place_, searching)).c_str());
  GtkStyleContext* entry = gtk_widget_get_style_context(findEntry_);
  if (searching && place_.Count() == 0) {
    gtk_style_context_add_class(entry, GTK_STYLE_CLASS_ERROR);
  } else {
    gtk_style_context_remove_class(entry, GTK_STYLE_CLASS_ERROR);
  }
}

gboolean ReadingTools::OnScroll(GtkWidget*, GdkEventScroll* event, gpointer self) {
  if (!(event->state & GDK_CONTROL_MASK)) return FALSE;
  auto* tools = static_cast<ReadingTools*>(self);
  int steps = 0;
  switch (event->direction) {
    case GDK_SCROLL_UP:
      steps = 1;
      break;
    case GDK_SCROLL_DOWN:
      steps = -1;
      break;
    case GDK_SCROLL_SMOOTH:
      steps = tools->wheel_.Steps(event->delta_y);
      break;
    default:
      break;
  }
  int zoom = tools->zoom_;
  for (; steps > 0; --steps) zoom = NextZoom(zoom, 1);
  for (; steps < 0; ++steps) zoom = NextZoom(zoom, -1);
  if (zoom != tools->zoom_) tools->Zoom(zoom);
  // Taken either way: Ctrl with the wheel zooms, it does not scroll.
  return TRUE;
}

void ReadingTools::Zoom(int percent) {
  zoom_ = percent;
  webkit_web_view_set_zoom_level(view_, percent / 100.0);
  MakeNote();
  gtk_label_set_text(GTK_LABEL(zoomNote_), OwnText(ZoomText(percent)).c_str());
  Put(noteFloat_, true);
  Place(noteFloat_);
  if (zoomNoteEnd_) g_source_remove(zoomNoteEnd_);
  zoomNoteEnd_ = g_timeout_add(kZoomNoteMs, +[](gpointer self) -> gboolean {
    auto* tools = static_cast<ReadingTools*>(self);
    tools->zoomNoteEnd_ = 0;
    tools->Put(tools->noteFloat_, false);
    return G_SOURCE_REMOVE;
  }, this);
}


void ReadingTools::OnMouseTarget(WebKitWebView*, WebKitHitTestResult* hit, guint, gpointer self) {
  auto* tools = static_cast<ReadingTools*>(self);
  const char* link = webkit_hit_test_result_context_is_link(hit) ? webkit_hit_test_result_get_link_uri(hit) : nullptr;
  if (!link || !*link) return tools->HideBubble();
  if (tools->hoveredLink_ == link && (tools->bubbleDue_ || gtk_widget_get_parent(tools->bubbleFloat_))) return;
  tools->HideBubble();
  tools->hoveredLink_ = link;
  // Once the pointer rests there: passing over a link says nothing.
  tools->bubbleDue_ = g_timeout_add(kBubbleDelayMs, +[](gpointer data) -> gboolean {
    auto* resting = static_cast<ReadingTools*>(data);
    resting->bubbleDue_ = 0;
    resting->ShowBubble();
    return G_SOURCE_REMOVE;
  }, tools);
}

void ReadingTools::ShowBubble() {
  // Only while the pointer is still over the view: a compositor may not say
  // that it has left. Over the page's lower left corner, or its lower right
  // one where the pointer is near the first, so that the bubble never hides
  // the link it tells of.
  GtkWidget* view = GTK_WIDGET(view_);
  GdkWindow* window = gtk_widget_get_window(view);
  GdkSeat* seat = window ? gdk_display_get_default_seat(gdk_window_get_display(window)) : nullptr;
  if (!seat || !gdk_seat_get_pointer(seat)) return HideBubble();
  gint x = -1, y = -1;
  gdk_window_get_device_position(window, gdk_seat_get_pointer(seat), &x, &y, nullptr);
  GtkAllocation area;
  gtk_widget_get_allocation(view, &area);
  if (gtk_widget_get_has_window(view)) area.x = area.y = 0;
  x -= area.x;
  y -= area.y;
  if (x < 0 || y < 0 || x >= area.width || y >= area.height) return HideBubble();
  bubbleRight_ = y > area.height * 3 / 4 && x < area.width / 2;
  MakeBubble();
  gtk_label_set_text(GTK_LABEL(linkBubble_), ReadableAddress(hoveredLink_).c_str());
  Put(bubbleFloat_, true);
  Place(bubbleFloat_);
}

void ReadingTools::HideBubble() {
  if (bubbleDue_) g_source_remove(bubbleDue_);
  bubbleDue_ = 0;
  hoveredLink_.clear();
  Put(bubbleFloat_, false);
}

gboolean ReadingTools::OnLeave(GtkWidget*, GdkEventCrossing*, gpointer self) {
  static_cast<ReadingTools*>(self)->HideBubble();
  return FALSE;
}
