// Weston nested in a test's X server.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "NestedFolder.h"
#include "Process.h"
#include "XServer.h"

namespace screen {

// Weston, the Wayland compositor, drawing into a window on the X server (its
// X11 backend), which then shows what the compositor shows and takes the
// server's input as the compositor's. It has a runtime folder of its own,
// where its socket lies, and a desktop of one colour without a panel.
class NestedWeston {
 public:
  explicit NestedWeston(XServer& x, std::uint32_t background = 0x000000);
  ~NestedWeston();
  NestedWeston(const NestedWeston&) = delete;
  NestedWeston& operator=(const NestedWeston&) = delete;

  // What a client needs to reach it: its runtime folder and socket's name.
  std::map<std::string, std::string> ClientEnvironment() const;
  std::string Log() const;

 private:
  NestedFolder folder_{"weston"};
  std::unique_ptr<Process> weston_;
};

}  // namespace screen
