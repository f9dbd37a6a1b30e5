// Sway nested in a test's X server.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "NestedFolder.h"
#include "Process.h"
#include "XServer.h"

namespace screen {

// Sway, the tiling Wayland compositor of wlroots, nested the same way (its
// X11 backend, drawn without a GPU), with a desktop of one colour, no bar and
// the borders and title bars it gives windows by default. Sway will not run
// as root: where the tests are root it runs as nobody, in folders of its
// own that nobody owns.
class NestedSway {
 public:
  // xwayland: with an X server of its own for X clients.
  explicit NestedSway(XServer& x, std::uint32_t background = 0x000000, bool xwayland = false);
  ~NestedSway();
  NestedSway(const NestedSway&) = delete;
  NestedSway& operator=(const NestedSway&) = delete;

  std::map<std::string, std::string> ClientEnvironment() const;
  // What an X client needs to reach its XWayland, when it has one.
  std::map<std::string, std::string> X11ClientEnvironment() const;
  std::string Log() const;

 private:
  NestedFolder folder_{"sway"};
  std::string socket_;
  std::string xDisplay_;
  std::unique_ptr<Process> sway_;
};

}  // namespace screen
