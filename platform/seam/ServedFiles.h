// Local files as the engine gets them: read by the program itself, from the
// descriptor it opened and checked, never by the engine's own processes by
// name. The page guard sends each load of a file: address to the program's
// scheme for them, with the path, query and fragment unchanged, so that
// relative links, frames and history work as with file: addresses; what the
// program's user sees (the link under the pointer, a copied address, a failure
// page) is said as the file: address again.
#pragma once

#include <glib.h>

#include <cstddef>
#include <optional>
#include <string>

#include "FailurePages.h"

inline constexpr const char* kServedFileScheme = "marvo-file";

namespace served_files_detail {
inline bool HasScheme(const std::string& uri, const char* scheme) {
  const std::size_t length = std::char_traits<char>::length(scheme);
  return uri.size() > length && uri[length] == ':' && g_ascii_strncasecmp(uri.c_str(), scheme, length) == 0;
}
}  // namespace served_files_detail

// The address under which the program serves the file: address's file; any
// other address as it is.
inline std::string ServedAddressOf(const std::string& uri) {
  if (!served_files_detail::HasScheme(uri, "file")) return uri;
  return std::string(kServedFileScheme) + uri.substr(4);
}

// The file: address a served address stands for; any other address as it is.
inline std::string FileAddressOf(const std::string& uri) {
  if (!served_files_detail::HasScheme(uri, kServedFileScheme)) return uri;
  return "file" + uri.substr(std::char_traits<char>::length(kServedFileScheme));
}

struct ServedFile {
  // Why it is not served; nothing when it is.
  std::optional<LoadFailure> Failure;
  std::string Bytes;
  // The MIME type, with the encoding of a page or text file that declares
  // none or whose bytes show it.
  std::string ContentType;
};

// The largest file served: a document, its pictures and frames, not a disk
// image; anything larger is not read.
inline constexpr std::size_t kLargestServedFile = std::size_t(128) << 20;

// What the file: address's file gives a page, read here and now: the path
// resolved, then opened without blocking (a FIFO opens without a writer, a
// device without its side effects of a terminal) and judged on that
// descriptor alone (a regular file or a folder, readable, on none of the
// kernel's file systems), and read from it: at most the size it had when it
// was opened, so that a file that grows while it is read gives no more. A
// folder is served as a page listing what it holds.
ServedFile ServeLocalFile(const std::string& fileUri, std::size_t largest = kLargestServedFile);
