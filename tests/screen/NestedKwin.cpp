/*
 * Starts kwin as a compositor nested in a test's X server, with a session bus and an XWayland of
 * its own, and runs scripts in it. The constructor works in a fixed order: settings, bus
 * configuration and helper files are written, handed to nobody when the test is root, then the bus
 * is started, then kwin. Kwin is taken as up once its announce script has left an environment
 * file, from which the XWayland display is read. The client environments and RunScript rest on the
 * socket name, display and bus address settled there.
 */
#include "NestedKwin.h"

#include <X11/Xlib.h>
#include <gio/gio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>
#include <vector>

namespace screen {
namespace {

// Given to kwin as its socket and to Wayland clients as WAYLAND_DISPLAY, so both sides must use
// this one name.
constexpr const char* kSocket = "marvo-kwin";
// Serves as user and group alike. The setpriv arguments in the constructor spell out the same
// number and must change with it.
constexpr uid_t kNobody = 65534;

// The file's lines of the form NAME=VALUE, as `env` writes them.
std::map<std::string, std::string> ReadEnvironment(const std::filesystem::path& file) {
  std::map<std::string, std::string> env;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    // Splits at the first equals sign, so a value may hold more of them: A=b=c gives A the value
    // b=c. Lines without one are skipped, and a repeated name keeps its last value.
    const auto equals = line.find('=');
    if (equals != std::string::npos) env[line.substr(0, equals)] = line.substr(equals + 1);
  }
  return env;
}

// XWayland lets in the user kwin runs as alone: where that is nobody, the
// test's user (root) is let in too, by a process of nobody's.
bool AdmitRoot(const std::string& display) {
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    // The group goes first, since after setuid the process would no longer have the right to
    // change it. The identity is dropped in a child because the test itself has to stay root.
    if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(2);
    Display* d = XOpenDisplay(display.c_str());
    if (!d) _exit(3);
    char type[] = "localuser", value[] = "root";
    XServerInterpretedAddress address{};
    address.type = type;
    // The lengths leave out the closing zero byte: 9 for localuser, 4 for root.
    address.typelength = sizeof type - 1;
    address.value = value;
    address.valuelength = sizeof value - 1;
    XHostAddress host{FamilyServerInterpreted, sizeof address, reinterpret_cast<char*>(&address)};
    XAddHost(d, &host);
    // Waits until the server has dealt with the request, so the child does not report success
    // while it is still queued.
    XSync(d, False);
    XCloseDisplay(d);
    _exit(0);
  }
  int status = 0;
  return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

NestedKwin::NestedKwin(XServer& x, const std::string& belowAppId) {
  const std::filesystem::path& folder = folder_.Path();
  const auto runtime = folder_.Runtime(), home = folder_.Home(), config = home / ".config";
  std::filesystem::create_directories(config);
  // New windows in the centre, no click raising one, no animations, and
  // the window behind kept below and bare.
  std::ofstream(config / "kwinrc") << "[Windows]\nPlacement=Centered\nClickRaise=false\n"
                                   << "FocusStealingPreventionLevel=0\n"
                                   << "[Compositing]\nAnimationSpeed=0\n"
                                   << "[Plugins]\nslideEnabled=false\nfadeEnabled=false\nscaleEnabled=false\n"
                                   << "squashEnabled=false\nmaximizeEnabled=false\nloginEnabled=false\n"
                                   << "[Effect-Zoom]\n[TabBox]\nLayoutName=compact\n";
  std::ofstream(config / "kwinrulesrc") << "[General]\ncount=1\nrules=1\n"
                                        << "[1]\nDescription=behind\nwmclass=" << belowAppId
                                        << "\nwmclassmatch=1\nwmclasscomplete=false\n"
                                        << "below=true\nbelowrule=2\nnoborder=true\nnoborderrule=2\n";
  // kwin will not run as root: there it runs as nobody, in folders that
  // nobody owns, with a bus that the test (root) may speak on as well.
  const bool root = geteuid() == 0;
  std::ofstream(folder / "bus.conf")
      << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
      << " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
      << "<busconfig><type>session</type><listen>unix:path=" << (folder / "bus").string() << "</listen>"
      << "<auth>EXTERNAL</auth><policy context=\"default\"><allow user=\"*\"/>"
      << "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/><allow own=\"*\"/>"
      << "</policy></busconfig>\n";
  // A copy of the compositor: the installed one carries a file capability
  // that a container may refuse to execute.
  const auto kwin = folder / "kwin_wayland";
  std::filesystem::copy_file("/usr/bin/kwin_wayland", kwin);
  // Started by kwin once it is up: writes down the environment kwin gives
  // its clients, XWayland's display among it.
  const auto announce = folder / "announce.sh";
  // The file is written under another name and then renamed, so the constructor, which waits for
  // the final name to exist, never reads half an environment.
  std::ofstream(announce) << "#!/bin/sh\nenv > \"$1.part\" && mv \"$1.part\" \"$1\"\n";
  // This replaces the mode with 0711. The shell must be able to read the script and only its owner
  // can, so a kwin running as nobody depends on the chown below.
  std::filesystem::permissions(announce, std::filesystem::perms::owner_all | std::filesystem::perms::group_exec |
                                             std::filesystem::perms::others_exec);
  std::vector<std::string> asUser;
  if (root) {
    // Has to come after the files above are written, as later ones would still be root's. The
    // iterator does not yield the folder itself, hence the separate chown after the loop.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
      if (chown(entry.path().c_str(), kNobody, kNobody) != 0) throw std::runtime_error("chown failed for kwin's folders");
    }
    if (chown(folder.c_str(), kNobody, kNobody) != 0) throw std::runtime_error("chown failed for kwin's folder");
    asUser = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  }
  // Must name the same socket as the listen element in bus.conf. RunScript connects to it later.
  busAddress_ = "unix:path=" + (folder / "bus").string();
  std::map<std::string, std::string> env{{"DISPLAY", x.DisplayName()},
                                         {"PATH", "/usr/bin:/bin"},
                                         {"HOME", home.string()},
                                         {"XDG_CONFIG_HOME", config.string()},
                                         {"XDG_CACHE_HOME", (home / ".cache").string()},
                                         {"XDG_DATA_HOME", (home / ".local/share").string()},
                                         {"XDG_STATE_HOME", (home / ".local/state").string()},
                                         {"XDG_RUNTIME_DIR", runtime.string()},
                                         {"DBUS_SESSION_BUS_ADDRESS", busAddress_},
                                         {"KWIN_COMPOSE", "Q"},
                                         {"QT_QPA_PLATFORM", "wayland"},
                                         {"LANG", "C.UTF-8"}};
  std::vector<std::string> bus = asUser;
  // With --nofork the daemon stays the process that was started, rather than leaving a detached
  // one behind. The prefix in asUser is empty unless the test is root.
  bus.insert(bus.end(), {"dbus-daemon", "--nofork", "--config-file=" + (folder / "bus.conf").string()});
  bus_ = std::make_unique<Process>(bus, env, (folder / "bus.log").string());
  std::vector<std::string> command = asUser;
  command.insert(command.end(), {kwin.string(), "--x11-display", x.DisplayName(), "--width", std::to_string(x.Width()),
                                 "--height", std::to_string(x.Height()), "--socket", kSocket, "--xwayland",
                                 "--no-lockscreen", "--no-global-shortcuts",
                                 announce.string() + " " + (folder / "environment").string()});
  // A throw from here leaves the constructor, so the destructor body does not run and only the
  // members' own destructors clean up.
  const auto fail = [&](const std::string& what) { throw std::runtime_error(what + ": " + Log()); };
  if (!WaitUntil([&] { return std::filesystem::exists(folder / "bus"); }, 10s)) fail("the session bus did not start");
  kwin_ = std::make_unique<Process>(command, env, folder_.LogFile().string());
  // Up once it has started its clients, XWayland's display among their
  // environment, and draws its desktop over the server's screen.
  if (!WaitUntil([&] { return std::filesystem::exists(folder / "environment"); }, 30s)) fail("kwin did not start");
  const auto given = ReadEnvironment(folder / "environment");
  if (!given.count("DISPLAY")) fail("kwin gave its clients no X display");
  xwaylandDisplay_ = given.at("DISPLAY");
  // Left empty when kwin names no authority file, and X11ClientEnvironment then sets no
  // XAUTHORITY.
  if (given.count("XAUTHORITY")) xwaylandAuthority_ = given.at("XAUTHORITY");
  if (root && !AdmitRoot(xwaylandDisplay_)) fail("XWayland would not let the test in");
}

