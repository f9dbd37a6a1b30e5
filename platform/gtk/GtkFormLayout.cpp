#include "GtkFormLayout.h"

#include <gtk/gtk-a11y.h>

#include <optional>
#include <string>

#include "GtkWindowAccessibility.h"

namespace {

// The window's content: children at the places and sizes the framework gave
// them, the whole asking for exactly the form's client size. The toplevel
// takes the size its content asks for; a plain fixed container asks for the
// natural size of its children, and a web view's is the size of the page's
// document, which the toolkit asks again for once the view shows a page's
// dialog or its crashed state. Each child still gets the size set on it.
struct FormLayout {
  GtkFixed parent;
  int width;
  int height;
  GtkWindowAccessibility* accessibility;
};
struct FormLayoutClass {
  GtkFixedClass parent_class;
};
G_DEFINE_TYPE(FormLayout, form_layout, GTK_TYPE_FIXED)

void form_layout_preferred_width(GtkWidget* widget, gint* minimum, gint* natural) {
  *minimum = *natural = reinterpret_cast<FormLayout*>(widget)->width;
}

void form_layout_preferred_height(GtkWidget* widget, gint* minimum, gint* natural) {
  *minimum = *natural = reinterpret_cast<FormLayout*>(widget)->height;
}

void form_layout_preferred_height_for_width(GtkWidget* widget, gint, gint* minimum, gint* natural) {
  form_layout_preferred_height(widget, minimum, natural);
}

void form_layout_preferred_width_for_height(GtkWidget* widget, gint, gint* minimum, gint* natural) {
  form_layout_preferred_width(widget, minimum, natural);
}

// --- what assistive technology sees: the window's native children that are
// shown, the surface aside, and then the controls drawn on the surface ---

// One control on the surface, as the framework describes it.
struct ElementAccessible {
  AtkObject parent;
  GtkWindowAccessibility* owner;
  std::size_t index;
};
struct ElementAccessibleClass {
  AtkObjectClass parent_class;
};

void element_component_init(AtkComponentIface* iface);
void element_action_init(AtkActionIface* iface);
G_DEFINE_TYPE_WITH_CODE(ElementAccessible, element_accessible, ATK_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_COMPONENT, element_component_init)
                            G_IMPLEMENT_INTERFACE(ATK_TYPE_ACTION, element_action_init))

std::optional<AccessibleElement> ElementOf(gpointer object) {
  auto* element = reinterpret_cast<ElementAccessible*>(object);
  if (!element->owner) return std::nullopt;
  return element->owner->ElementAt(element->index);
}

const gchar* element_get_name(AtkObject* object) {
  // Kept on the object, so that the text outlives the call.
  const auto element = ElementOf(object);
  g_object_set_data_full(G_OBJECT(object), "marvo-name", g_strdup(element ? element->NameUtf8.c_str() : ""),
                         g_free);
  return static_cast<const gchar*>(g_object_get_data(G_OBJECT(object), "marvo-name"));
}

AtkStateSet* element_ref_state_set(AtkObject* object) {
  AtkStateSet* states = atk_state_set_new();
  const auto element = ElementOf(object);
  if (!element) {
    atk_state_set_add_state(states, ATK_STATE_DEFUNCT);
    return states;
  }
  if (element->Sensitive) {
    atk_state_set_add_state(states, ATK_STATE_ENABLED);
    atk_state_set_add_state(states, ATK_STATE_SENSITIVE);
  }
  if (element->Visible) {
    atk_state_set_add_state(states, ATK_STATE_VISIBLE);
    if (reinterpret_cast<ElementAccessible*>(object)->owner->Mapped()) {
      atk_state_set_add_state(states, ATK_STATE_SHOWING);
    }
  }
  return states;
}

gint element_get_index_in_parent(AtkObject* object) {
  auto* element = reinterpret_cast<ElementAccessible*>(object);
  return element->owner ? element->owner->IndexOfElement(element->index) : -1;
}

void element_accessible_class_init(ElementAccessibleClass* elementClass) {
  AtkObjectClass* objectClass = ATK_OBJECT_CLASS(elementClass);
  objectClass->get_name = element_get_name;
  objectClass->ref_state_set = element_ref_state_set;
  objectClass->get_index_in_parent = element_get_index_in_parent;
}

void element_accessible_init(ElementAccessible* element) {
  element->owner = nullptr;
  element->index = 0;
}

void element_get_extents(AtkComponent* component, gint* x, gint* y, gint* width, gint* height,
                         AtkCoordType coordinates) {
  const auto element = ElementOf(component);
  const TRect bounds = element ? element->Bounds : TRect{};
  // The surface is the window's whole client area, so window and parent
  // coordinates are the same.
  TPoint origin{0, 0};
  if (coordinates == ATK_XY_SCREEN && element) {
    origin = reinterpret_cast<ElementAccessible*>(component)->owner->ClientOriginOnScreen();
  }
  if (x) *x = origin.X + bounds.Left;
  if (y) *y = origin.Y + bounds.Top;
  if (width) *width = bounds.Width();
  if (height) *height = bounds.Height();
}

