/*
 * Takes snapshots of a folder tree as a sorted map from relative path to kind, and turns two
 * snapshots into text saying what appeared, changed kind or went. Listing checks the top folder
 * and hands it to the recursive ListInto, which fills one shared map; ListingDifference then works
 * on the maps alone and touches no disk. Contents are not compared, so a file rewritten in place
 * shows no difference.
 */
#include "Files.h"

#include <fstream>
#include <sstream>

namespace screen {

bool DirectoryIsEmpty(const std::filesystem::path& dir) {
  // The is_directory test comes first because the iterator's constructor throws on a path that is
  // missing or is no folder.
  return std::filesystem::is_directory(dir) && std::filesystem::directory_iterator(dir) == std::filesystem::directory_iterator();
}

namespace {

const char* KindOf(const std::filesystem::file_status& status) {
  switch (status.type()) {
    case std::filesystem::file_type::directory:
      return "folder";
    case std::filesystem::file_type::regular:
      return "file";
    case std::filesystem::file_type::symlink:
      return "link";
    case std::filesystem::file_type::fifo:
      return "fifo";
    case std::filesystem::file_type::socket:
      return "socket";
    default:
      return "other";
  }
}

void ListInto(const std::filesystem::path& root, const std::filesystem::path& folder,
              std::map<std::string, std::string>& out) {
  std::error_code e;
  std::filesystem::directory_iterator it(folder, e);
  if (e) {
    out[std::filesystem::relative(folder, root).string() + "/"] = "unreadable";
    return;
  }
  for (; it != std::filesystem::directory_iterator(); it.increment(e)) {
    const auto status = it->symlink_status(e);
    out[std::filesystem::relative(it->path(), root).string()] = KindOf(status);
    // symlink_status does not follow links, so a link to a folder is listed as a link and not
    // entered; a loop of links cannot make this recurse forever.
    if (status.type() == std::filesystem::file_type::directory) ListInto(root, it->path(), out);
    if (e) break;
  }
}

}  // namespace

std::map<std::string, std::string> Listing(const std::filesystem::path& folder) {
  std::map<std::string, std::string> out;
  std::error_code e;
  if (std::filesystem::is_directory(std::filesystem::symlink_status(folder, e))) ListInto(folder, folder, out);
  return out;
}

std::string ListingDifference(const std::map<std::string, std::string>& before,
                              const std::map<std::string, std::string>& after) {
  std::string out;
  for (const auto& [path, kind] : after) {
    const auto was = before.find(path);
    if (was == before.end()) {
      out += "  new " + kind + ": " + path + "\n";
    } else if (was->second != kind) {
      out += "  " + was->second + " became " + kind + ": " + path + "\n";
    }
  }
  for (const auto& [path, kind] : before) {
    if (!after.count(path)) out += "  gone " + kind + ": " + path + "\n";
  }
  return out;
}

std::string ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace screen
