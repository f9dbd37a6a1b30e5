/*
 * Asks a process and its descendants, over the AT-SPI accessibility bus, for the labels of the
 * menu items they have on show. ShowingMenuItems goes through the bus at busAddress_ to learn the
 * accessibility bus's address, connects there, and walks the object tree of each listed
 * application that belongs to the process. The calls block, one after another, and a failed one is
 * a null reply that drops only its own object, child list or application.
 */
#include <gio/gio.h>

#include "ProcessTable.h"
#include "XServer.h"

namespace screen {

namespace {

// The caller owns the connection and must unref it; nullptr means it could not be made, and the
// reason is dropped. The message bus flag makes GIO say Hello to the bus, which must come before
// any routed call.
GDBusConnection* ConnectTo(const std::string& address) {
  GError* error = nullptr;
  GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  if (error) g_error_free(error);
  return connection;
}

// A method call's reply, or nullptr; the reply is the caller's.
GVariant* CallOn(GDBusConnection* bus, const char* destination, const char* path, const char* interface,
                 const char* method, GVariant* arguments, const char* replyType) {
  // Floating arguments from g_variant_new are consumed by the call, so callers don't free them. A
  // reply of another type than replyType comes back as a failure, which lets callers unpack with
  // fixed format strings. Each call may block for 3000 ms.
  return g_dbus_connection_call_sync(bus, destination, path, interface, method, arguments,
                                     G_VARIANT_TYPE(replyType), G_DBUS_CALL_FLAGS_NONE, 3000, nullptr, nullptr);
}

constexpr const char* kAccessible = "org.a11y.atspi.Accessible";
// A bit number in the state set: below 32, so it lies in the first word of GetState's reply.
constexpr guint32 kStateShowing = 25;  // ATSPI_STATE_SHOWING

std::vector<std::pair<std::string, std::string>> ChildrenOf(GDBusConnection* bus, const std::string& name,
                                                            const std::string& path) {
  std::vector<std::pair<std::string, std::string>> out;
  GVariant* reply = CallOn(bus, name.c_str(), path.c_str(), kAccessible, "GetChildren", nullptr, "(a(so))");
  if (!reply) return out;
  GVariantIter* children = nullptr;
  g_variant_get(reply, "(a(so))", &children);
  // With "&s" and "&o" these point into the reply; the strings must be copied into the list before
  // the reply is released.
  const gchar* childName = nullptr;
  const gchar* childPath = nullptr;
  while (g_variant_iter_next(children, "(&s&o)", &childName, &childPath)) out.emplace_back(childName, childPath);
  g_variant_iter_free(children);
  g_variant_unref(reply);
  return out;
}

// Walks depth first. The budget is one counter for the whole walk: 3000 allows 3000 objects, and
// the next makes it -1 and is refused. Depths 0 to 12 are visited, which ends the recursion even
// if an object is its own descendant.
void CollectMenuItems(GDBusConnection* bus, const std::string& name, const std::string& path, int depth,
                      int& budget, std::vector<std::string>& items) {
  if (depth > 12 || --budget < 0) return;
  GVariant* role = CallOn(bus, name.c_str(), path.c_str(), kAccessible, "GetRoleName", nullptr, "(s)");
  std::string roleName;
  if (role) {
    const gchar* text = nullptr;
    g_variant_get(role, "(&s)", &text);
    roleName = text;
    g_variant_unref(role);
  }
  // An item ends the descent, listed or not. An object whose role could not be read has an empty
  // role name and is searched like any container.
  if (roleName == "menu item" || roleName == "check menu item" || roleName == "radio menu item") {
    bool showing = false;
    if (GVariant* state = CallOn(bus, name.c_str(), path.c_str(), kAccessible, "GetState", nullptr, "(au)")) {
      GVariantIter* words = nullptr;
      g_variant_get(state, "(au)", &words);
      guint32 first = 0;
      if (g_variant_iter_next(words, "u", &first)) showing = first & (1u << kStateShowing);
      g_variant_iter_free(words);
      g_variant_unref(state);
    }
    GVariant* label = CallOn(bus, name.c_str(), path.c_str(), "org.freedesktop.DBus.Properties", "Get",
                             g_variant_new("(ss)", kAccessible, "Name"), "(v)");
    if (label && showing) {
      GVariant* value = nullptr;
      // Unpacking "(v)" gives a reference of its own, released apart from the label's.
      g_variant_get(label, "(v)", &value);
      items.emplace_back(g_variant_get_string(value, nullptr));
      g_variant_unref(value);
    }
    if (label) g_variant_unref(label);
    return;
  }
  for (const auto& [childName, childPath] : ChildrenOf(bus, name, path)) {
    CollectMenuItems(bus, childName, childPath, depth + 1, budget, items);
  }
}

}  // namespace

// No value means that the accessibility bus was not reached; an empty list means that it was, and
// no showing item was found.
std::optional<std::vector<std::string>> XServer::ShowingMenuItems(pid_t pid) {
  GDBusConnection* session = ConnectTo(busAddress_);
  if (!session) return std::nullopt;
  std::string address;
  if (GVariant* reply = CallOn(session, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", nullptr, "(s)")) {
    const gchar* text = nullptr;
    g_variant_get(reply, "(&s)", &text);
    address = text;
    g_variant_unref(reply);
  }
  g_object_unref(session);
  if (address.empty()) return std::nullopt;
  GDBusConnection* bus = ConnectTo(address);
  if (!bus) return std::nullopt;
  std::vector<std::string> items;
  int budget = 3000;
  for (const auto& [name, path] : ChildrenOf(bus, "org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root")) {
    GVariant* owner = CallOn(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                             "GetConnectionUnixProcessID", g_variant_new("(s)", name.c_str()), "(u)");
    // Stays 0 when the owner can't be asked, and the application is then looked up under 0 rather
    // than under a stale id.
    guint32 ownerPid = 0;
    if (owner) {
      g_variant_get(owner, "(u)", &ownerPid);
      g_variant_unref(owner);
    }
    if (ProcessAndBelow(pid).count(static_cast<long>(ownerPid))) CollectMenuItems(bus, name, path, 0, budget, items);
  }
  g_object_unref(bus);
  return items;
}

}  // namespace screen
