#include "OwnFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <fstream>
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

RuntimeFolderTidy::RuntimeFolderTidy(std::filesystem::path runtime) : runtime_(std::move(runtime)) {
  for (const char* name : kEngineFolders) {
    if (!IdentityOf(runtime_ / name)) madeHere_.push_back(runtime_ / name);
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
  }
  if (sockets.empty()) return;
  for (const auto& [net, pid] : namespaces) {
    const std::string table = ReadAll("/proc/" + std::to_string(pid) + "/net/unix");
    for (const auto& path : PathsBoundBy(table, sockets, runtime_)) {
      if (const auto identity = IdentityOf(path)) held_.emplace_back(path, *identity);
    }
  }
}

void RuntimeFolderTidy::Tidy(pid_t reader) {
  std::error_code e;
  for (const auto& [path, identity] : held_) {
    if (IdentityOf(path) == identity) std::filesystem::remove(path, e);
  }
  held_.clear();
  // The sandbox's note folders, one per web process, are named after the
  // process that started them; the reader has not yet been waited for, so
  // that number is still its own.
  const std::string mine = "webkit-" + std::to_string(reader) + "-";
  for (std::filesystem::directory_iterator it(runtime_ / ".flatpak", e), end; !e && it != end; it.increment(e)) {
    if (it->path().filename().string().rfind(mine, 0) == 0) {
      std::error_code ignored;
      std::filesystem::remove_all(it->path(), ignored);
    }
  }
  // A folder that another program has put something into meanwhile stays:
  // only an empty one is removed.
  for (const auto& folder : madeHere_) rmdir(folder.c_str());
}
