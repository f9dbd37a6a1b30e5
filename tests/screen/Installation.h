// The reader laid out in a temporary folder of its own, and started from there.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Process.h"
#include "XServer.h"

namespace screen {

// The built program copied into a temporary folder with a Data/ of its own,
// started with an empty home and the server's session bus.
class Installation {
 public:
  // data: file name -> contents; nullopt lays out the sample document.
  explicit Installation(std::optional<std::map<std::string, std::string>> data = std::nullopt,
                        const std::string& folderName = "reader");
  ~Installation();

  const std::filesystem::path& Root() const { return root_; }
  const std::filesystem::path& Folder() const { return folder_; }
  std::filesystem::path Executable() const { return folder_ / "marvo-viewer"; }
  std::filesystem::path DataDir() const { return folder_ / "Data"; }
  const std::filesystem::path& Home() const { return home_; }
  std::filesystem::path StderrPath() const { return root_ / "stderr.txt"; }
  std::string Stderr() const;

  std::filesystem::path Runtime() const { return runtime_; }
  // The reader's own /tmp, when it is started with one.
  std::filesystem::path PrivateTmpFolder() const { return root_ / "tmp"; }
  // The entries of PrivateTmpFolder() that the harness puts there itself.
  std::vector<std::string> PrivateTmpKept(const XServer* server) const;

  struct StartOptions {
    std::filesystem::path executable;  // the installed one when empty
    std::filesystem::path cwd;         // the test's own working folder when empty
    bool privateTmp = false;           // a /tmp of its own: PrivateTmpFolder() (see PrivateTmp)
    // Bubblewrap fails for it, as where user namespaces are refused, so that
    // its web pages run without the sandbox (takes what a private /tmp takes).
    bool noSandbox = false;
    // The engine's web process fails at once wherever it is started, as where
    // it is missing or broken (takes what a private /tmp takes).
    bool noWebProcess = false;
    // Further mounts in its mount namespace alone, each from a path onto
    // one (takes what a private /tmp takes).
    std::vector<std::pair<std::string, std::string>> mounts;
    // Variables set to another value, or removed (nullopt), in the reader's environment.
    std::map<std::string, std::optional<std::string>> env;
  };
  // environment: entries added to the program's, or put in place of its own.
  std::unique_ptr<Process> Start(const XServer* server, const std::filesystem::path& executable = {},
                                 const std::map<std::string, std::string>& environment = {}) const;
  std::unique_ptr<Process> Start(const XServer* server, const StartOptions& options) const;

 private:
  std::filesystem::path root_;
  std::filesystem::path folder_;
  std::filesystem::path home_;
  std::filesystem::path runtime_;
};

}  // namespace screen
