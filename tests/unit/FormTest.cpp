/*
 * Runs the main window and bare forms against a fake backend, then reads back what that backend
 * recorded: window bounds, message boxes, timers and a journal of calls. Creating the main window
 * also tries to load its document and fills the global BackgroundBitmap, so several tests set the
 * backend's monitor or failure flag before CreateForm. Code for the middle of the message loop
 * goes into duringLoop ahead of Run. The centring arithmetic and the address check are tested as
 * plain functions. The last tests throw from handlers and follow each failure to its error box.
 */
#include <fcntl.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "../../main_window/TForm1.h"
#include "Exceptions.h"
#include "TApplication.h"
#include "Text.h"
#include "../../resources/Texts.h"
#include "FakeBackend.h"
#include "TempFolder.h"

namespace {

// Compared byte for byte, so the carriage return and the three spaces after it are part of what is
// expected.
const std::string kMessageUtf8 = "Не могу загрузить\r   marvo.htm !";

// A new fixture object is made for each test, so no messages or journal entries carry over from
// the one before.
class MainWindow : public ::testing::Test {
 protected:
  // BackgroundBitmap is a global that CreateForm fills. A test that closed the window finds it
  // null here already, and deleting null does nothing; the other tests would leak it. Form1 is
  // only cleared, not deleted. The env member is destroyed after this has run.
  void TearDown() override {
    delete BackgroundBitmap;
    BackgroundBitmap = nullptr;
    Form1 = nullptr;
  }
  FakeEnvironment env;
};

TEST_F(MainWindow, StoredLayoutGivesTheWindowAndItsChildrenInStoredOrder) {
  Application->CreateForm(Form1);
  EXPECT_EQ(Form1->Caption(), kApplicationTitle);
  EXPECT_EQ(Form1->Width(), 528);
  EXPECT_EQ(Form1->Height(), 332);
  EXPECT_EQ(Form1->Color(), RGBColor(103, 103, 103));
  EXPECT_EQ(Form1->BorderStyle(), TFormBorderStyle::bsNone);
  EXPECT_EQ(Form1->Position(), TPosition::poScreenCenter);
  EXPECT_EQ(Application->MainForm(), Form1);

  // The vectors hold pointers, so equality demands the same control objects in the same order, not
  // just equal captions or places.
  const std::vector<TControl*> expectedOrder = {Form1->SpeedButton1, Form1->SpeedButton2, Form1->SpeedButton3,
                                                Form1->SpeedButton4, Form1->WebBrowser1};
  EXPECT_EQ(Form1->Controls(), expectedOrder);
  // Bounds takes left, top, width and height. Neighbouring buttons share one pixel column: the
  // first ends at 24 + 89 = 113 while the second starts at 112, and the third ends at 401 while
  // the fourth starts at 400.
  EXPECT_EQ(Form1->SpeedButton1->BoundsRect(), Bounds(24, 9, 89, 23));
  EXPECT_EQ(Form1->SpeedButton2->BoundsRect(), Bounds(112, 9, 97, 23));
  EXPECT_EQ(Form1->SpeedButton3->BoundsRect(), Bounds(288, 9, 113, 23));
  EXPECT_EQ(Form1->SpeedButton4->BoundsRect(), Bounds(400, 9, 105, 23));
  EXPECT_EQ(Form1->WebBrowser1->BoundsRect(), Bounds(16, 40, 497, 273));
  // The engine's view must be given the same rectangle as the control that stands for it.
  EXPECT_EQ(env.backend.browser->bounds, Bounds(16, 40, 497, 273));

  EXPECT_EQ(AnsiToUtf8(Form1->SpeedButton1->Caption()), "Назад");
  EXPECT_EQ(AnsiToUtf8(Form1->SpeedButton2->Caption()), "Вперёд");
  // Captions are kept in Windows-1251, one byte a letter: six bytes here, where UTF-8 takes
  // twelve. The \xB8 is ё, which lies outside the run of the other letters.
  EXPECT_EQ(Form1->SpeedButton2->Caption(), "\xC2\xEF\xE5\xF0\xB8\xE4");
  EXPECT_EQ(AnsiToUtf8(Form1->SpeedButton3->Caption()), "Свернуть");
  EXPECT_EQ(AnsiToUtf8(Form1->SpeedButton4->Caption()), "Закрыть");
  for (TSpeedButton* button : {Form1->SpeedButton1, Form1->SpeedButton2, Form1->SpeedButton3, Form1->SpeedButton4}) {
    EXPECT_TRUE(button->Flat());
    EXPECT_EQ(button->Font.Color, clWhite);
    EXPECT_EQ(button->Font.Height, -13);
    EXPECT_EQ(button->Font.Style, fsBold | fsUnderline);
    EXPECT_TRUE(button->OnClick);
  }

  const auto& data = Form1->WebBrowser1->ControlData();
  // An ASSERT, because the checks below index as far as byte 76 and must not run on shorter data.
  ASSERT_EQ(data.size(), 156u);
  EXPECT_EQ(data[0], 76);
  EXPECT_EQ(data[76], 76);  // the link header's own size
  EXPECT_EQ(env.backend.window->caption, "Сведения о Marvo");
}

TEST_F(MainWindow, MissingDocumentShowsTheMessageOnceBeforeTheWindowOpens) {
  // The test program has no Data/marvo.htm beside it.
  Application->CreateForm(Form1);
  ASSERT_EQ(env.backend.messages.size(), 1u);
  EXPECT_EQ(env.backend.messages[0].text, kMessageUtf8);
  EXPECT_EQ(env.backend.messages[0].caption, "");  // no title set in this test
  EXPECT_EQ(env.backend.messages[0].icon, MessageIcon::Plain);
  // IndexOf gives -1 for an entry that is not in the journal, so no load was even asked for.
  EXPECT_EQ(env.backend.journal.IndexOf("load"), -1);

  // The message came up during CreateForm, ahead of the loop. Running the loop must show the
  // window after it and must not bring the message up again.
  Application->Run();
  const int message = env.backend.journal.IndexOf("message");
  const int show = env.backend.journal.IndexOf("show");
  ASSERT_GE(show, 0);
  EXPECT_LT(message, show);
  EXPECT_EQ(env.backend.messages.size(), 1u);
}

TEST_F(MainWindow, MessageCaptionIsTheApplicationTitle) {
  Application->SetTitle(kApplicationTitle);
  EXPECT_EQ(env.backend.applicationName, "Сведения о Marvo");
  // Has to be set before CreateForm, which is where the engine is first used. A failing engine
  // gives the same text as a missing document.
  env.backend.browserSetupFails = true;
  Application->CreateForm(Form1);
  ASSERT_EQ(env.backend.messages.size(), 1u);
  EXPECT_EQ(env.backend.messages[0].caption, "Сведения о Marvo");
  EXPECT_EQ(env.backend.messages[0].text, kMessageUtf8);
}

TEST_F(MainWindow, CloseRequestRunsFormCloseAndEndsTheLoop) {
  Application->CreateForm(Form1);
  ASSERT_NE(BackgroundBitmap, nullptr);
  bool closed = false;
  env.backend.duringLoop = [&] {
    // The form's own handler is copied out before it is replaced; calling Form1->OnClose from
    // inside the wrapper would call the wrapper again. The wrapper holds the copy by reference,
    // which works because the close request below runs while this lambda is still active.
    TCloseEvent original = Form1->OnClose;
    Form1->OnClose = [&](TObject* sender, TCloseAction& action) {
      // The handler receives caHide as the default action and may change it.
      EXPECT_EQ(action, TCloseAction::caHide);
      original(sender, action);
      closed = true;
    };
    Form1->NativeCloseRequest();
  };
  Application->Run();
  EXPECT_TRUE(closed);
  // Freed by the form's original close handler, so this also shows that the wrapper passed the
  // call on.
  EXPECT_EQ(BackgroundBitmap, nullptr);
  EXPECT_TRUE(Application->Terminated());
  EXPECT_TRUE(env.backend.journal.Contains("quit"));
  EXPECT_TRUE(Application->Components().empty());  // the window is destroyed
}

// The button must end as a native close request does: bitmap freed and loop told to quit.
TEST_F(MainWindow, CloseButtonTakesTheOrdinaryClosePath) {
  Application->CreateForm(Form1);
  env.backend.duringLoop = [&] { Form1->SpeedButton4->Click(); };
  Application->Run();
  EXPECT_EQ(BackgroundBitmap, nullptr);
  EXPECT_TRUE(env.backend.journal.Contains("quit"));
}

TEST_F(MainWindow, CloseActionNoneKeepsTheWindow) {
  Application->CreateForm(Form1);
  // This replaces the form's own handler, so the bitmap is not freed by the close and is left to
  // TearDown.
  Form1->OnClose = [](TObject*, TCloseAction& action) { action = TCloseAction::caNone; };
  Form1->Close();
  EXPECT_FALSE(Application->Terminated());
}

TEST(Centring, IntegerDivisionOnThePrimaryMonitorNeverNegative) {
  struct Case {
    TRect screen;
    TPoint expected;
  };
  // Each axis is worked out alone: (1024 - 528) / 2 = 248 and (768 - 332) / 2 = 218. Where the
  // screen is smaller than the window the offset is 0, so 400 by 900 gives x = 0 but y = 284. A
  // monitor away from the origin adds its own corner, as in 1920 + 376.
  const Case cases[] = {
      {Bounds(0, 0, 1024, 768), {248, 218}},
      {Bounds(0, 0, 1025, 769), {248, 218}},  // (1025 - 528) / 2 = 248.5 -> 248
      {Bounds(0, 0, 529, 333), {0, 0}},
      {Bounds(0, 0, 400, 300), {0, 0}},  // smaller than the window
      {Bounds(0, 0, 400, 900), {0, 284}},
      {Bounds(1920, 0, 1280, 1024), {1920 + 376, 346}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CenteredPosition(c.screen, 528, 332), c.expected);
  }
}

TEST(Centring, APlaceKeepsItsOffsetFromTheCentreOnAnotherMonitor) {
  struct Case {
    TPoint at;
    TRect from, to;
    TPoint expected;
  };
  const TRect left = Bounds(0, 0, 1280, 1024), right = Bounds(1280, 0, 1920, 1080);
  // The offset is measured from the centred place on each monitor, (376, 346) on the left one and
  // (1280 + 696, 374) on the right. The second case is 10 right of and 10 above the centre, and
  // stays so. On a 400 by 300 screen the centred place is (0, 0), so a window there counts as
  // centred.
  const Case cases[] = {
      {{376, 346}, left, right, {1280 + 696, 374}},         // centred stays centred
      {{386, 336}, left, right, {1280 + 706, 364}},         // off the centre by as much
      {{1280 + 696, 374}, right, left, {376, 346}},         // and back
      {{0, 0}, Bounds(0, 0, 400, 300), left, {376, 346}},   // centred where it could not be
      {{376, 346}, left, left, {376, 346}},                 // the same monitor
  };
  for (const Case& c : cases) EXPECT_EQ(SamePlaceIn(c.at, c.from, c.to, 528, 332), c.expected);
}

TEST_F(MainWindow, ShownCentredOnceAndNotMovedBackLater) {
  env.backend.monitor = Bounds(0, 0, 800, 600);
  Application->CreateForm(Form1);
  Form1->Show();
  // (800 - 528) / 2 = 136 and (600 - 332) / 2 = 134.
  EXPECT_EQ(env.backend.window->bounds, Bounds(136, 134, 528, 332));
  // Once shown, the position belongs to the user: hiding and showing again must not centre the
  // window a second time.
  Form1->SetBounds(10, 20, 528, 332);
  Form1->Hide();
  Form1->Show();
  EXPECT_EQ(Form1->Left(), 10);
  EXPECT_EQ(Form1->Top(), 20);
}

TEST_F(MainWindow, OpensOnTheMonitorItWasMadeForThoughThePointerHasMovedOnSince) {
  env.backend.monitor = Bounds(1280, 0, 1280, 1024);
  Application->CreateForm(Form1);
  // The monitor is taken when the form is created, so this change before Show must have no effect.
  env.backend.monitor = Bounds(0, 0, 800, 600);
  Form1->Show();
  EXPECT_EQ(env.backend.window->bounds, Bounds(1280 + 376, 346, 528, 332));
}

// Holds no FakeEnvironment, since the address check needs none; tests that make a form declare
// their own.
class Navigation : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = temp_.Path();
  }
  // The path has to be absolute, as GLib makes no URI from a relative one. GLib allocates the
  // result, so it is copied and then released with g_free.
  std::string Uri(const std::filesystem::path& p) const {
    char* uri = g_filename_to_uri(p.c_str(), nullptr, nullptr);
    std::string out = uri;
    g_free(uri);
    return out;
  }
  TempFolder temp_;
  std::filesystem::path dir_;
};

