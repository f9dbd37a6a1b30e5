#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "Reader.h"

namespace screen {
namespace {

TEST(Startup, WindowIsCentredUndecoratedTitledAndShowsThePage) {
  ReaderOnScreen started({.windowManager = true});
  auto& [x, install, reader, w] = started;
  ASSERT_TRUE(w) << install.Stderr();
  EXPECT_EQ(w->x, (1024 - 528) / 2);
  EXPECT_EQ(w->y, (768 - 332) / 2);
  // Under a window manager the frame adds nothing around the client.
  const Window frame = x.Geometry(x.FrameOf(w->id));
  EXPECT_EQ(frame.width, 528);
  EXPECT_EQ(frame.height, 332);
  EXPECT_EQ(x.Title(w->id), kTitle);
  const auto icons = x.IconSizes(w->id);
  EXPECT_NE(std::find(icons.begin(), icons.end(), std::make_pair(32, 32)), icons.end());
  EXPECT_NE(std::find(icons.begin(), icons.end(), std::make_pair(16, 16)), icons.end());

  // The page fills the view at (16, 40), 497 x 273, and nothing outside it.
  ASSERT_TRUE(WaitForColourAt(x, *w, 16, 40, kSamplePageColour));
  EXPECT_EQ(x.Pixel(w->x + 512, w->y + 312), kSamplePageColour);
  EXPECT_NE(x.Pixel(w->x + 15, w->y + 100), kSamplePageColour);
  EXPECT_NE(x.Pixel(w->x + 513, w->y + 100), kSamplePageColour);
  EXPECT_NE(x.Pixel(w->x + 100, w->y + 39), kSamplePageColour);
  EXPECT_NE(x.Pixel(w->x + 100, w->y + 313), kSamplePageColour);
  EXPECT_TRUE(reader->Running());
}

TEST(Startup, CentredOnSmallScreensAndTopLeftOnScreensSmallerThanTheWindow) {
  struct Case {
    int width, height, x, y;
  };
  for (const Case c : {Case{800, 600, 136, 134}, Case{500, 300, 0, 0}}) {
    ReaderOnScreen started({.width = c.width, .height = c.height});
    auto& [x, install, reader, w] = started;
    ASSERT_TRUE(w) << install.Stderr();
    EXPECT_EQ(w->x, c.x) << c.width << "x" << c.height;
    EXPECT_EQ(w->y, c.y) << c.width << "x" << c.height;
  }
}

// Every text of the program is Russian: the window font is measured for it,
// so that a locale whose language another font serves (a CJK one) gets the
// same window as any other.
TEST(Startup, TheSameWindowInEveryLocale) {
  PrivateLocales locales;
  for (const char* locale : {"ja_JP.UTF-8", "zh_CN.UTF-8", "zh_TW.UTF-8", "ru_RU.UTF-8", "C"}) {
    SCOPED_TRACE(locale);
    std::map<std::string, std::optional<std::string>> env{{"LANG", locale}, {"LC_ALL", std::nullopt},
                                                          {"LANGUAGE", std::nullopt}};
    if (std::string(locale) != "C") {
      ASSERT_TRUE(locales.Make(locale)) << "the locale cannot be made here (localedef and the locales package)";
      env["LOCPATH"] = locales.Folder().string();
    }
    XServer x;
    Installation install;
    Installation::StartOptions options;
    options.env = env;
    auto reader = install.Start(&x, options);
    // Whatever window shows first, of whatever size.
    std::optional<Window> w;
    WaitUntil([&] {
      w = x.MappedWindowOf(reader->Pid(), [&](const Window& any) { return !x.IsDialog(any.id); });
      return w.has_value();
    }, 30s);
    ASSERT_TRUE(w) << install.Stderr();
    EXPECT_EQ(w->width, 528);
    EXPECT_EQ(w->height, 332);
    EXPECT_EQ(install.Stderr().find("locale"), std::string::npos) << install.Stderr();
    x.RequestClose(w->id);
    EXPECT_EQ(reader->Wait(15s), std::optional<int>(0)) << install.Stderr();
  }
}

TEST(Startup, CloseRequestEndsTheProgramWithStatusZeroAndNothingIsWritten) {
  for (bool manager : {false, true}) {
    ReaderOnScreen started({.windowManager = manager});
    auto& [x, install, reader, w] = started;
    ASSERT_TRUE(w) << install.Stderr();
    ASSERT_TRUE(WaitForColourAt(x, *w, 20, 44, kSamplePageColour));
    EXPECT_EQ(started.Close(10s), 0) << "with window manager: " << manager;
    EXPECT_TRUE(DirectoryIsEmpty(install.Home())) << "the program wrote under its home";
  }
}

TEST(Startup, MissingDocumentBringsUpTheMessageBeforeTheWindow) {
  XServer x({.windowManager = true});
  Installation install(std::map<std::string, std::string>{});  // no Data/ at all
  auto reader = install.Start(&x);
  const auto dialog = WaitForDialog(x, reader->Pid());
  ASSERT_TRUE(dialog) << install.Stderr();
  EXPECT_EQ(x.Title(dialog->id), kTitle);
  // Centred on the screen, frame and all, once the window manager has framed
  // it: the box is put right as soon as its frame is known.
  Window frame;
  const bool centred = WaitUntil([&] {
    frame = x.Geometry(x.FrameOf(dialog->id));
    return std::abs(frame.x + frame.width / 2 - 512) <= 2 && std::abs(frame.y + frame.height / 2 - 384) <= 2;
  }, 5s);
  EXPECT_TRUE(centred) << "the box's frame is centred at " << frame.x + frame.width / 2 << ","
                       << frame.y + frame.height / 2;
  EXPECT_FALSE(x.MappedWindowOf(reader->Pid(), [](const Window& w) { return w.width == 528 && w.height == 332; }));

  // Enter answers the one button; then the window opens all the same.
  ASSERT_TRUE(WaitUntil([&] { return x.Geometry(dialog->id).viewable && x.HasInputFocus(dialog->id); }, 10s))
      << "the message does not have the keyboard";
  x.KeyTap("Return");
  const auto w = WaitForMainWindow(x, reader->Pid());
  ASSERT_TRUE(w);
  EXPECT_FALSE(x.MappedWindowOf(reader->Pid(), [&](const Window& v) { return x.IsDialog(v.id); }));
  EXPECT_TRUE(reader->Running());
}

TEST(Startup, WithoutADisplayItSaysSoInOneLineAndExitsWithOne) {
  Installation install;
  auto reader = install.Start(nullptr);
  EXPECT_EQ(reader->Wait(10s), 1);
  const std::string err = install.Stderr();
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_NE(err.find("display"), std::string::npos) << err;
}

}  // namespace
}  // namespace screen
