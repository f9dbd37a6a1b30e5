/*
 * Copies a compiled-in GLib resource into a string of its own, releasing the GLib bytes before
 * returning.
 */
#include "Resources.h"

#include <gio/gio.h>

#include "Exceptions.h"

std::string ResourceText(const std::string& path) {
  GError* error = nullptr;
  GBytes* bytes = g_resources_lookup_data(path.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, &error);
  if (!bytes) {
    std::string message = "resource " + path + ": " + (error ? error->message : "missing");
    g_clear_error(&error);
    throw Exception(message);
  }
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  // The size is passed because zero bytes may occur within the data.
  std::string text(data, size);
  g_bytes_unref(bytes);
  return text;
}
