#include "LocalFiles.h"

#include <fcntl.h>
#include <glib.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <algorithm>
#include <cstdlib>
#include <memory>

namespace {

struct GFree {
  void operator()(char* p) const { g_free(p); }
};
using GText = std::unique_ptr<char, GFree>;

// Whether the file lies on one of the kernel's own file systems, wherever
// that is mounted: what they hold are views of processes, devices and the
// kernel's state, whose reads may never end or tell what is no page's
// business, even where they look like ordinary files.
bool KernelFileSystem(const struct statfs& info) {
  switch (static_cast<unsigned long>(info.f_type)) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case SECURITYFS_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
    case BPF_FS_MAGIC:
    case PSTOREFS_MAGIC:
    case EFIVARFS_MAGIC:
    case BINFMTFS_MAGIC:
    case SELINUX_MAGIC:
    case SMACK_MAGIC:
    case 0x62656570:  // configfs
    case 0x65735543:  // fusectl
      return true;
    default:
      return false;
  }
}

bool OnKernelFileSystem(const char* path) {
  struct statfs info {};
  return statfs(path, &info) != 0 || KernelFileSystem(info);
}

// The folder, with every link resolved, in which a name that is not there
// would be looked up, following a dangling link to where it points; nothing
// when the way there cannot be followed (a loop, a folder that cannot be
// searched). Where that folder is one of the kernel's, what is missing in
// this process may well be there for another: /proc/self/fd/15 names the
// descriptors of whichever process opens it.
std::optional<std::string> FolderOfMissing(const std::string& path, int depth = 0) {
  if (depth > 40 || path.empty() || path[0] != '/') return std::nullopt;
  struct stat info {};
  if (lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
    char target[PATH_MAX];
    const ssize_t length = readlink(path.c_str(), target, sizeof target - 1);
    if (length <= 0) return std::nullopt;
    target[length] = '\0';
    std::string next = target;
    if (next[0] != '/') next = path.substr(0, path.rfind('/') + 1) + next;
    return FolderOfMissing(next, depth + 1);
  }
  const std::size_t slash = path.find_last_of('/', path.size() > 1 ? path.size() - 2 : 0);
  const std::string parent = slash == 0 ? "/" : path.substr(0, slash);
  char resolved[PATH_MAX];
  if (realpath(parent.c_str(), resolved)) return std::string(resolved);
  if (errno != ENOENT || parent == "/") return std::nullopt;
  return FolderOfMissing(parent, depth + 1);
}

}  // namespace

bool IsFileAddress(const std::string& uri) {
  GText scheme{g_uri_parse_scheme(uri.c_str())};
  return scheme && g_ascii_strcasecmp(scheme.get(), "file") == 0;
}

std::string FilePartOf(const std::string& uri) { return uri.substr(0, uri.find_first_of("?#")); }

std::optional<LocalFile> ResolveFileAddress(const std::string& uri) {
  if (!IsFileAddress(uri)) return std::nullopt;
  // GLib refuses an address that still has a fragment.
  std::string address = FilePartOf(uri);
  // GLib wants the scheme in lower case.
  address.replace(0, 4, "file");
  char* host = nullptr;
  GText path{g_filename_from_uri(address.c_str(), &host, nullptr)};
  const GText hostName{host};
  if (!path) return std::nullopt;
  if (hostName && *hostName && g_ascii_strcasecmp(hostName.get(), "localhost") != 0) return std::nullopt;
  char resolved[PATH_MAX];
  if (!realpath(path.get(), resolved)) {
    if (errno != ENOENT) return std::nullopt;
    const std::optional<std::string> folder = FolderOfMissing(path.get());
    if (!folder) return std::nullopt;
    // Missing here, but perhaps not for the process that would open it.
    const LocalFileKind kind = OnKernelFileSystem(folder->c_str()) ? LocalFileKind::System : LocalFileKind::Missing;
    return LocalFile{.Path = path.get(), .Kind = kind, .Readable = false};
  }
  LocalFile file;
  file.Path = resolved;
  struct stat info {};
  if (stat(resolved, &info) != 0) return std::nullopt;
  if (OnKernelFileSystem(resolved)) {
    file.Kind = LocalFileKind::System;
  } else if (S_ISREG(info.st_mode)) {
    file.Kind = LocalFileKind::Regular;
  } else if (S_ISDIR(info.st_mode)) {
    file.Kind = LocalFileKind::Folder;
  } else {
    file.Kind = LocalFileKind::Special;
  }
  file.Readable = access(resolved, R_OK) == 0;
  return file;
}

bool PageMayRead(const std::string& uri) {
  if (!IsFileAddress(uri)) return true;
  const std::optional<LocalFile> file = ResolveFileAddress(uri);
  return file && file->Readable && (file->Kind == LocalFileKind::Regular || file->Kind == LocalFileKind::Folder);
}

bool PageMayGoTo(const std::string& uri) {
  if (PageMayRead(uri)) return true;
  const std::optional<LocalFile> file = ResolveFileAddress(uri);
  return file && file->Kind == LocalFileKind::Missing;
}

std::optional<std::string> ReadFileStart(const std::string& path, std::size_t limit) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> bytes;
  struct stat info {};
  struct statfs system {};
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && fstatfs(fd, &system) == 0 && !KernelFileSystem(system)) {
    bytes.emplace();
    bytes->resize(std::min<std::size_t>(limit, info.st_size > 0 ? static_cast<std::size_t>(info.st_size) : 0));
    std::size_t got = 0;
    while (got < bytes->size()) {
      const ssize_t n = read(fd, bytes->data() + got, bytes->size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    bytes->resize(got);
  }
  close(fd);
  return bytes;
}