TEST_F(Navigation, OnlyReadableRegularFilesWithUtf8NamesAreLoaded) {
  std::ofstream(dir_ / "page.htm") << "<p>hi</p>";
  std::filesystem::create_directory(dir_ / "folder.htm");
  // Nobody writes to this fifo, so simply opening it for reading would hang the test.
  ASSERT_EQ(mkfifo((dir_ / "fifo.htm").c_str(), 0600), 0);
  // The byte FF never occurs in UTF-8. The file itself is ordinary and readable, so only its name
  // can be the reason to refuse it.
  std::ofstream(dir_ / "bad\xFF.htm") << "x";
  std::filesystem::create_symlink(dir_ / "nowhere.htm", dir_ / "dangling.htm");

  // An empty string means the address may be loaded; anything else is the problem found.
  EXPECT_EQ(AddressProblem(Uri(dir_ / "page.htm")), "");
  EXPECT_NE(AddressProblem(Uri(dir_ / "missing.htm")), "");
  EXPECT_NE(AddressProblem(Uri(dir_ / "folder.htm")), "");
  EXPECT_NE(AddressProblem(Uri(dir_ / "fifo.htm")), "");  // and does not block
  EXPECT_NE(AddressProblem(Uri(dir_ / "bad\xFF.htm")), "");
  EXPECT_NE(AddressProblem(Uri(dir_ / "dangling.htm")), "");
  EXPECT_NE(AddressProblem("file:///tmp/a b"), "");
  EXPECT_NE(AddressProblem("not an address"), "");
  EXPECT_EQ(AddressProblem("https://example.org/"), "");
}

