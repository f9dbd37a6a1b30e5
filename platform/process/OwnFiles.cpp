#include "OwnFiles.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

namespace {

// The engine's folders in the runtime folder.
constexpr const char* kEngineFolders[] = {".flatpak", "webkitgtk"};

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool IsInside(const std::filesystem::path& path, const std::filesystem::path& folder) {
  const auto relative = path.lexically_normal().lexically_relative(folder.lexically_normal());
  return !relative.empty() && *relative.begin() != ".." && *relative.begin() != ".";
}

}  // namespace

std::optional<FileIdentity> IdentityOf(const std::filesystem::path& path) {
  struct statx info {};
  if (statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_INO | STATX_BTIME, &info) != 0) {
    return std::nullopt;
  }
  FileIdentity identity{makedev(info.stx_dev_major, info.stx_dev_minor), info.stx_ino,
                        static_cast<unsigned>(info.stx_mode & S_IFMT)};
  if (info.stx_mask & STATX_BTIME) {
    identity.bornSeconds = info.stx_btime.tv_sec;
    identity.bornNanoseconds = info.stx_btime.tv_nsec;
  }
  return identity;
}

std::string ToText(const NotedFile& file) {
  const FileIdentity& id = file.identity;
  return std::to_string(file.mapped) + " " + std::to_string(id.device) + " " + std::to_string(id.inode) + " " +
         std::to_string(id.kind) + " " + std::to_string(id.bornSeconds) + " " + std::to_string(id.bornNanoseconds) +
         " " + file.path.string();
}

std::optional<NotedFile> NotedFileFromText(const std::string& text) {
  std::istringstream fields(text);
  NotedFile file;
  FileIdentity& id = file.identity;
  if (!(fields >> file.mapped >> id.device >> id.inode >> id.kind >> id.bornSeconds >> id.bornNanoseconds) ||
      fields.get() != ' ') {
    return std::nullopt;
  }
  std::string path(std::istreambuf_iterator<char>(fields), {});
  if (path.empty() || path[0] != '/') return std::nullopt;
  file.path = path;
  return file;
}

