// The colours the screen tests paint pages and windows with and look for, as
// 0xRRGGBB: each name is one colour in every file. A page of one of them is
// written with the same colour in CSS ("#c03030" for kRed).
#pragma once

#include <cstdint>

namespace screen {

inline constexpr std::uint32_t kRed = 0xC03030;
inline constexpr std::uint32_t kGreen = 0x30A030;
inline constexpr std::uint32_t kBlue = 0x3030A0;
inline constexpr std::uint32_t kOlive = 0xA0A030;
inline constexpr std::uint32_t kPurple = 0xA030A0;
inline constexpr std::uint32_t kBrick = 0xA03030;
inline constexpr std::uint32_t kBrightGreen = 0x00FF00;
inline constexpr std::uint32_t kWhite = 0xFFFFFF;
inline constexpr std::uint32_t kMagenta = 0xFF00FF;
// The desktop a nested compositor is given where nothing else lies behind.
inline constexpr std::uint32_t kDarkGrey = 0x202020;
// The window that writes down the presses it gets (helpers/PressRecorder.c).
inline constexpr std::uint32_t kRecorder = 0x20C040;
// What the reader itself shows: the sample document's background, and its
// own page in place of one it cannot show.
inline constexpr std::uint32_t kSamplePageColour = 0xF4ECD8;
inline constexpr std::uint32_t kReadersOwnPage = 0xECEFF3;

}  // namespace screen
