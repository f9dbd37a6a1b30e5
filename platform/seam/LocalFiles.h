// What a page may read from this machine's files, decided on the file an
// address resolves to, never on how the address is spelt: percent escapes
// are decoded, dot segments and doubled slashes folded and symbolic links
// followed (those of /proc/<pid>/fd among them) before anything is judged.
// The web process asks this of every local load, just before it is made;
// the program asks it of the document.
#pragma once

#include <optional>
#include <string>

enum class LocalFileKind {
  Regular,
  Folder,
  // A device, a FIFO or a socket: reading one may never end, or block.
  Special,
  // Anything under /proc or /sys: the kernel's view of processes and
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
// address names none that exists here (another host, an escape that
// decodes to a slash or a NUL, a path that leads nowhere).
std::optional<LocalFile> ResolveFileAddress(const std::string& uri);

// Whether the address is a file: address, whatever the letter case.
bool IsFileAddress(const std::string& uri);

// Whether a page may load the address. Addresses that are not local files
// are not this rule's to refuse; a local file is allowed only when it
// resolves to a regular file or a folder, outside /proc and /sys, that the
// user may read.
bool PageMayRead(const std::string& uri);
