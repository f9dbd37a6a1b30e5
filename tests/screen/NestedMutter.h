// Mutter, GNOME's compositor, nested in a private X server: it draws into a
// window of its own on the server, whose screen then shows what mutter shows,
// and takes the server's input as its own. Natively it speaks Wayland on a
// socket in a runtime folder of its own; with XWayland it also runs an X
// server for X clients, which it manages as an X11 window manager.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "Harness.h"
#include "NestedFolder.h"

namespace screen {

class NestedMutter {
 public:
  struct Options {
    bool xwayland = false;
    // Side by side, each as high as the server's screen and an equal share
    // of its width, the first the primary one.
    int monitors = 1;
  };
  NestedMutter(XServer& x, Options options);
  ~NestedMutter();
  NestedMutter(const NestedMutter&) = delete;
  NestedMutter& operator=(const NestedMutter&) = delete;

  // What a Wayland client needs to reach it.
  std::map<std::string, std::string> ClientEnvironment() const;
  // What an X client needs to reach its XWayland (with XWayland only).
  std::map<std::string, std::string> X11ClientEnvironment() const;
  std::string Log() const;

 private:
  NestedFolder folder_{"mutter"};
  std::unique_ptr<Process> mutter_;
  std::string xDisplay_;   // ":N" once its XWayland is up
  std::filesystem::path xAuthority_;
};

}  // namespace screen
