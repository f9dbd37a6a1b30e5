/*
 * Checks whether an address can be loaded and rewrites file addresses whose folder name is not
 * UTF-8. The rewrite belongs before the check, which would refuse the original path. Folder
 * descriptors are shared between calls through opened_ and stay open for the life of the
 * FolderDescriptors object.
 */
#include "FileAddresses.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "LocalFiles.h"
#include "Text.h"

namespace {

// A string GLib allocated; freed once, so it cannot be copied.
struct GCharPtr {
  char* p = nullptr;
  GCharPtr() = default;
  explicit GCharPtr(char* owned) : p(owned) {}
  GCharPtr(const GCharPtr&) = delete;
  GCharPtr& operator=(const GCharPtr&) = delete;
  ~GCharPtr() { g_free(p); }
};

}  // namespace

std::string AddressProblem(const std::string& uri) {
  GError* error = nullptr;
  if (!g_uri_is_valid(uri.c_str(), G_URI_FLAGS_ENCODED, &error)) {
    std::string message = std::string("malformed address: ") + error->message;
    g_error_free(error);
    return message;
  }
  if (!IsFileAddress(uri)) return {};

  GCharPtr host;
  GCharPtr path{g_filename_from_uri(uri.c_str(), &host.p, &error)};
  if (!path.p) {
    std::string message = std::string("not a local file: ") + error->message;
    g_error_free(error);
    return message;
  }
  // An address without a host leaves host.p null and counts as local, as does "localhost" in upper
  // or lower case.
  if (host.p && g_ascii_strcasecmp(host.p, "localhost") != 0) return "file on another host";
  if (!IsValidUtf8(path.p)) return "file name is not valid UTF-8";

  const int fd = open(path.p, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return "file cannot be opened";
  struct stat info {};
  const bool regular = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  close(fd);
  return regular ? std::string() : std::string("not a regular file");
}

FolderDescriptors::~FolderDescriptors() {
  // Rewritten addresses stop resolving once these are closed, so the object must outlive the pages
  // loaded through it.
  for (const auto& [folder, fd] : opened_) close(fd);
}

std::string FolderDescriptors::ReachableAddress(const std::string& uri) {
  GCharPtr path{g_filename_from_uri(uri.c_str(), nullptr, nullptr)};
  if (!path.p || IsValidUtf8(path.p)) return uri;
  GCharPtr folder{g_path_get_dirname(path.p)};
  GCharPtr name{g_path_get_basename(path.p)};
  if (!IsValidUtf8(name.p)) return uri;
  // Keyed by the folder's raw path bytes: a second file in the same folder reuses the descriptor.
  // A failed open stores nothing, so a later call tries again.
  auto known = opened_.find(folder.p);
  if (known == opened_.end()) {
    const int opened = open(folder.p, O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (opened < 0) return uri;
    known = opened_.emplace(folder.p, opened).first;
  }
  const int fd = known->second;
  const std::string through = "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(fd) + "/" + name.p;
  GCharPtr address{g_filename_to_uri(through.c_str(), nullptr, nullptr)};
  return address.p ? std::string(address.p) : uri;
}
