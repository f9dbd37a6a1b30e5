// What the program's own processes leave in the user's runtime folder, told
// from what other programs keep there by what the files are to the kernel:
// a socket one of its own processes has bound, the sandbox's notes named
// after its own process, a folder that was not there when it started and
// that nothing else has put anything into. Nothing is removed by its name
// alone, and nothing that has been replaced since it was noted.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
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

// A file noted as the program's own, as it was when noted: a socket bound
// or a file mapped (mapped) by one of its processes, or a folder it made.
struct NotedFile {
  std::filesystem::path path;
  FileIdentity identity;
  bool mapped = false;
  bool operator==(const NotedFile&) const = default;
};
// As one line of text, for the supervisor to tell the launcher; and back.
std::string ToText(const NotedFile& file);
std::optional<NotedFile> NotedFileFromText(const std::string& text);

// The socket a descriptor stands for, as /proc shows its link ("socket:[N]").
std::optional<unsigned long> SocketOfDescriptor(const std::string& linkTarget);

// The paths in /proc/net/unix's table (its text) that sockets with these
// numbers are bound to, of those inside the folder.
std::vector<std::filesystem::path> PathsBoundBy(const std::string& unixTable, const std::set<unsigned long>& sockets,
                                                const std::filesystem::path& folder);

// The files inside the folder that a process has mapped, from its
// /proc/PID/maps (its text), each with its number there.
std::vector<std::pair<std::filesystem::path, unsigned long>> FilesMapped(const std::string& maps,
                                                                        const std::filesystem::path& folder);

// The runtime folder as the engine uses it: its sandbox's notes (.flatpak),
// its bus proxies' sockets (webkitgtk), the settings store's change notice
// (dconf), which its network process makes where none was. Made before the
// reader starts; told what the reader's processes hold while they still
// run; tidies once they have all ended.
class RuntimeFolderTidy {
 public:
  explicit RuntimeFolderTidy(std::filesystem::path runtime);
  ~RuntimeFolderTidy();
  RuntimeFolderTidy(const RuntimeFolderTidy&) = delete;
  RuntimeFolderTidy& operator=(const RuntimeFolderTidy&) = delete;

  // From now on, what appears in the folder and its folders is noted soon
  // after, while the processes that made it still run: a descriptor that
  // becomes readable when something has appeared (-1 when the folder cannot
  // be watched), what to call then, how long until a note is due (-1: none),
  // and the note. A folder made in a watched one is watched too, down to the
  // sandbox's note folders (two levels down).
  void StartWatching();
  int Changes() const { return changes_; }
  void ReadChanges();
  int MillisecondsToNote() const;
  void NoteIfDue(const std::function<std::vector<pid_t>()>& processes);

  // Notes what in the folder these processes hold and was not there at the
  // start: the sockets they have bound, the files they have mapped.
  void NoteHeldBy(const std::vector<pid_t>& processes);
  // Each note as it is made, for another process to keep (the launcher,
  // which tidies in the supervisor's place should it be killed).
  void TellNotes(std::function<void(const NotedFile&)> to) { tell_ = std::move(to); }
  // A note made by another tidy of the same folder; and all forgotten, once
  // that one has tidied.
  void Adopt(const NotedFile& file);
  void ForgetNotes() { held_.clear(); }
  // Removes what was noted, where it is still the same file and (for a file
  // mapped) no process maps it any more, and the notes named after the
  // reader, where its process number is still its own (none: there are no
  // such notes to remove); then the folders that held them or the engine's,
  // where they were not there at the start and are empty again.
  void Tidy(std::optional<pid_t> reader);

 private:
  bool WasThere(const std::filesystem::path& path) const;
  void Note(const std::filesystem::path& path, bool mapped);
  void Hold(const NotedFile& file);
  void Watch(const std::filesystem::path& folder, int depth);

  std::filesystem::path runtime_;
  int changes_ = -1;
  // Each watch's folder, and how far below the runtime folder it lies.
  std::map<int, std::pair<std::filesystem::path, int>> watched_;
  std::vector<std::chrono::steady_clock::time_point> notesDue_;
  // What the folder and its folders held at the start.
  std::vector<FileIdentity> there_;
  std::vector<std::filesystem::path> folders_;
  std::vector<NotedFile> held_;
  std::function<void(const NotedFile&)> tell_;
};
