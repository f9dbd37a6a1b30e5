#include "ServedFiles.h"

#include <dirent.h>
#include <gio/gio.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "LocalFiles.h"
#include "PageEncoding.h"

namespace {

ServedFile Refused(LoadFailure why) {
  ServedFile served;
  served.Failure = why;
  return served;
}

// Why the checked open failed, as the page is told.
LoadFailure WhyNotOpened(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return LoadFailure::Missing;
    case EACCES:
    case EPERM:
      return LoadFailure::NotPermitted;
    case ENOTSUP:
      return LoadFailure::NotADocument;
    default:
      return LoadFailure::Unreadable;
  }
}

// What the folder holds, read from its descriptor (which this takes), each
// folder's name ending in a slash; folders first, each part in the order
// of their names.
std::vector<std::string> FolderEntries(int fd) {
  std::vector<std::string> names;
  DIR* folder = fdopendir(fd);
  if (!folder) {
    close(fd);
    return names;
  }
  while (const dirent* entry = readdir(folder)) {
    if (!std::strcmp(entry->d_name, ".") || !std::strcmp(entry->d_name, "..")) continue;
    std::string name = entry->d_name;
    bool isFolder = entry->d_type == DT_DIR;
    if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
      struct stat info {};
      isFolder = fstatat(dirfd(folder), entry->d_name, &info, 0) == 0 && S_ISDIR(info.st_mode);
    }
    if (isFolder) name += '/';
    names.push_back(std::move(name));
  }
  closedir(folder);
  // Folders first, as a file manager lists them.
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    const bool aFolder = a.back() == '/', bFolder = b.back() == '/';
    return aFolder != bFolder ? aFolder : a < b;
  });
  return names;
}

// Reads the size the file had when it was opened, no more.
bool ReadAll(int fd, std::string& bytes, std::size_t size) {
  bytes.resize(size);
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = read(fd, bytes.data() + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  bytes.resize(got);
  return true;
}

// The MIME type the bytes are shown as, with the encoding of text.
std::string ContentTypeOf(const std::string& path, const std::string& bytes) {
  const bool page = ReadsAsPage(path, bytes);
  gboolean uncertain = FALSE;
  char* guessed = g_content_type_guess(path.c_str(), reinterpret_cast<const guchar*>(bytes.data()),
                                       std::min<std::size_t>(bytes.size(), 4096), &uncertain);
  char* mime = guessed ? g_content_type_get_mime_type(guessed) : nullptr;
  std::string type = mime ? mime : "application/octet-stream";
  g_free(mime);
  g_free(guessed);
  if (page && type != "application/xhtml+xml") type = "text/html";
  const bool text = type.rfind("text/", 0) == 0 || type == "application/xhtml+xml" ||
                    type == "application/javascript" || type == "application/json" || type == "image/svg+xml";
  if (!text) return type;
  return type + "; charset=" + DecideEncoding(bytes, page).Name;
}

}  // namespace

ServedFile ServeLocalFile(const std::string& fileUri, std::size_t largest) {
  const std::optional<LocalFile> file = ResolveFileAddress(fileUri);
  if (!file) return Refused(LoadFailure::NotLocal);
  switch (file->Kind) {
    case LocalFileKind::Missing:
      return Refused(LoadFailure::Missing);
    case LocalFileKind::Special:
    case LocalFileKind::System:
      return Refused(LoadFailure::NotADocument);
    case LocalFileKind::Regular:
    case LocalFileKind::Folder:
      break;
  }
  if (!file->Readable) return Refused(LoadFailure::NotPermitted);
  // What the path named a moment ago may have been swapped since: from here
  // on only the descriptor counts.
  LocalFileKind kind = LocalFileKind::Regular;
  std::size_t size = 0;
  const int fd = OpenCheckedFile(file->Path, kind, size);
  if (fd < 0) return Refused(WhyNotOpened(errno));
  ServedFile served;
  if (kind == LocalFileKind::Folder) {
    served.Bytes = FolderPage(fileUri, FolderEntries(fd));
    served.ContentType = "text/html; charset=utf-8";
    return served;
  }
  if (size > largest) {
    close(fd);
    return Refused(LoadFailure::Unreadable);
  }
  const bool read = ReadAll(fd, served.Bytes, size);
  close(fd);
  if (!read) return Refused(LoadFailure::Unreadable);
  served.ContentType = ContentTypeOf(file->Path, served.Bytes);
  return served;
}