TEST_F(Navigation, BrowserRaisesOleExceptionsAndLoadsGoodAddresses) {
  // Declared before the form and the browser, so that it is destroyed after both.
  FakeEnvironment env;
  std::ofstream(dir_ / "page.htm") << "<p>hi</p>";
  TForm form(Application);
  TWebBrowser browser(&form);
  browser.SetParent(&form);
  const std::string good = Uri(dir_ / "page.htm");
  browser.Navigate(Utf8ToWide(good));
  EXPECT_TRUE(env.backend.journal.Contains("load " + good));
  EXPECT_THROW(browser.Navigate(Utf8ToWide(Uri(dir_ / "missing.htm"))), EOleException);
  // A lone low surrogate has no UTF-8 form, so the address cannot even be converted.
  EXPECT_THROW(browser.Navigate(std::u16string(1, u'\xDC00')), EOleException);
  // Written out instead of EXPECT_THROW so that the error code can be read: like a failed HRESULT,
  // it must be negative.
  try {
    browser.GoBack();
    FAIL() << "going back with nothing behind must raise";
  } catch (const EOleException& e) {
    EXPECT_LT(e.ErrorCode(), 0);
  }
  EXPECT_THROW(browser.GoForward(), EOleException);
}

TEST_F(Navigation, EngineThatCannotBeSetUpRaisesOnUse) {
  FakeEnvironment env;
  // The page exists and its address is good, so the engine alone is at fault. Creating the browser
  // and giving it a parent must still succeed; the exception waits for the first use.
  env.backend.browserSetupFails = true;
  std::ofstream(dir_ / "page.htm") << "x";
  TForm form(Application);
  TWebBrowser browser(&form);
  browser.SetParent(&form);
  EXPECT_THROW(browser.Navigate(Utf8ToWide(Uri(dir_ / "page.htm"))), EOleException);
  EXPECT_THROW(browser.GoBack(), EOleException);
}

}  // namespace

