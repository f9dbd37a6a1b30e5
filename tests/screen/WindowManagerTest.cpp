// The reader under each of the window managers people use, each on a private
// X server of its own: where it opens, its shape, drags, minimise and close.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <map>

#include "Reader.h"

namespace screen {
namespace {

constexpr int kMinimiseX = 340, kCloseX = 450, kBarY = 20;

// The start-up notices broadcast on the screen, read as a launcher's
// feedback reads them.
class StartupNotices {
 public:
  explicit StartupNotices(const XServer& x) : display_(XOpenDisplay(x.DisplayName().c_str())) {
    begin_ = XInternAtom(display_, "_NET_STARTUP_INFO_BEGIN", False);
    more_ = XInternAtom(display_, "_NET_STARTUP_INFO", False);
    XSelectInput(display_, DefaultRootWindow(display_), PropertyChangeMask);
    XSync(display_, False);
  }
  ~StartupNotices() { XCloseDisplay(display_); }
  StartupNotices(const StartupNotices&) = delete;
  StartupNotices& operator=(const StartupNotices&) = delete;

  // Whether the launcher has been told that the start-up with this
  // identifier is complete.
  bool Completed(const std::string& id) {
    return Received("remove: ID=" + id) || Received("remove: ID=\"" + id + "\"");
  }

 private:
  // Whether a whole message with that text has come.
  bool Received(const std::string& message) {
    while (XPending(display_)) {
      XEvent event{};
      XNextEvent(display_, &event);
      if (event.type != ClientMessage || event.xclient.format != 8) continue;
      if (event.xclient.message_type == begin_) {
        partial_[event.xclient.window].clear();
      } else if (event.xclient.message_type != more_) {
        continue;
      }
      std::string& text = partial_[event.xclient.window];
      for (char c : event.xclient.data.b) {
        if (c == '\0') {
          complete_.push_back(text);
          partial_.erase(event.xclient.window);
          break;
        }
        text += c;
      }
    }
    return std::find(complete_.begin(), complete_.end(), message) != complete_.end();
  }

