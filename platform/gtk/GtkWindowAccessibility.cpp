/*
 * Presents two lists as one run of child indices: the visible widgets in the container first, then
 * the elements the framework reports through events_. Both lists are read afresh on every query,
 * so an element's child index shifts when a widget before it is shown or hidden. The accessible
 * objects for elements are made on demand in RefChild and kept until destruction, while requested
 * actions wait in a queue that an idle callback empties.
 */
#include "GtkWindowAccessibility.h"

#include "GtkFormLayout.h"

GtkWindowAccessibility::GtkWindowAccessibility(WindowEvents& events, GtkWindow* window, GtkFixed* content,
                                               GtkWidget* surface)
    : events_(events), window_(window), content_(content), surface_(surface) {
  SetFormLayoutAccessibility(content_, this);
}

GtkWindowAccessibility::~GtkWindowAccessibility() {
  // The idle callback holds a bare pointer to this object, so it must not outlive it.
  if (actionSource_) g_source_remove(actionSource_);
  for (AtkObject* element : elements_) {
    // A caller of RefChild may still hold a reference, so the object can survive the unref below
    // and must lose its owner first.
    ForgetElementOwner(element);
    g_object_unref(element);
  }
  SetFormLayoutAccessibility(content_, nullptr);
}

std::optional<AccessibleElement> GtkWindowAccessibility::ElementAt(std::size_t index) {
  const auto elements = events_.NativeAccessibleElements();
  if (index >= elements.size()) return std::nullopt;
  return elements[index];
}

std::vector<GtkWidget*> GtkWindowAccessibility::NativeChildren() const {
  std::vector<GtkWidget*> out;
  GList* children = gtk_container_get_children(GTK_CONTAINER(content_));
  for (GList* node = children; node; node = node->next) {
    GtkWidget* child = GTK_WIDGET(node->data);
    if (child != surface_ && gtk_widget_get_visible(child)) out.push_back(child);
  }
  // Frees only the list's nodes; the widgets still belong to the container.
  g_list_free(children);
  return out;
}

int GtkWindowAccessibility::ChildCount() {
  return static_cast<int>(NativeChildren().size() + events_.NativeAccessibleElements().size());
}

int GtkWindowAccessibility::IndexOfElement(std::size_t index) const {
  return static_cast<int>(NativeChildren().size() + index);
}

AtkObject* GtkWindowAccessibility::RefChild(int i) {
  if (i < 0) return nullptr;
  const auto natives = NativeChildren();
  if (static_cast<std::size_t>(i) < natives.size()) {
    return ATK_OBJECT(g_object_ref(gtk_widget_get_accessible(natives[static_cast<std::size_t>(i)])));
  }
  // With two visible widgets, child 3 is element 1.
  const std::size_t index = static_cast<std::size_t>(i) - natives.size();
  if (index >= events_.NativeAccessibleElements().size()) return nullptr;
  // An object's position here is its element index, so lower gaps are filled first: asking for
  // element 1 initially makes 0 and 1.
  while (elements_.size() <= index) {
    AtkObject* object = NewElementAccessible(this, elements_.size());
    atk_object_set_role(object, ATK_ROLE_PUSH_BUTTON);
    atk_object_set_parent(object, gtk_widget_get_accessible(GTK_WIDGET(content_)));
    elements_.push_back(object);
  }
  return ATK_OBJECT(g_object_ref(elements_[index]));
}

bool GtkWindowAccessibility::Mapped() const {
  // A minimised window keeps its widgets mapped; it is not on the screen.
  GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(window_));
  return gtk_widget_get_mapped(surface_) && window &&
         !(gdk_window_get_state(window) & (GDK_WINDOW_STATE_ICONIFIED | GDK_WINDOW_STATE_WITHDRAWN));
}

TPoint GtkWindowAccessibility::ClientOriginOnScreen() const {
  TPoint origin{0, 0};
  if (GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(window_))) gdk_window_get_origin(window, &origin.X, &origin.Y);
  return origin;
}

void GtkWindowAccessibility::ActionLater(std::size_t index, const std::string& action) {
  pendingActions_.emplace_back(index, action);
  if (!actionSource_) actionSource_ = g_idle_add(RunActions, this);
}

gboolean GtkWindowAccessibility::RunActions(gpointer self) {
  auto* accessibility = static_cast<GtkWindowAccessibility*>(self);
  // Cleared before the actions run, so that one queued meanwhile schedules a new callback; the
  // local list keeps the loop's iterators valid.
  accessibility->actionSource_ = 0;
  auto actions = std::move(accessibility->pendingActions_);
  accessibility->pendingActions_.clear();
  for (const auto& [element, name] : actions) accessibility->events_.NativeAccessibleAction(element, name);
  return G_SOURCE_REMOVE;
}