namespace {

// Whatever a handler throws stays in the program: each call the toolkit makes
// returns, the failure comes up in the standard error box, and the window
// goes on taking events.
TEST(ToolkitCalls, AFailureInAHandlerIsReportedAndTheProgramGoesOn) {
  FakeEnvironment env;
  TForm form(Application);
  form.SetBounds(0, 0, 200, 100);
  // Creates the native window, without which the backend has no window whose events could be
  // taken.
  form.HandleNeeded();
  WindowEvents& events = env.backend.window->events;
  int presses = 0;
  form.OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int, int) {
    // Only the first press throws, so that a second one can show the handler still being reached.
    if (++presses == 1) throw Exception("the press failed");
  };
  form.OnPaint = [](TObject*) { throw std::runtime_error("the paint failed"); };
  form.OnClose = [](TObject*, TCloseAction&) { throw Exception("the close failed"); };
  // An int carries no message, so the box falls back to "an unknown failure". The command is
  // reached below by Alt+Left.
  form.BindAppCommand(TAppCommand::BrowserBackward, [](TObject*) { throw 42; });

  const struct {
    const char* what;
    std::function<void()> call;
    const char* reported;
  } calls[] = {
      {"a press", [&] { events.NativeMouseDown(TMouseButton::mbLeft, 0, 50, 50); }, "the press failed"},
      {"a paint",
       [&] {
         // The toolkit still gets a surface of full width although the handler threw. The report
         // of a failed paint waits for a timer, hence ElapseTimers; the other calls report at
         // once.
         EXPECT_EQ(events.NativePaint(Bounds(0, 0, 200, 100), 1).Width, 200);
         env.backend.ElapseTimers();
       },
       "the paint failed"},
      {"a close request", [&] { events.NativeCloseRequest(); }, "the close failed"},
      {"a key", [&] { EXPECT_TRUE(events.NativeKeyDown(VK_LEFT, ssAlt)); }, "an unknown failure"},
  };
  for (const auto& c : calls) {
    SCOPED_TRACE(c.what);
    // Emptied each time round so that the single message counted below belongs to this call.
    env.backend.messages.clear();
    EXPECT_NO_THROW(c.call());
    ASSERT_EQ(env.backend.messages.size(), 1u);
    EXPECT_EQ(env.backend.messages[0].text, c.reported);
    EXPECT_EQ(env.backend.messages[0].icon, MessageIcon::Error);
  }
  env.backend.messages.clear();
  // The button is released from the first press before it is pressed again.
  events.NativeMouseUp(TMouseButton::mbLeft, 0, 50, 50);
  events.NativeMouseDown(TMouseButton::mbLeft, 0, 50, 50);
  EXPECT_EQ(presses, 2) << "the window still takes presses";
  EXPECT_TRUE(env.backend.messages.empty());
}