  Display* display_;
  Atom begin_ = None;
  Atom more_ = None;
  std::map<::Window, std::string> partial_;
  std::vector<std::string> complete_;
};

// The colour of the desktop behind the reader.
constexpr std::uint32_t kBehind = kMagenta;


// Outside the rounded shape the screen shows what lies behind, with no
// shadow of a compositing manager's; inside, the lattice and the page, with
// no frame of the window manager's.
void ExpectShaped(XServer& x, const Window& w) {
  for (auto [px, py] : {std::pair{0, 0}, {526, 0}, {0, 330}, {526, 330}, {527, 100}, {100, 331}, {2, 2}}) {
    const int sx = w.x + px, sy = w.y + py;
    // A compositing manager may show a frame or two of the window before its
    // shape and its view's place have reached it.
    std::uint32_t seen = 0;
    EXPECT_TRUE(WaitUntil([&] { return (seen = x.Pixel(sx, sy)) == kBehind; }, 5s))
        << "at " << px << "," << py << ": " << std::hex << seen;
  }
  EXPECT_TRUE(WaitUntil([&] { return Mismatches(x, w, ExpectedBackground()) == 0; }, 5s))
      << Mismatches(x, w, ExpectedBackground()) << " pixels of the bare surface are not the lattice";
  EXPECT_TRUE(WaitForColourAt(x, w, 20, 44, kSamplePageColour, 10s));
}

// Opens centred, frameless and shaped, presented with its launch time; drags
// with each button move it by the pointer's travel and end on release;
// minimised and restored it keeps its place; Close ends it with status 0.
void BehavesUnder(WindowManager manager) {
  XServer x({.windowManager = manager});
  x.Desktop(kBehind);
  ASSERT_TRUE(WaitUntil([&] { return x.Pixel(x.Width() / 2, x.Height() / 2) == kBehind; }, 10s))
      << "the desktop is not shown";
  StartupNotices notices(x);
  // As a launcher starts it: with a start-up notice stamped with the time of
  // the click that launched it.
  const unsigned long launched = x.ServerTime();
  const std::string startupId = "marvo-screen-" + std::to_string(getpid()) + "_TIME" + std::to_string(launched);
  Installation install;
  auto reader = install.Start(&x, {}, {{"DESKTOP_STARTUP_ID", startupId}});
  auto w = WaitForMainWindow(x, reader->Pid());
  ASSERT_TRUE(w) << install.Stderr() << x.ManagerLog();

  // Presented with the launch time, the notice completed, the focus given.
  EXPECT_EQ(x.UserTime(w->id), launched);
  EXPECT_TRUE(WaitUntil([&] { return notices.Completed(startupId); }, 5s))
      << "the start-up notice was not completed";
  EXPECT_TRUE(WaitUntil([&] { return x.HasInputFocus(w->id); }, 5s)) << "the window did not get the focus";

  // Centred in what the panels leave of the screen, and no frame around it.
  const Window area = x.WorkArea();
  EXPECT_EQ(w->x, area.x + (area.width - 528) / 2);
  EXPECT_EQ(w->y, area.y + (area.height - 332) / 2);
  const Window frame = x.Geometry(x.FrameOf(w->id));
  EXPECT_EQ(frame.width, 528);
  EXPECT_EQ(frame.height, 332);
  EXPECT_EQ(frame.x, w->x);
  EXPECT_EQ(frame.y, w->y);
  ExpectShaped(x, *w);

  // Each drag moves the window by the pointer's travel and ends with the
  // release: a later pointer move leaves it where it is.
  int sign = 1;
  for (unsigned button : {1u, 3u, 2u}) {
    SCOPED_TRACE("button " + std::to_string(button));
    const int dx = 37 * sign, dy = 23 * sign;
    Drag(x, *w, 250, 20, dx, dy, button, false, true);
    const bool moved = WaitUntil([&] { return x.Geometry(w->id).x == w->x + dx && x.Geometry(w->id).y == w->y + dy; }, 5s);
    const Window after = x.Geometry(w->id);
    EXPECT_TRUE(moved) << "moved by " << after.x - w->x << "," << after.y - w->y << " for " << dx << "," << dy;
    for (int step = 1; step <= 4; ++step) x.MovePointer(after.x + 250 + 20 * step, after.y + 20 + 15 * step);
    EXPECT_TRUE(StaysTrue([&] { return x.Geometry(w->id).x == after.x && x.Geometry(w->id).y == after.y; }, 500ms))
        << "the window still follows the pointer after the release";
    w = x.Geometry(w->id);
    sign = -sign;
  }
  ExpectShaped(x, *w);

  // Minimised and brought back, it is where it was.
  x.Click(1, w->x + kMinimiseX, w->y + kBarY);
  ASSERT_TRUE(WaitUntil([&] { return x.IsIconic(w->id); }, 5s)) << "the window was not minimised";
  EXPECT_TRUE(WaitUntil([&] { return x.Pixel(w->x + 20, w->y + 44) != kSamplePageColour; }, 5s))
      << "the minimised window is still on the screen";
  x.Activate(w->id);
  ASSERT_TRUE(WaitUntil([&] { return !x.IsIconic(w->id) && x.Geometry(w->id).viewable; }, 5s))
      << "the window did not come back";
  const Window restored = x.Geometry(w->id);
  EXPECT_EQ(restored.x, w->x);
  EXPECT_EQ(restored.y, w->y);
  ExpectShaped(x, restored);

  x.MovePointer(restored.x + 250, restored.y + 100);
  x.Click(1, restored.x + kCloseX, restored.y + kBarY);
  EXPECT_EQ(reader->Wait(10s), 0);
  // Shown with a time, the window is nothing a window manager complains of.
  EXPECT_EQ(x.ManagerLog().find("timestamp of 0"), std::string::npos) << x.ManagerLog();
}

// One test each, so that each has the whole of a test's time.
TEST(UnderWindowManager, Openbox) { BehavesUnder(WindowManager::Openbox); }
TEST(UnderWindowManager, Mutter) { BehavesUnder(WindowManager::Mutter); }
TEST(UnderWindowManager, Xfwm4) { BehavesUnder(WindowManager::Xfwm4); }
TEST(UnderWindowManager, Xfwm4Compositing) { BehavesUnder(WindowManager::Xfwm4Compositing); }
TEST(UnderWindowManager, Metacity) { BehavesUnder(WindowManager::Metacity); }
TEST(UnderWindowManager, IceWM) { BehavesUnder(WindowManager::IceWM); }
TEST(UnderWindowManager, Fluxbox) { BehavesUnder(WindowManager::Fluxbox); }

}  // namespace
}  // namespace screen
