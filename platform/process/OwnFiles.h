// What the program's own processes leave in the user's runtime folder, told
// from what other programs keep there by what the files are to the kernel:
// a socket one of its own processes has bound, the sandbox's notes named
// after its own process, a folder that was not there when it started and
// that nothing else has put anything into. Nothing is removed by its name
// alone, and nothing that has been replaced since it was noted.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

// A file as the kernel tells it apart: the same path may later name another,
// and a file made after one was removed may get its number; its kind and
// the moment it was made (where the file system keeps it) tell them apart.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  unsigned kind = 0;
  long long bornSeconds = 0;
  unsigned bornNanoseconds = 0;
  bool operator==(const FileIdentity&) const = default;
};
// The file the path names itself (a link is not followed); none when missing.
std::optional<FileIdentity> IdentityOf(const std::filesystem::path& path);

// The socket a descriptor stands for, as /proc shows its link ("socket:[N]").
std::optional<unsigned long> SocketOfDescriptor(const std::string& linkTarget);

// The paths in /proc/net/unix's table (its text) that sockets with these
// numbers are bound to, of those inside the folder.
std::vector<std::filesystem::path> PathsBoundBy(const std::string& unixTable, const std::set<unsigned long>& sockets,
                                                const std::filesystem::path& folder);

// The runtime folder as the engine uses it: its sandbox's notes (.flatpak),
// its bus proxies' sockets (webkitgtk). Made before the reader starts; told
// what the reader's processes hold while they still run; tidies once they
// have all ended.
class RuntimeFolderTidy {
 public:
  explicit RuntimeFolderTidy(std::filesystem::path runtime);

  // Notes the sockets in the folder that these processes have bound.
  void NoteHeldBy(const std::vector<pid_t>& processes);
  // Removes what was noted, where it is still the same file, and the notes
  // named after the reader, and the engine's folders that were not there at
  // the start, where they are empty.
  void Tidy(pid_t reader);

 private:
  std::filesystem::path runtime_;
  std::vector<std::filesystem::path> madeHere_;
  std::vector<std::pair<std::filesystem::path, FileIdentity>> held_;
};
