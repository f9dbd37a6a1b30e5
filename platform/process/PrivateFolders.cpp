#include "PrivateFolders.h"

#include <glib.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace {

// Removed when the process that made it ends, however it returns from main
// or exits; the processes it starts, which have a copy of this, leave it be.
struct PrivateFolder {
  std::string path;
  pid_t owner = 0;
  // The variables it stands in for, with their values before (none: unset).
  std::map<std::string, std::optional<std::string>> replaced;
  void Remove() {
    if (path.empty() || owner != getpid()) return;
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
    path.clear();
  }
  ~PrivateFolder() { Remove(); }
};

PrivateFolder& TheFolder() {
  static PrivateFolder folder;
  return folder;
}

}  // namespace

bool HasRoomToWrite(const struct statvfs& room) {
  // A megabyte and a few dozen files; a file system that counts no files
  // (some do not) is judged on its space alone.
  constexpr unsigned long long kLeastBytes = 1024 * 1024;
  constexpr unsigned long long kLeastFiles = 64;
  const unsigned long long bytes =
      static_cast<unsigned long long>(room.f_bavail) * static_cast<unsigned long long>(room.f_frsize);
  if (bytes < kLeastBytes) return false;
  return room.f_files == 0 || room.f_favail >= kLeastFiles;
}

bool IsUsableFolder(const char* path) {
  if (!path || !g_path_is_absolute(path)) return false;
  struct stat info {};
  if (stat(path, &info) != 0 || !S_ISDIR(info.st_mode)) return false;
  if (access(path, R_OK | W_OK | X_OK) != 0) return false;
  struct statvfs room {};
  return statvfs(path, &room) == 0 && HasRoomToWrite(room);
}

std::map<std::string, std::string> FoldersNeedingStandIns(const std::function<const char*(const char*)>& lookup) {
  std::map<std::string, std::string> out;
  if (!IsUsableFolder(lookup("HOME"))) out["HOME"] = "home";
  if (!IsUsableFolder(lookup("XDG_RUNTIME_DIR"))) out["XDG_RUNTIME_DIR"] = "runtime";
  const char* tmp = lookup("TMPDIR");
  if (!IsUsableFolder(tmp && *tmp ? tmp : "/tmp")) out["TMPDIR"] = "tmp";
  return out;
}

std::optional<std::string> UsePrivateFoldersWhereNeeded() {
  const auto needed = FoldersNeedingStandIns([](const char* name) { return std::getenv(name); });
  if (needed.empty()) return std::nullopt;
  // Beside other programs' temporary files, readable by this user alone, on
  // the first file system that has room.
  const char* tmp = std::getenv("TMPDIR");
  std::string made;
  for (const char* base : {tmp && *tmp ? tmp : "/tmp", "/tmp", "/var/tmp", "/dev/shm"}) {
    if (!IsUsableFolder(base)) continue;
    std::string pattern = std::string(base) + "/marvo-viewer-XXXXXX";
    if (mkdtemp(pattern.data())) {
      made = pattern;
      break;
    }
  }
  if (made.empty()) return std::nullopt;
  TheFolder().path = made;
  TheFolder().owner = getpid();
  // The display's key is looked for under the home folder when no file is
  // named for it.
  const char* home = std::getenv("HOME");
  if (needed.count("HOME") && home && !std::getenv("XAUTHORITY")) {
    const std::string key = std::string(home) + "/.Xauthority";
    if (access(key.c_str(), R_OK) == 0) setenv("XAUTHORITY", key.c_str(), 1);
  }
  for (const auto& [variable, name] : needed) {
    const std::string folder = TheFolder().path + "/" + name;
    if (mkdir(folder.c_str(), 0700) != 0) continue;
    const char* before = std::getenv(variable.c_str());
    TheFolder().replaced[variable] = before ? std::optional<std::string>(before) : std::nullopt;
    setenv(variable.c_str(), folder.c_str(), 1);
  }
  return TheFolder().path;
}

void RestoreEnvironment() {
  for (const auto& [variable, value] : TheFolder().replaced) {
    if (value) {
      setenv(variable.c_str(), value->c_str(), 1);
    } else {
      unsetenv(variable.c_str());
    }
  }
  TheFolder().replaced.clear();
  TheFolder().Remove();
}

void KeepMediaRegistryInMemory() {
  if (std::getenv("GST_REGISTRY_1_0") || std::getenv("GST_REGISTRY")) return;
  setenv("GST_REGISTRY_1_0", kNoMediaRegistry, 1);
}
