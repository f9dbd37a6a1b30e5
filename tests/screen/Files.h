// Folders and files as a test looks at them.
#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace screen {

bool DirectoryIsEmpty(const std::filesystem::path& dir);

// Everything at and below the folder, by path relative to it, with its kind
// ("folder", "file", "link", "fifo", "socket", "other"); links are not followed.
// A folder that cannot be read shows as "unreadable"; a missing one is empty.
std::map<std::string, std::string> Listing(const std::filesystem::path& folder);
// The entries of one listing that the other lacks, one a line, for messages.
std::string ListingDifference(const std::map<std::string, std::string>& before,
                              const std::map<std::string, std::string>& after);
std::string ReadFile(const std::filesystem::path& file);

}  // namespace screen
