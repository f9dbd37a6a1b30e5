// What a page may read from this machine's files, decided on the file an
// address resolves to, never on how the address is spelt: percent escapes
// are decoded, dot segments and doubled slashes folded and symbolic links
// followed (those of /proc/<pid>/fd among them) before anything is judged.
// The web process asks this of every local load, just before it is made;
// the program asks it of the document.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

enum class LocalFileKind {
  // Nothing is there: the path, or the target of a link on it, does not
  // exist, in a folder that is the same for every process (not one of the
  // kernel's, where /proc/self/fd/15 is missing for one process and another
  // one's descriptor for the next).
  Missing,
  Regular,
  Folder,
  // A device, a FIFO or a socket: reading one may never end, or block.
  Special,
  // Anything on a file system of the kernel's own (/proc, /sys and their
  // kin), wherever it is mounted: the kernel's view of processes and
  // devices, not documents.
  System,
};

struct LocalFile {
  // Absolute, with every link resolved.
  std::string Path;
  LocalFileKind Kind = LocalFileKind::Regular;
  bool Readable = false;
};

// The file a file: address names on this machine, or nothing when the
// address names no path here (another host, an escape that decodes to a
// slash or a NUL, a relative path) or one that cannot be followed (a loop of
// links, a folder that cannot be searched).
std::optional<LocalFile> ResolveFileAddress(const std::string& uri);

// Whether the address is a file: address, whatever the letter case.
bool IsFileAddress(const std::string& uri);

// The part of an address that names a file: without its query and
// fragment, which only the address carries.
std::string FilePartOf(const std::string& uri);

// Whether a page may load the address. Addresses that are not local files
// are not this rule's to refuse; a local file is allowed only when it
// resolves to a regular file or a folder, on none of the kernel's own file
// systems, that the user may read.
bool PageMayRead(const std::string& uri);

// Whether a page may go to the address, in the view or a frame: where it may
// read, and also where nothing is, so that the engine can say the page is
// missing.
bool PageMayGoTo(const std::string& uri);

// The first bytes (at most limit) of the regular file at the path, read from
// the descriptor that was checked: opened without blocking (a FIFO put in
// its place opens without waiting for a writer), then judged by fstat and
// fstatfs of that descriptor. Nothing when the path does not open or is no regular file
// on an ordinary file system, whatever it was when it was resolved.
std::optional<std::string> ReadFileStart(const std::string& path, std::size_t limit);
