// KDE's compositor, kwin, nested in a private X server: it draws into a window
// there (its X11 backend, with its software renderer) and takes the server's
// input as its seat's. It starts an XWayland server of its own as well, on
// which it is the X11 window manager. Everything it keeps lies in a folder of
// its own: home, configuration, caches, its runtime folder and sockets, and
// the session bus it and its clients speak on.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "Harness.h"
#include "NestedFolder.h"

namespace screen {

class NestedKwin {
 public:
  // Windows are placed in the centre of the screen and never raised by a
  // click; a window whose application id is belowAppId is kept below every
  // other and without a frame.
  NestedKwin(XServer& x, const std::string& belowAppId);
  ~NestedKwin();
  NestedKwin(const NestedKwin&) = delete;
  NestedKwin& operator=(const NestedKwin&) = delete;

  // What a Wayland client needs to reach it, and the session bus.
  std::map<std::string, std::string> ClientEnvironment() const;
  // What an X11 client needs to reach its XWayland server.
  std::map<std::string, std::string> X11ClientEnvironment() const;
  // Runs a script of kwin's scripting interface once; what went wrong,
  // empty when nothing did.
  std::string RunScript(const std::string& source);
  std::string Log() const;

 private:
  NestedFolder folder_{"kwin"};
  std::string busAddress_;
  std::string xwaylandDisplay_;
  std::string xwaylandAuthority_;
  std::unique_ptr<Process> bus_;
  std::unique_ptr<Process> kwin_;
  int scripts_ = 0;
};

}  // namespace screen