void element_component_init(AtkComponentIface* iface) { iface->get_extents = element_get_extents; }

gint element_get_n_actions(AtkAction* action) {
  const auto element = ElementOf(action);
  return element ? static_cast<gint>(element->Actions.size()) : 0;
}

const gchar* element_get_action_name(AtkAction* action, gint i) {
  const auto element = ElementOf(action);
  if (!element || i < 0 || i >= static_cast<gint>(element->Actions.size())) return nullptr;
  const std::string key = "marvo-action-" + std::to_string(i);
  g_object_set_data_full(G_OBJECT(action), key.c_str(), g_strdup(element->Actions[static_cast<std::size_t>(i)].c_str()),
                         g_free);
  return static_cast<const gchar*>(g_object_get_data(G_OBJECT(action), key.c_str()));
}

gboolean element_do_action(AtkAction* action, gint i) {
  const auto element = ElementOf(action);
  if (!element || i < 0 || i >= static_cast<gint>(element->Actions.size())) return FALSE;
  auto* object = reinterpret_cast<ElementAccessible*>(action);
  // Carried out from the loop, as a click would be, not inside the
  // assistive technology's call.
  object->owner->ActionLater(object->index, element->Actions[static_cast<std::size_t>(i)]);
  return TRUE;
}

void element_action_init(AtkActionIface* iface) {
  iface->get_n_actions = element_get_n_actions;
  iface->get_name = element_get_action_name;
  iface->do_action = element_do_action;
}

// The window's content as assistive technology sees it.
struct FormLayoutAccessible {
  GtkContainerAccessible parent;
};
struct FormLayoutAccessibleClass {
  GtkContainerAccessibleClass parent_class;
};
G_DEFINE_TYPE(FormLayoutAccessible, form_layout_accessible, GTK_TYPE_CONTAINER_ACCESSIBLE)

GtkWindowAccessibility* AccessibilityOf(AtkObject* object) {
  GtkWidget* widget = gtk_accessible_get_widget(GTK_ACCESSIBLE(object));
  return widget ? reinterpret_cast<FormLayout*>(widget)->accessibility : nullptr;
}

gint form_layout_accessible_get_n_children(AtkObject* object) {
  GtkWindowAccessibility* accessibility = AccessibilityOf(object);
  return accessibility ? accessibility->ChildCount() : 0;
}

AtkObject* form_layout_accessible_ref_child(AtkObject* object, gint i) {
  GtkWindowAccessibility* accessibility = AccessibilityOf(object);
  return accessibility ? accessibility->RefChild(i) : nullptr;
}

void form_layout_accessible_initialize(AtkObject* object, gpointer data) {
  ATK_OBJECT_CLASS(form_layout_accessible_parent_class)->initialize(object, data);
  atk_object_set_role(object, ATK_ROLE_PANEL);
}

void form_layout_accessible_class_init(FormLayoutAccessibleClass* layoutClass) {
  AtkObjectClass* objectClass = ATK_OBJECT_CLASS(layoutClass);
  objectClass->get_n_children = form_layout_accessible_get_n_children;
  objectClass->ref_child = form_layout_accessible_ref_child;
  objectClass->initialize = form_layout_accessible_initialize;
}

void form_layout_accessible_init(FormLayoutAccessible*) {}

void form_layout_class_init(FormLayoutClass* layoutClass) {
  GtkWidgetClass* widgetClass = GTK_WIDGET_CLASS(layoutClass);
  gtk_widget_class_set_accessible_type(widgetClass, form_layout_accessible_get_type());
  widgetClass->get_preferred_width = form_layout_preferred_width;
  widgetClass->get_preferred_height = form_layout_preferred_height;
  widgetClass->get_preferred_height_for_width = form_layout_preferred_height_for_width;
  widgetClass->get_preferred_width_for_height = form_layout_preferred_width_for_height;
}

void form_layout_init(FormLayout* layout) {
  layout->width = 0;
  layout->height = 0;
  layout->accessibility = nullptr;
}

}  // namespace

GtkFixed* NewFormLayout() { return GTK_FIXED(g_object_new(form_layout_get_type(), nullptr)); }

void SetFormLayoutSize(GtkFixed* layout, int width, int height) {
  auto* form = reinterpret_cast<FormLayout*>(layout);
  form->width = width;
  form->height = height;
  gtk_widget_queue_resize(GTK_WIDGET(layout));
}

void SetFormLayoutAccessibility(GtkFixed* layout, GtkWindowAccessibility* accessibility) {
  reinterpret_cast<FormLayout*>(layout)->accessibility = accessibility;
}

AtkObject* NewElementAccessible(GtkWindowAccessibility* owner, std::size_t index) {
  auto* element = static_cast<ElementAccessible*>(g_object_new(element_accessible_get_type(), nullptr));
  element->owner = owner;
  element->index = index;
  return ATK_OBJECT(element);
}

void ForgetElementOwner(AtkObject* element) { reinterpret_cast<ElementAccessible*>(element)->owner = nullptr; }