NestedKwin::~NestedKwin() {
  // Kwin goes before the bus it is connected to. The folder, a member, is removed only after this
  // body has run.
  kwin_.reset();
  bus_.reset();
}

std::map<std::string, std::string> NestedKwin::ClientEnvironment() const { return folder_.WaylandClient(kSocket); }

std::map<std::string, std::string> NestedKwin::X11ClientEnvironment() const {
  std::map<std::string, std::string> env{{"DISPLAY", xwaylandDisplay_}, {"GDK_BACKEND", "x11"}};
  if (!xwaylandAuthority_.empty()) env["XAUTHORITY"] = xwaylandAuthority_;
  return env;
}

std::string NestedKwin::RunScript(const std::string& source) {
  // The counter gives each call a file and a script name of its own: the first uses script1.js and
  // marvo-test-1.
  const auto file = folder_.Path() / ("script" + std::to_string(++scripts_) + ".js");
  std::ofstream(file) << source;
  GError* error = nullptr;
  // A private connection by address, since the bus is this kwin's and not the test's own session
  // bus. Every return path after it opens must release it.
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
      busAddress_.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  if (!bus) {
    const std::string message = error->message;
    g_clear_error(&error);
    return "the session bus: " + message;
  }
  const std::string name = "marvo-test-" + std::to_string(scripts_);
  // Loading only registers the script and returns its number; the run call below starts it. Each
  // call gives up after 5 seconds.
  GVariant* loaded = g_dbus_connection_call_sync(bus, "org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting",
                                                 "loadScript", g_variant_new("(ss)", file.c_str(), name.c_str()),
                                                 G_VARIANT_TYPE("(i)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
  std::string failure;
  if (loaded) {
    gint32 id = -1;
    g_variant_get(loaded, "(i)", &id);
    g_variant_unref(loaded);
    // kwin has put a script's object at either of these paths.
    for (const std::string& path : {"/Scripting/Script" + std::to_string(id), "/" + std::to_string(id)}) {
      if (id < 0) break;
      // GLib wants the error empty before each call. For id 3 the paths are /Scripting/Script3,
      // then /3: if the second works, the first one's error is gone, and if both fail, the last
      // error remains to be returned.
      g_clear_error(&error);
      GVariant* run = g_dbus_connection_call_sync(bus, "org.kde.KWin", path.c_str(), "org.kde.kwin.Script", "run",
                                                  nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
      if (run) {
        g_variant_unref(run);
        break;
      }
    }
    if (id < 0) failure = "kwin did not load the script";
  }
  // Covers a failed load as well as a failed run. An empty string tells the caller that both calls
  // were answered without an error.
  if (error) failure = error->message;
  g_clear_error(&error);
  g_object_unref(bus);
  return failure;
}

std::string NestedKwin::Log() const { return folder_.Log(); }

}  // namespace screen
