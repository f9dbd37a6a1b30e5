// Pages that try to keep the user by what they do to their history: each
// one, opened from the document by a click, is left for the document again
// by Back, whether clicked or pressed as Alt+Left, within a few seconds.
#include <gtest/gtest.h>

#include <iostream>

#include "Reader.h"

namespace screen {
namespace {

constexpr std::uint32_t kBefore = 0xC03030;  // the document, the page before the trap
constexpr std::uint32_t kTrap = 0x3030A0;
constexpr int kBackX = 60, kBarY = 20;
// However many Backs it takes, a person gives up after about a dozen.
constexpr int kBacks = 12;
constexpr auto kToLeave = 5s;

struct Trap {
  const char* name;
  const char* script;
};

// Each page is its colour and a script; the script starts once the page has
// shown, as a trap would once the user is in.
const Trap kTraps[] = {
    {"a popstate handler that pushes again",
     "history.pushState(null, '', '#trap');"
     "addEventListener('popstate', () => history.pushState(null, '', '#again'));"},
    {"a hash re-added on every step",
     "location.hash = '#trap';"
     "addEventListener('hashchange', () => { if (location.hash != '#trap') location.hash = '#trap'; });"},
    {"document.open and write every few milliseconds",
     "setInterval(() => { document.open();"
     "  document.write(\"<body style='margin:0;background:#3030a0'></body>\"); document.close(); }, 5);"},
    // As many as the engine takes of a million, the first ones pushed out of
    // the history by the last; the page is done by the time the user steps.
    // (A page whose script never ends is a trap of another kind.)
    {"a million entries pushed",
     "for (let i = 0; i < 1000000; ++i) { try { history.pushState(null, '', '#' + i); } catch (e) { break; } }"},
};

struct Way {
  const char* name;
  void (*back)(XServer& x, const Window& w);
};

const Way kWays[] = {
    {"Back", [](XServer& x, const Window& w) { x.Click(1, w.x + kBackX, w.y + kBarY); }},
    {"Alt+Left",
     [](XServer& x, const Window&) {
       x.Key("Alt_L", true);
       x.KeyTap("Left");
       x.Key("Alt_L", false);
     }},
};

class HistoryTraps : public ::testing::TestWithParam<std::tuple<int, int>> {};

TEST_P(HistoryTraps, BackLeavesForThePageBefore) {
  const Trap& trap = kTraps[std::get<0>(GetParam())];
  const Way& way = kWays[std::get<1>(GetParam())];
  SCOPED_TRACE(std::string(trap.name) + ", left by " + way.name);
  XServer x({.windowManager = true});
  Installation install(std::map<std::string, std::string>{
      {"marvo.htm", LinkPage("#c03030", "trap.htm")},
      {"trap.htm", ColouredPage("#3030a0", std::string("<script>addEventListener('load', () => setTimeout(() => {") +
                                                trap.script + "}, 100));</script>")}});
  auto reader = install.Start(&x);
  const auto w = WaitForMainWindow(x, reader->Pid());
  ASSERT_TRUE(w) << install.Stderr();
  ASSERT_TRUE(WaitForColourAt(x, *w, 20, 44, kBefore)) << install.Stderr();
  x.Click(1, w->x + 200, w->y + 150);
  ASSERT_TRUE(WaitForColourAt(x, *w, 20, 44, kTrap, 10s)) << "the trap is not shown";
  // The trap has set itself once the user would reach for Back.
  HumanPause(1s);

  const auto start = Clock::now();
  int backs = 0;
  bool left = false;
  while (!left && backs < kBacks && Clock::now() - start < kToLeave) {
    way.back(x, *w);
    ++backs;
    left = WaitUntil([&] { return x.Pixel(w->x + 20, w->y + 44) == kBefore; }, 400ms);
  }
  if (!left) {
    const auto rest = std::chrono::duration_cast<std::chrono::milliseconds>(kToLeave - (Clock::now() - start));
    left = WaitUntil([&] { return x.Pixel(w->x + 20, w->y + 44) == kBefore; }, rest);
  }
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
  std::cout << "[ trap    ] " << trap.name << ", " << way.name << ": " << (left ? "left" : "not left") << " after "
            << backs << " of " << kBacks << ", " << took.count() << " ms" << std::endl;
  EXPECT_TRUE(left) << backs << " times " << way.name << " in " << took.count()
                    << " ms do not leave the trap: the view shows " << std::hex << x.Pixel(w->x + 20, w->y + 44);
  if (left) {
    EXPECT_TRUE(StaysTrue([&] { return x.Pixel(w->x + 20, w->y + 44) == kBefore; }, 500ms))
        << "the trap comes back after it was left";
  }

  x.RequestClose(w->id);
  const auto status = reader->Wait(15s);
  EXPECT_EQ(status, std::optional<int>(0)) << install.Stderr();
  if (!status) reader->Kill();
}

std::string CaseName(const ::testing::TestParamInfo<std::tuple<int, int>>& info) {
  static const char* traps[] = {"PopstatePushesAgain", "HashReAdded", "DocumentOpenLoop", "MillionEntries"};
  static const char* ways[] = {"Back", "AltLeft"};
  return std::string(traps[std::get<0>(info.param)]) + "_" + ways[std::get<1>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Pages, HistoryTraps,
                         ::testing::Combine(::testing::Range(0, static_cast<int>(std::size(kTraps))),
                                            ::testing::Range(0, static_cast<int>(std::size(kWays)))),
                         CaseName);

}  // namespace
}  // namespace screen