// A paint that fails is reported once the toolkit's paint is over, never
// inside it, where a modal box would leave damage to be painted again, and
// failing again; the same failure painted again and again is reported once,
// until a paint succeeds.
TEST(ToolkitCalls, AFailingPaintIsReportedOnceAfterThePaint) {
  FakeEnvironment env;
  TForm form(Application);
  form.SetBounds(0, 0, 200, 100);
  form.HandleNeeded();
  WindowEvents& events = env.backend.window->events;
  bool fails = true;
  form.OnPaint = [&](TObject*) {
    if (fails) throw Exception("the paint failed");
  };
  const auto paint = [&] { events.NativePaint(Bounds(0, 0, 200, 100), 1); };

  paint();
  EXPECT_TRUE(env.backend.messages.empty()) << "a message box inside the paint";
  EXPECT_EQ(env.backend.ElapseTimers(), 1);
  ASSERT_EQ(env.backend.messages.size(), 1u);
  EXPECT_EQ(env.backend.messages[0].text, "the paint failed");
  // Three more failures with nothing painted successfully between them count as the one already
  // reported, so the total stays at 1.
  for (int again = 0; again < 3; ++again) paint();
  env.backend.ElapseTimers();
  EXPECT_EQ(env.backend.messages.size(), 1u) << "the same failure reported again";

  // One good paint ends the run of failures, so the next failure is reported although its text is
  // the same, making 2.
  fails = false;
  paint();
  fails = true;
  paint();
  env.backend.ElapseTimers();
  EXPECT_EQ(env.backend.messages.size(), 2u) << "a failure after a good paint goes unreported";
}

}  // namespace
