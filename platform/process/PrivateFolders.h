// The folders the toolkit and the web engine write to while the program runs
// (the home folder's caches and settings, the runtime folder's sockets and
// sandbox notes). Where the user's own are missing or unusable, as for a
// system account whose home does not exist, a private temporary folder
// stands in; it is removed when the program ends.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>

struct statvfs;

// Whether a file system has room for what the toolkit and the engine write
// as they start (their sockets, notes, settings and temporary files): a
// full one is as good as none.
bool HasRoomToWrite(const struct statvfs& room);

// Whether a folder named by an environment variable can be written to: an
// absolute path to an existing folder this user may list, enter and write,
// on a file system with room.
bool IsUsableFolder(const char* path);

// The variables (HOME, XDG_RUNTIME_DIR, TMPDIR) that need a private stand-in,
// each with the name of its folder inside the private one. Without TMPDIR,
// temporary files go to /tmp, which stands in for it then.
std::map<std::string, std::string> FoldersNeedingStandIns(const std::function<const char*(const char*)>& lookup);

// Sets each variable that needs one to a folder in a new private temporary
// folder (only made when one is needed, in the first usable of TMPDIR, /tmp,
// /var/tmp and /dev/shm), removed at exit. Call before the
// toolkit or anything else reads the environment. Returns the private folder,
// if one was made.
std::optional<std::string> UsePrivateFoldersWhereNeeded();

// Removes the private folder now, if this process made it, and puts back
// the variables it stood in for.
void RestoreEnvironment();

// The engine's media framework keeps a registry of its plugins in the home
// folder's cache, written the first time a page's media is looked at. Unless
// the user names one, it is named where no file can be made (under /proc), so
// that the framework keeps it in memory and writes nothing. Call before
// anything starts a thread.
inline constexpr const char* kNoMediaRegistry = "/proc/marvo-viewer/media-registry.bin";
void KeepMediaRegistryInMemory();
