/*
 * Builds a throwaway copy of the program under a fresh temporary root and starts it from there
 * with an environment put together here. The constructor lays out the tree, both Start overloads
 * end in the one taking StartOptions, and the destructor deletes the tree, the stderr file
 * included. Output must therefore be read through Stderr() while the object lives.
 */
#include "Installation.h"

#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#ifndef MARVO_VIEWER_PATH
#error "MARVO_VIEWER_PATH must name the built program"
#endif

namespace screen {

Installation::Installation(std::optional<std::map<std::string, std::string>> data, const std::string& folderName) {
  // mkdtemp writes the generated name over the X's, so this has to be a writable array.
  char pattern[] = "/tmp/marvo-screen-XXXXXX";
  if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
  root_ = pattern;
  folder_ = root_ / folderName;
  home_ = root_ / "home";
  runtime_ = root_ / "runtime";
  std::filesystem::create_directories(folder_);
  std::filesystem::create_directories(home_);
  std::filesystem::create_directories(runtime_);
  // The XDG rules want the runtime folder open to its owner alone, whatever the umask left.
  std::filesystem::permissions(runtime_, std::filesystem::perms::owner_all);
  const std::filesystem::path built = MARVO_VIEWER_PATH;
  std::filesystem::copy_file(built, Executable());
  std::filesystem::copy_file(built.parent_path() / "marvo-engine.so", folder_ / "marvo-engine.so");
  std::filesystem::copy(built.parent_path() / "web-process", folder_ / "web-process",
                        std::filesystem::copy_options::recursive);
  // No map copies the built sample Data, an empty map leaves the folder out altogether, and a
  // filled one writes just the files it names.
  if (!data) {
    std::filesystem::copy(built.parent_path() / "Data", DataDir(), std::filesystem::copy_options::recursive);
  } else if (!data->empty()) {
    std::filesystem::create_directories(DataDir());
    for (const auto& [name, contents] : *data) std::ofstream(DataDir() / name, std::ios::binary) << contents;
  }
}

Installation::~Installation() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(root_, ignored);
}

std::string Installation::Stderr() const {
  std::ifstream in(StderrPath());
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::unique_ptr<Process> Installation::Start(const XServer* server, const std::filesystem::path& executable,
                                             const std::map<std::string, std::string>& environment) const {
  StartOptions options;
  options.executable = executable;
  // Values given here can only set variables; removing one takes the StartOptions overload.
  for (const auto& [key, value] : environment) options.env[key] = value;
  return Start(server, options);
}

std::unique_ptr<Process> Installation::Start(const XServer* server, const StartOptions& options) const {
  std::map<std::string, std::string> env{{"HOME", home_.string()},
                                         {"XDG_RUNTIME_DIR", runtime_.string()},
                                         {"PATH", "/usr/bin:/bin"},
                                         {"LANG", "C.UTF-8"}};
  if (server) {
    env["DISPLAY"] = server->DisplayName();
    env["DBUS_SESSION_BUS_ADDRESS"] = server->BusAddress();
  }
  // Applied last, so the caller's entries win over the defaults and the server's: DISPLAY mapped
  // to nullopt is removed even when a server is given.
  for (const auto& [name, value] : options.env) {
    if (value) {
      env[name] = *value;
    } else {
      env.erase(name);
    }
  }
  const std::filesystem::path program = options.executable.empty() ? Executable() : options.executable;
  PrivateTmp tmp{options.privateTmp ? PrivateTmpFolder() : std::filesystem::path(), PrivateTmpKept(server), {}};
  if (options.privateTmp) std::filesystem::create_directories(tmp.folder);
  // A program that fails at once where bubblewrap is looked for.
  if (options.noSandbox) tmp.over.emplace_back("/bin/false", "/usr/bin/bwrap");
  if (options.noWebProcess) tmp.over.emplace_back("/bin/false", WEB_PROCESS_PATH);
  tmp.over.insert(tmp.over.end(), options.mounts.begin(), options.mounts.end());
  // Any one of these options needs the mount setup; with none, Process gets a null pointer. tmp is
  // a local, so its address is good only until this function returns.
  const bool mounts = options.privateTmp || options.noSandbox || options.noWebProcess || !options.mounts.empty();
  return std::make_unique<Process>(std::vector<std::string>{program.string()}, env, StderrPath().string(),
                                   options.cwd, mounts ? &tmp : nullptr);
}

std::vector<std::string> Installation::PrivateTmpKept(const XServer* server) const {
  // The installation, the session bus and the X server's sockets.
  std::vector<std::string> kept{root_.filename().string(), ".X11-unix"};
  if (server) kept.push_back(server->BusFolder().filename().string());
  return kept;
}

}  // namespace screen
