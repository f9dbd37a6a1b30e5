/*
 * Starts a nested mutter as a child process, waits until it can be used, and hands out the
 * environment its clients need. The constructor builds the environment and command line, then
 * polls the runtime folder, the X server's windows and mutter's log. With XWayland, that polling
 * also fills in the display and authority file that X11ClientEnvironment returns later. The
 * destructor ends mutter first and then clears what its XWayland left in /tmp.
 */
#include "NestedMutter.h"

#include <errno.h>
#include <signal.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace screen {
namespace {

// Used for mutter's command line, the wait for its socket and the clients' environment, which must
// all agree.
constexpr const char* kSocket = "marvo-mutter";
constexpr const char* kXDisplayNotice = "Using public X11 display ";

}  // namespace

// options.monitors must not be 0, as the width is divided by it: a 1280x800 server with 2 monitors
// gives each 640x800.
NestedMutter::NestedMutter(XServer& x, Options options) {
  const auto runtime = folder_.Runtime();
  // Whatever mutter keeps or caches goes into folders of its own, and its
  // settings stay in memory.
  std::map<std::string, std::string> env{{"DISPLAY", x.DisplayName()},
                                         {"PATH", "/usr/bin:/bin"},
                                         {"XDG_RUNTIME_DIR", runtime.string()},
                                         {"DBUS_SESSION_BUS_ADDRESS", x.BusAddress()},
                                         {"GSETTINGS_BACKEND", "memory"},
                                         {"HOME", folder_.Home().string()},
                                         {"LANG", "C.UTF-8"},
                                         {"MUTTER_DEBUG_NUM_DUMMY_MONITORS", std::to_string(options.monitors)},
                                         {"MUTTER_DEBUG_DUMMY_MODE_SPECS", std::to_string(x.Width() / options.monitors) +
                                                                               "x" + std::to_string(x.Height())}};
  for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
    const auto folder = folder_.Path() / name;
    std::filesystem::create_directories(folder);
    env[name] = folder.string();
  }
  std::vector<std::string> command{"mutter", "--nested", "--wayland", "--wayland-display=" + std::string(kSocket)};
  if (!options.xwayland) command.push_back("--no-x11");
  mutter_ = std::make_unique<Process>(command, env, folder_.LogFile().string());

  // Up once its socket is there, its window covers the server's screen and,
  // with XWayland, its X server has come up.
  const auto up = [&] {
    if (!std::filesystem::exists(runtime / kSocket)) return false;
    bool covered = false;
    // A top-level window counts only when it sits at 0,0 with exactly the server's size, so one
    // still being placed or resized keeps the wait going.
    for (::Window top : x.MappedTopLevels()) {
      const Window g = x.Geometry(top);
      covered = covered || (g.x == 0 && g.y == 0 && g.width == x.Width() && g.height == x.Height());
    }
    if (!covered) return false;
    if (!options.xwayland) return true;
    const std::string log = Log();
    const auto at = log.find(kXDisplayNotice);
    if (at == std::string::npos) return false;
    // The display's name ends at a comma, space or line break: "Using public X11 display :1, ..."
    // gives ":1".
    const auto end = log.find_first_of(", \n", at + std::string(kXDisplayNotice).size());
    xDisplay_ = log.substr(at + std::string(kXDisplayNotice).size(),
                           end - at - std::string(kXDisplayNotice).size());
    std::error_code e;
    for (std::filesystem::directory_iterator it(runtime, e), last; !e && it != last; it.increment(e)) {
      if (it->path().filename().string().rfind(".mutter-Xwaylandauth.", 0) == 0) xAuthority_ = it->path();
    }
    // Without its colon, ":1" names the socket X1; the authority file must have been found too, as
    // X11 clients are given both.
    return !xAuthority_.empty() && std::filesystem::exists("/tmp/.X11-unix/X" + xDisplay_.substr(1));
  };
  if (!WaitUntil(up, 30s)) throw std::runtime_error("mutter did not start: " + Log());
}

NestedMutter::~NestedMutter() {
  // Asked to end, mutter ends its XWayland, but leaves the lock files it
  // took for XWayland's displays in /tmp, with its socket for each: those
  // that name the mutter started here, once it is gone, are removed.
  const pid_t mutter = mutter_ ? mutter_->Pid() : 0;
  mutter_.reset();
  std::error_code ignored;
  // Signal 0 only tests whether the process exists. ESRCH alone proves it gone; otherwise its
  // locks may still be in use and are left.
  if (mutter <= 0 || kill(mutter, 0) == 0 || errno != ESRCH) return;
  for (const auto& entry : std::filesystem::directory_iterator("/tmp", ignored)) {
    const std::string name = entry.path().filename().string();
    // ".X-lock" has 7 characters, so a longer name has a display number in it, as ".X1-lock" does
    // with 8.
    if (name.rfind(".X", 0) != 0 || name.size() <= 7 || name.compare(name.size() - 5, 5, "-lock") != 0) continue;
    std::ifstream lock(entry.path());
    long owner = 0;
    if (!(lock >> owner) || owner != mutter) continue;
    std::filesystem::remove(entry.path(), ignored);
    // Cuts the number out of the lock's name: ".X1-lock" gives 8 - 7 = 1 character from position
    // 2, so X1 is removed.
    std::filesystem::remove("/tmp/.X11-unix/X" + name.substr(2, name.size() - 7), ignored);
  }
}

std::map<std::string, std::string> NestedMutter::ClientEnvironment() const { return folder_.WaylandClient(kSocket); }

std::map<std::string, std::string> NestedMutter::X11ClientEnvironment() const {
  if (xDisplay_.empty()) throw std::logic_error("mutter was started without XWayland");
  return {{"DISPLAY", xDisplay_}, {"XAUTHORITY", xAuthority_.string()}, {"GDK_BACKEND", "x11"}};
}

std::string NestedMutter::Log() const { return folder_.Log(); }

}  // namespace screen