std::optional<unsigned long> SocketOfDescriptor(const std::string& linkTarget) {
  const std::string prefix = "socket:[";
  if (linkTarget.rfind(prefix, 0) != 0 || linkTarget.size() < prefix.size() + 2 || linkTarget.back() != ']') {
    return std::nullopt;
  }
  const std::string digits = linkTarget.substr(prefix.size(), linkTarget.size() - prefix.size() - 1);
  if (digits.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  try {
    return std::stoul(digits);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::vector<std::filesystem::path> PathsBoundBy(const std::string& unixTable, const std::set<unsigned long>& sockets,
                                                const std::filesystem::path& folder) {
  // Each line: Num RefCount Protocol Flags Type St Inode [Path]; the path is
  // the rest of the line and may hold spaces.
  std::vector<std::filesystem::path> out;
  std::istringstream lines(unixTable);
  std::string line;
  std::getline(lines, line);  // the heading
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string num, refs, protocol, flags, type, state;
    unsigned long inode = 0;
    if (!(fields >> num >> refs >> protocol >> flags >> type >> state >> inode)) continue;
    std::string path;
    std::getline(fields >> std::ws, path);
    // An abstract socket's name begins with '@' and is no file.
    if (path.empty() || path[0] != '/' || !sockets.count(inode)) continue;
    if (IsInside(path, folder)) out.emplace_back(path);
  }
  return out;
}

std::vector<std::pair<std::filesystem::path, unsigned long>> FilesMapped(const std::string& maps,
                                                                        const std::filesystem::path& folder) {
  // Each line: address perms offset device inode [path]; the path is the
  // rest of the line, and a file removed since shows as "(deleted)" after it.
  std::vector<std::pair<std::filesystem::path, unsigned long>> out;
  std::istringstream lines(maps);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string address, perms, offset, device;
    unsigned long inode = 0;
    if (!(fields >> address >> perms >> offset >> device >> inode) || inode == 0) continue;
    std::string path;
    std::getline(fields >> std::ws, path);
    if (path.empty() || path[0] != '/' || path.ends_with(" (deleted)") || !IsInside(path, folder)) continue;
    if (std::find_if(out.begin(), out.end(), [&](const auto& seen) { return seen.first == path; }) == out.end()) {
      out.emplace_back(path, inode);
    }
  }
  return out;
}

namespace {

// Whether any process maps the file now.
bool MappedByAnyone(const std::filesystem::path& path, const FileIdentity& identity) {
  std::error_code e;
  for (std::filesystem::directory_iterator it("/proc", e), end; !e && it != end; it.increment(e)) {
    const std::string name = it->path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    for (const auto& [mapped, inode] : FilesMapped(ReadAll(it->path() / "maps"), path.parent_path())) {
      if (mapped == path && inode == identity.inode) return true;
    }
  }
  return false;
}

}  // namespace

RuntimeFolderTidy::RuntimeFolderTidy(std::filesystem::path runtime) : runtime_(std::move(runtime)) {
  // Two levels down: the folders of the runtime folder and what they hold.
  std::error_code e;
  for (std::filesystem::directory_iterator it(runtime_, e), end; !e && it != end; it.increment(e)) {
    if (const auto identity = IdentityOf(it->path())) there_.push_back(*identity);
    std::error_code inner;
    if (!it->is_directory(inner) || it->is_symlink(inner)) continue;
    for (std::filesystem::directory_iterator in(it->path(), inner), stop; !inner && in != stop; in.increment(inner)) {
      if (const auto identity = IdentityOf(in->path())) there_.push_back(*identity);
    }
  }
  for (const char* name : kEngineFolders) {
    if (!WasThere(runtime_ / name)) folders_.push_back(runtime_ / name);
  }
}

void RuntimeFolderTidy::StartWatching() {
  if (changes_ >= 0) return;
  changes_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  Watch(runtime_, 0);
  std::error_code e;
  for (std::filesystem::directory_iterator it(runtime_, e), end; !e && it != end; it.increment(e)) {
    std::error_code inner;
    if (it->is_directory(inner) && !it->is_symlink(inner)) Watch(it->path(), 1);
  }
}

RuntimeFolderTidy::~RuntimeFolderTidy() {
  if (changes_ >= 0) close(changes_);
}

// How far below the runtime folder folders are watched: its own (1) and
// theirs (2), where the sandbox keeps a folder of notes for each web process.
constexpr int kDeepestWatched = 2;

void RuntimeFolderTidy::Watch(const std::filesystem::path& folder, int depth) {
  if (changes_ < 0 || depth > kDeepestWatched) return;
  const int watch = inotify_add_watch(changes_, folder.c_str(), IN_CREATE | IN_MOVED_TO | IN_ONLYDIR | IN_DONT_FOLLOW);
  if (watch >= 0) watched_[watch] = {folder, depth};
}

void RuntimeFolderTidy::ReadChanges() {
  alignas(inotify_event) char buffer[4096];
  bool appeared = false;
  for (ssize_t got; changes_ >= 0 && (got = read(changes_, buffer, sizeof buffer)) > 0;) {
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      const auto watch = watched_.find(event->wd);
      // A folder removed takes its watch along.
      if (event->mask & IN_IGNORED) {
        if (watch != watched_.end()) watched_.erase(watch);
        continue;
      }
      appeared = true;
      // The name is one in the folder of the watch that saw it; a folder
      // made there is watched too.
      if ((event->mask & IN_ISDIR) && event->len > 0 && watch != watched_.end()) {
        const auto [folder, depth] = watch->second;
        Watch(folder / event->name, depth + 1);
      }
    }
  }
  if (!appeared) return;
  // Made and then bound or mapped a moment later.
  const auto now = std::chrono::steady_clock::now();
  notesDue_ = {now + std::chrono::milliseconds(100), now + std::chrono::milliseconds(1000)};
}

int RuntimeFolderTidy::MillisecondsToNote() const {
  if (notesDue_.empty()) return -1;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(notesDue_.front() -
                                                                          std::chrono::steady_clock::now());
  return static_cast<int>(std::max<long long>(0, left.count()));
}

