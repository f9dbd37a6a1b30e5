// What the browser checks and rewrites in a file: address before the engine
// is asked for it.
#pragma once

#include <map>
#include <string>

// Why the browser cannot load the address, or empty when it can try. A file:
// address must name a regular file that can be opened for reading (without
// blocking on a FIFO) and whose name is valid UTF-8, which the engine needs.
std::string AddressProblem(const std::string& uri);

// The engine takes only UTF-8 names. A file in a folder whose name is not
// UTF-8 is named through this process's descriptor for that folder, under
// which the file's relative links resolve as before; each folder is opened
// once and held until this goes.
class FolderDescriptors {
 public:
  FolderDescriptors() = default;
  FolderDescriptors(const FolderDescriptors&) = delete;
  FolderDescriptors& operator=(const FolderDescriptors&) = delete;
  ~FolderDescriptors();

  // The address the engine can take for the file; any other address as it is.
  std::string ReachableAddress(const std::string& uri);

 private:
  std::map<std::string, int> opened_;
};
