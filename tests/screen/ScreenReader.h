// A screen reader's view of a program: the objects the accessibility bus
// shows of its windows.
#pragma once

#include <atspi/atspi.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "Harness.h"
#include "Types.h"

namespace screen {

// A client of the accessibility bus that belongs to the test's own X server
// and session bus, as a screen reader on that desktop would be.
class ScreenReader {
 public:
  explicit ScreenReader(const XServer& x) {
    setenv("DISPLAY", x.DisplayName().c_str(), 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", x.BusAddress().c_str(), 1);
    unsetenv("AT_SPI_BUS_ADDRESS");
    atspi_init();
  }
  ~ScreenReader() { atspi_exit(); }
  ScreenReader(const ScreenReader&) = delete;
  ScreenReader& operator=(const ScreenReader&) = delete;

  struct Node {
    AtspiRole role;
    std::string name;
    TRect extents;  // on the screen
    std::vector<std::string> actions;
    bool sensitive, showing;
    AtspiAccessible* object;  // owned by the tree it came with
  };

  // The window of the process, as the bus shows it, and every object in it.
  std::vector<Node> Tree(pid_t pid) {
    Release();
    AtspiAccessible* desktop = atspi_get_desktop(0);
    const gint apps = atspi_accessible_get_child_count(desktop, nullptr);
    for (gint i = 0; i < apps; ++i) {
      AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, nullptr);
      if (!app) continue;
      if (ProcessAndBelow(pid).count(atspi_accessible_get_process_id(app, nullptr))) Collect(app, 0);
      g_object_unref(app);
    }
    g_object_unref(desktop);
    return nodes_;
  }
  static std::vector<Node> Having(const std::vector<Node>& tree, AtspiRole role) {
    std::vector<Node> out;
    for (const Node& n : tree) {
      if (n.role == role) out.push_back(n);
    }
    return out;
  }

 private:
  void Collect(AtspiAccessible* object, int depth) {
    Node node{atspi_accessible_get_role(object, nullptr), {}, {}, {}, false, false, object};
    if (char* name = atspi_accessible_get_name(object, nullptr)) {
      node.name = name;
      g_free(name);
    }
    if (AtspiComponent* component = atspi_accessible_get_component_iface(object)) {
      if (AtspiRect* r = atspi_component_get_extents(component, ATSPI_COORD_TYPE_SCREEN, nullptr)) {
        node.extents = Bounds(r->x, r->y, r->width, r->height);
        g_free(r);
      }
      g_object_unref(component);
    }
    if (AtspiAction* action = atspi_accessible_get_action_iface(object)) {
      const gint n = atspi_action_get_n_actions(action, nullptr);
      for (gint i = 0; i < n; ++i) {
        char* name = atspi_action_get_action_name(action, i, nullptr);
        node.actions.push_back(name ? name : "");
        g_free(name);
      }
      g_object_unref(action);
    }
    if (AtspiStateSet* states = atspi_accessible_get_state_set(object)) {
      node.sensitive = atspi_state_set_contains(states, ATSPI_STATE_SENSITIVE);
      node.showing = atspi_state_set_contains(states, ATSPI_STATE_SHOWING);
      g_object_unref(states);
    }
    g_object_ref(object);
    nodes_.push_back(node);
    if (depth > 12) return;
    const gint children = atspi_accessible_get_child_count(object, nullptr);
    for (gint i = 0; i < children && i < 64; ++i) {
      if (AtspiAccessible* child = atspi_accessible_get_child_at_index(object, i, nullptr)) {
        Collect(child, depth + 1);
        g_object_unref(child);
      }
    }
  }
  void Release() {
    for (Node& n : nodes_) g_object_unref(n.object);
    nodes_.clear();
  }

 public:
  // Asks the object for its action by name.
  static bool Do(const Node& node, const std::string& action) {
    AtspiAction* iface = atspi_accessible_get_action_iface(node.object);
    if (!iface) return false;
    bool done = false;
    for (std::size_t i = 0; i < node.actions.size(); ++i) {
      if (node.actions[i] == action) done = atspi_action_do_action(iface, static_cast<gint>(i), nullptr);
    }
    g_object_unref(iface);
    return done;
  }

 private:
  std::vector<Node> nodes_;
};

}  // namespace screen
