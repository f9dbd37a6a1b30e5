#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <utility>
#include <string>

#include "Text.h"
#include "ViewCommands.h"

namespace {

TEST(ViewCommands, KeysDoWhatTheyDoInEveryBrowser) {
  using C = ViewCommand;
  const struct {
    unsigned short key;
    TShiftState shift;
    bool inField;
    std::optional<ViewCommand> command;
  } cases[] = {
      {VK_F_KEY, ssCtrl, false, C::OpenFind},
      {VK_F_KEY, ssCtrl, true, C::OpenFind},
      {VK_F_KEY, 0, false, std::nullopt},           // typing an f
      {VK_F_KEY, ssCtrl | ssAlt, false, std::nullopt},
      {VK_F3, 0, false, C::FindNext},
      {VK_F3, ssShift, true, C::FindPrevious},
      {VK_G_KEY, ssCtrl, false, C::FindNext},
      {VK_G_KEY, ssCtrl | ssShift, true, C::FindPrevious},
      {VK_RETURN, 0, true, C::FindNext},
      {VK_RETURN, ssShift, true, C::FindPrevious},
      {VK_RETURN, 0, false, std::nullopt},          // a link's or a form's own
      {VK_ESCAPE, 0, true, C::CloseFind},
      {VK_ESCAPE, 0, false, std::nullopt},          // the page's own
      {VK_OEM_PLUS, ssCtrl, false, C::ZoomIn},      // Ctrl+=
      {VK_OEM_PLUS, ssCtrl | ssShift, false, C::ZoomIn},  // Ctrl++
      {VK_ADD, ssCtrl, false, C::ZoomIn},
      {VK_OEM_PLUS, 0, false, std::nullopt},
      {VK_OEM_MINUS, ssCtrl, true, C::ZoomOut},
      {VK_SUBTRACT, ssCtrl, false, C::ZoomOut},
      {VK_0, ssCtrl, false, C::ZoomReset},
      {VK_NUMPAD0, ssCtrl, false, C::ZoomReset},
      {VK_0, 0, true, std::nullopt},
      {VK_F5, 0, false, C::Reload},
      {VK_F5, ssShift, false, C::Reload},
      {VK_F5, ssCtrl, false, C::Reload},
      {VK_R_KEY, ssCtrl, false, C::Reload},
      {VK_R_KEY, ssCtrl | ssShift, false, C::Reload},
      {VK_R_KEY, 0, true, std::nullopt},
      {VK_F5, ssAlt, false, std::nullopt},
      // Alt+Left stays the window's.
      {VK_LEFT, ssAlt, false, std::nullopt},
      // A held mouse button does not change what a key is.
      {VK_F3, ssLeft, false, C::FindNext},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ViewCommandOfKey(c.key, c.shift, c.inField), c.command)
        << "key " << c.key << " shift " << c.shift << (c.inField ? " in the find field" : "");
  }
}

// A key with its modifiers means one thing: the view's keys, the find
// field's and the window's own navigation keys never claim the same one.
TEST(ViewCommands, NoKeyIsBoundTwice) {
  std::set<std::pair<unsigned short, TShiftState>> seen;
  const auto claim = [&](const auto& bindings, const char* table) {
    for (const auto& binding : bindings) {
      EXPECT_TRUE(seen.emplace(binding.key, binding.modifiers).second)
          << "key " << binding.key << " shift " << binding.modifiers << " again in " << table;
    }
  };
  claim(kAppCommandKeys, "the window's keys");
  claim(kViewKeys, "the view's keys");
  claim(kFindFieldKeys, "the find field's keys");
}

TEST(ViewCommands, ZoomStepsRunFromHalfToThreeTimesAndHoldAtTheEnds) {
  int level = kZoomNormal;
  std::string in, out;
  for (int i = 0; i < 8; ++i) in += std::to_string(level = NextZoom(level, 1)) + " ";
  EXPECT_EQ(in, "110 125 150 175 200 250 300 300 ");
  level = kZoomNormal;
  for (int i = 0; i < 7; ++i) out += std::to_string(level = NextZoom(level, -1)) + " ";
  EXPECT_EQ(out, "90 80 75 67 50 50 50 ");
  // From between two steps, the nearest one that way.
  EXPECT_EQ(NextZoom(115, 1), 125);
  EXPECT_EQ(NextZoom(115, -1), 110);
}

TEST(ViewCommands, AWheelZoomsANotchAStepAndATouchpadOnceItsScrollMakesOne) {
  WheelZoom wheel;
  EXPECT_EQ(wheel.Steps(-1.0), 1);   // a notch away from the user: in
  EXPECT_EQ(wheel.Steps(1.0), -1);
  EXPECT_EQ(wheel.Steps(-3.0), 3);
  EXPECT_EQ(wheel.Steps(-0.4), 0);
  EXPECT_EQ(wheel.Steps(-0.4), 0);
  EXPECT_EQ(wheel.Steps(-0.4), 1);  // 1.2 in all
  EXPECT_EQ(wheel.Steps(0.5), 0);   // the other way: what was left goes
  EXPECT_EQ(wheel.Steps(0.5), -1);
}

TEST(ViewCommands, TheFindFieldSaysWhichMatchOfHowManyAndWrapsBothWays) {
  FindPlace place;
  EXPECT_EQ(FindPlaceText(place, false), "");
  place.Found(3, false, 0);
  std::string said;
  for (int step : {+1, +1, +1, -1, -1, -1}) {
    said += AnsiToUtf8(FindPlaceText(place, true)) + "; ";
    place.Found(3, false, step);
  }
  EXPECT_EQ(said, "1 из 3; 2 из 3; 3 из 3; 1 из 3; 3 из 3; 2 из 3; ");
  place.Restart();
  place.Found(1000, true, 0);
  EXPECT_EQ(AnsiToUtf8(FindPlaceText(place, true)), "1 из 1000+");
  place.NotFound();
  EXPECT_EQ(AnsiToUtf8(FindPlaceText(place, true)), "Не найдено");
  // A step back as the first step of a search stands on the last match.
  place.Restart();
  place.Found(5, false, -1);
  EXPECT_EQ(place.Current(), 5u);
  EXPECT_EQ(AnsiToUtf8(ZoomText(125)), "Масштаб 125 %");
}

}  // namespace
