// Messages that controls handle in WndProc, and the system command words.
#pragma once

#include <cstdint>

struct TMessage {
  unsigned Msg = 0;
  std::intptr_t WParam = 0;
  std::intptr_t LParam = 0;
  std::intptr_t Result = 0;
};

constexpr unsigned WM_CLOSE = 0x0010;
constexpr unsigned WM_SYSCOMMAND = 0x0112;

constexpr std::intptr_t SC_MOVE = 0xF010;
constexpr std::intptr_t SC_MINIMIZE = 0xF020;
constexpr std::intptr_t SC_CLOSE = 0xF060;
constexpr std::intptr_t HTCAPTION = 2;