void RuntimeFolderTidy::NoteIfDue(const std::function<std::vector<pid_t>()>& processes) {
  if (notesDue_.empty() || notesDue_.front() > std::chrono::steady_clock::now()) return;
  notesDue_.erase(notesDue_.begin());
  NoteHeldBy(processes());
}

bool RuntimeFolderTidy::WasThere(const std::filesystem::path& path) const {
  const auto identity = IdentityOf(path);
  return identity && std::find(there_.begin(), there_.end(), *identity) != there_.end();
}

void RuntimeFolderTidy::Note(const std::filesystem::path& path, bool mapped) {
  const auto identity = IdentityOf(path);
  if (!identity || WasThere(path)) return;
  if (std::find_if(held_.begin(), held_.end(), [&](const NotedFile& h) { return h.identity == *identity; }) !=
      held_.end()) {
    return;
  }
  const NotedFile file{path, *identity, mapped};
  Hold(file);
  if (tell_) tell_(file);
}

void RuntimeFolderTidy::Adopt(const NotedFile& file) {
  if (std::find(held_.begin(), held_.end(), file) == held_.end()) Hold(file);
}

void RuntimeFolderTidy::Hold(const NotedFile& file) {
  held_.push_back(file);
  const auto folder = file.path.parent_path();
  if (folder != runtime_ && !WasThere(folder) && std::find(folders_.begin(), folders_.end(), folder) == folders_.end()) {
    folders_.push_back(folder);
  }
}

void RuntimeFolderTidy::NoteHeldBy(const std::vector<pid_t>& processes) {
  // The sockets each process has open, and the table of the sockets bound in
  // each network namespace they are in.
  std::set<unsigned long> sockets;
  std::map<std::string, pid_t> namespaces;
  for (pid_t pid : processes) {
    const std::filesystem::path proc = "/proc/" + std::to_string(pid);
    std::error_code e;
    for (std::filesystem::directory_iterator it(proc / "fd", e), end; !e && it != end; it.increment(e)) {
      std::error_code ignored;
      const auto target = std::filesystem::read_symlink(it->path(), ignored);
      if (const auto socket = SocketOfDescriptor(target.string())) sockets.insert(*socket);
    }
    std::error_code ignored;
    const auto net = std::filesystem::read_symlink(proc / "ns" / "net", ignored);
    if (!net.empty()) namespaces.emplace(net.string(), pid);
    for (const auto& [path, inode] : FilesMapped(ReadAll(proc / "maps"), runtime_)) {
      const auto identity = IdentityOf(path);
      if (identity && identity->inode == inode) Note(path, true);
    }
  }
  if (sockets.empty()) return;
  for (const auto& [net, pid] : namespaces) {
    const std::string table = ReadAll("/proc/" + std::to_string(pid) + "/net/unix");
    for (const auto& path : PathsBoundBy(table, sockets, runtime_)) Note(path, false);
  }
}

void RuntimeFolderTidy::Tidy(std::optional<pid_t> reader) {
  std::error_code e;
  for (const NotedFile& held : held_) {
    // A file another program maps now (the settings store's notice, which
    // every program reading settings shares) is theirs as much as it was ours.
    if (IdentityOf(held.path) != held.identity || (held.mapped && MappedByAnyone(held.path, held.identity))) continue;
    std::filesystem::remove(held.path, e);
  }
  held_.clear();
  // The sandbox's note folders, one per web process, are named after the
  // process that started them; the reader has not yet been waited for, so
  // that number is still its own.
  const std::string mine = reader ? "webkit-" + std::to_string(*reader) + "-" : "";
  for (std::filesystem::directory_iterator it(runtime_ / ".flatpak", e), end; reader && !e && it != end;
       it.increment(e)) {
    if (it->path().filename().string().rfind(mine, 0) == 0) {
      std::error_code ignored;
      std::filesystem::remove_all(it->path(), ignored);
    }
  }
  // A folder that another program has put something into meanwhile stays:
  // only an empty one is removed. Deeper ones first.
  for (auto it = folders_.rbegin(); it != folders_.rend(); ++it) rmdir(it->c_str());
}
