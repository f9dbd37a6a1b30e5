// The start-up notice a launcher hands to the program it starts
// (DESKTOP_STARTUP_ID): its identifier carries, after "_TIME", the time of
// the user's action that launched it, which the window is shown with so that
// the window manager knows it was asked for.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// The launch time in the identifier, if it carries a usable one: decimal
// digits to the end, within 32 bits and not 0 (which means "now" and tells
// the window manager nothing).
inline std::optional<std::uint32_t> StartupTimestamp(std::string_view startupId) {
  const auto at = startupId.rfind("_TIME");
  if (at == std::string_view::npos) return std::nullopt;
  const std::string_view digits = startupId.substr(at + 5);
  if (digits.empty() || digits.size() > 10) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (value == 0 || value > UINT32_MAX) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}
