/*
 * Writes a configuration for sway, starts it nested in the X server and waits until its desktop
 * shows. The background colour serves twice: sway paints it, and the wait looks for it on the
 * server's screen. Sway names its Wayland socket itself, so the name is found by searching the
 * runtime folder; its XWayland display comes back through a file that a command in the
 * configuration writes. Both are kept for the client environments.
 */
#include "NestedSway.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace screen {

NestedSway::NestedSway(XServer& x, std::uint32_t background, bool xwayland) {
  const std::filesystem::path& folder = folder_.Path();
  const auto runtime = folder_.Runtime(), home = folder_.Home();
  char colour[16];
  // Only the low 24 bits count, so 0xFF3366CC becomes "#3366cc"; the wait below masks the same way
  // before it compares.
  std::snprintf(colour, sizeof colour, "#%06x", background & 0xFFFFFFu);
  std::ofstream(folder / "config") << "output * bg " << colour << " solid_color\n"
                                    << "default_border normal\ndefault_floating_border normal\n"
                                    << "focus_follows_mouse no\n";
  // Its XWayland's display is in the environment of what it starts, which
  // lets in the test's user too (sway may run as another).
  if (xwayland) {
    const passwd* user = getpwuid(geteuid());
    if (!user) throw std::runtime_error("the test's user has no name");
    // Appends to the configuration begun above. The display is written to display.new and then
    // renamed, so the wait below can't read a half-written name; the && chain leaves no display
    // file if xhost fails.
    std::ofstream(folder / "config", std::ios::app)
        << "xwayland enable\nexec sh -c 'xhost +si:localuser:" << user->pw_name << " >/dev/null && echo \"$DISPLAY\" > "
        << (folder / "display.new").string() << " && mv " << (folder / "display.new").string() << " "
        << (folder / "display").string() << "'\n";
  } else {
    std::ofstream(folder / "config", std::ios::app) << "xwayland disable\n";
  }
  std::vector<std::string> command{"sway", "--config", (folder / "config").string()};
  if (geteuid() == 0) {
    const uid_t nobody = 65534;
    // Comes after the configuration is complete and before sway starts, as sway, running as
    // nobody, has to read it and write in these folders.
    for (const auto& path : {folder, runtime, home, folder / "config"}) {
      if (chown(path.c_str(), nobody, nobody) != 0) throw std::runtime_error("chown failed for sway's folders");
    }
    // Mode 0711: users other than the owner can pass through to paths they know, but not list the
    // folder.
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all | std::filesystem::perms::others_exec |
                                              std::filesystem::perms::group_exec);
    // Put in front of sway's own command, so that setpriv drops root's user, group and
    // supplementary groups and then runs sway.
    command.insert(command.begin(), {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
  }
  sway_ = std::make_unique<Process>(command,
                                    std::map<std::string, std::string>{{"DISPLAY", x.DisplayName()},
                                                                       {"PATH", "/usr/bin:/bin"},
                                                                       {"HOME", home.string()},
                                                                       {"XDG_RUNTIME_DIR", runtime.string()},
                                                                       {"WLR_BACKENDS", "x11"},
                                                                       {"WLR_RENDERER", "pixman"},
                                                                       {"WLR_X11_OUTPUTS", "1"},
                                                                       {"WLR_LIBINPUT_NO_DEVICES", "1"}},
                                    folder_.LogFile().string());
  // Up once its socket is there and its desktop covers the server's screen.
  if (!WaitUntil([&] {
        std::error_code e;
        for (std::filesystem::directory_iterator it(runtime, e), end; !e && it != end; it.increment(e)) {
          const std::string name = it->path().filename();
          // The type is checked as well as the name, since a lock file such as wayland-1.lock
          // starts the same way.
          if (name.rfind("wayland-", 0) == 0 && it->is_socket()) socket_ = name;
        }
        if (xwayland && xDisplay_.empty()) {
          std::ifstream written(folder / "display");
          std::string line;
          std::getline(written, line);
          // A display file not yet there reads as an empty line. ":1" is accepted once the socket
          // X1 exists; until then xDisplay_ stays empty and the next poll reads the file again.
          if (line.empty() || !std::filesystem::exists("/tmp/.X11-unix/X" + line.substr(1))) return false;
          xDisplay_ = line;
        }
        return !socket_.empty() && x.Pixel(8, 8) == (background & 0xFFFFFFu);
      })) {
    throw std::runtime_error("sway did not start: " + Log());
  }
}

// Members go in reverse order of declaration, so the sway process is let go before the folder it
// runs in.
NestedSway::~NestedSway() = default;

std::map<std::string, std::string> NestedSway::ClientEnvironment() const { return folder_.WaylandClient(socket_); }

std::map<std::string, std::string> NestedSway::X11ClientEnvironment() const {
  // The constructor throws unless a requested XWayland gave its display, so an empty name here
  // means none was asked for.
  if (xDisplay_.empty()) throw std::logic_error("sway was started without XWayland");
  // No XAUTHORITY is needed, as xhost let the test's user in by name.
  return {{"DISPLAY", xDisplay_}, {"GDK_BACKEND", "x11"}};
}

std::string NestedSway::Log() const { return folder_.Log(); }

}  // namespace screen
