/*
 * Drives the browser control against a fake backend, and checks the rules for its menus and pages
 * with tables. A test calls the control as the program would, then plays the engine by calling
 * Peer().events, and reads what came of it from the backend's journal and from the peer's history,
 * index and requested offsets. Nothing is loaded until the window has shown its first frame and
 * the engine has started, so most tests call Shown before anything else. Time passes only when a
 * test calls ElapseTimers.
 */
#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "ContextMenus.h"
#include "Exceptions.h"
#include "NewWindows.h"
#include "PagePolicy.h"
#include "ShownQueue.h"
#include "TCustomForm.h"
#include "TWebBrowser.h"
#include "Text.h"
#include "FakeBackend.h"
#include "TempFolder.h"

namespace {

TEST(ShownQueue, ActionsWaitForTheFirstFrameAndRunOnceInOrder) {
  ShownQueue queue;
  std::vector<int> ran;
  queue.Add([&] { ran.push_back(1); });
  queue.Add([&] {
    ran.push_back(2);
    // The action added from inside a running one comes last here, so the ones already waiting are
    // not overtaken.
    queue.Add([&] { ran.push_back(3); });  // added while running: runs at once
  });
  EXPECT_TRUE(ran.empty());
  queue.MarkShown();
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
  queue.MarkShown();
  EXPECT_EQ(ran.size(), 3u) << "a second frame runs nothing again";
  queue.Add([&] { ran.push_back(4); });
  EXPECT_EQ(ran.back(), 4);
}

// A window with a browser in it, on the recording backend, whose window
// reports its first frame when the test says so.
class Browser : public ::testing::Test {
 protected:
  void SetUp() override {
    // Without this the window would count as shown as soon as it is made, and no test could look
    // at the time before the first frame.
    env.backend.windowsShownAtOnce = false;
    folder_ = temp_.Path();
    for (const char* name : {"a.htm", "b.htm"}) std::ofstream(folder_ / name) << "<p>page</p>";
    browser.SetParent(&form);
  }
  std::string Uri(const char* name) {
    // Needs an absolute path, and gives a string that glib allocated; it is copied so that it can
    // be freed here.
    char* uri = g_filename_to_uri((folder_ / name).c_str(), nullptr, nullptr);
    std::string out = uri;
    g_free(uri);
    return out;
  }
  void Shown() {
    // The window must exist before it can report a frame, so the handles are made first.
    browser.HandleNeeded();
    env.backend.window->events.NativeShown();
  }
  // There is a peer only once the control has made its view, so HandleNeeded, Navigate or Shown
  // has to come before the first use.
  FakeBrowserPeer& Peer() { return *env.backend.browser; }

  // Members are destroyed in reverse order, so the backend outlives the form and the browser that
  // use it, and the browser goes before the form that owns it.
  FakeEnvironment env;
  TForm form{Application};
  TWebBrowser browser{&form};
  TempFolder temp_;
  std::filesystem::path folder_;
};

TEST_F(Browser, WhatIsAskedBeforeTheWindowIsShownIsCarriedOutOnceTheEngineIsUp) {
  browser.Navigate(Utf8ToWide(Uri("a.htm")));
  browser.Navigate(Utf8ToWide(Uri("b.htm")));  // the later request stands
  EXPECT_THROW(browser.GoBack(), EOleException) << "no history before the engine is up";
  EXPECT_EQ(env.backend.journal.IndexOf("engine"), -1) << "the engine waits for the window";
  EXPECT_EQ(env.backend.journal.IndexOf("load"), -1);

  // Splits the start in two: the engine is asked to start when the window shows, and is up only
  // when the test sends EngineStarted.
  Peer().startsWhenAsked = false;
  Shown();
  EXPECT_TRUE(env.backend.journal.Contains("engine"));
  EXPECT_EQ(env.backend.journal.IndexOf("load"), -1) << "nothing goes to an engine still starting";

  Peer().events.EngineStarted();
  // One entry and not two: the second request replaced the first while both were waiting.
  EXPECT_EQ(Peer().history, (std::vector<std::string>{Uri("b.htm")}));
  browser.Navigate(Utf8ToWide(Uri("a.htm")));
  EXPECT_EQ(Peer().history.back(), Uri("a.htm")) << "once up, requests go straight through";
}

TEST_F(Browser, AnEngineThatCannotStartSaysWhyInTheErrorBox) {
  // The title goes in as two single-byte letters and must reach the error box as UTF-8, which the
  // caption below checks.
  Application->SetTitle("\xD1\xE2");
  browser.Navigate(Utf8ToWide(Uri("a.htm")));
  Peer().startsWhenAsked = false;
  Shown();
  Peer().events.EngineFailed("no web engine here");
  ASSERT_EQ(env.backend.messages.size(), 1u);
  EXPECT_EQ(env.backend.messages[0].text, "no web engine here");
  EXPECT_EQ(env.backend.messages[0].caption, "Св");
  EXPECT_EQ(env.backend.messages[0].icon, MessageIcon::Error);
  // The address that was waiting is not loaded after the failure, and history steps go on throwing
  // as they did before the start.
  EXPECT_EQ(env.backend.journal.IndexOf("load"), -1);
  EXPECT_THROW(browser.GoForward(), EOleException);
}

TEST_F(Browser, QuickStepsAddUpUntilTheEngineCommitsThem) {
  Shown();
  Peer().history = {"p0", "p1", "p2", "p3"};
  Peer().index = 3;
  // Holds each request open until Commit, so that several steps can pile up.
  Peer().commitsAtOnce = false;
  struct Step {
    const char* what;
    std::function<void()> act;
    std::vector<int> requested;  // offsets asked of the engine since the last commit
    int index;                   // the engine's current item afterwards
  };
  // The rows run in order on one browser, each from where the last one left it. An offset counts
  // from the engine's current item, so two steps back from p3 ask for -1 and then -2, and the
  // commit lands on 3 - 2 = 1. A step is refused by where the pending ones lead: at p1 with -1
  // pending the target is already p0, so another step back throws.
  const Step steps[] = {
      {"back", [&] { browser.GoBack(); }, {-1}, 3},
      {"back again before the first commits", [&] { browser.GoBack(); }, {-1, -2}, 3},
      {"the engine commits", [&] { Peer().Commit(); }, {}, 1},
      {"back from where it went", [&] { browser.GoBack(); }, {-1}, 1},
      {"forward cancels it out", [&] { browser.GoForward(); }, {-1, 0}, 1},
      {"commit", [&] { Peer().Commit(); }, {}, 1},
      {"back to the first page", [&] { browser.GoBack(); }, {-1}, 1},
      {"", [&] { EXPECT_THROW(browser.GoBack(), EOleException) << "p0 is the first"; }, {-1}, 1},
      {"a failed load settles it too",
       [&] {
         // Plays an engine that gave up on the load while standing on p0. The pending offset must
         // be forgotten, or the next step would be counted from the wrong place.
         Peer().index = 0;
         Peer().requestedOffsets.clear();
         Peer().events.NavigationSettled(false);
       },
       {}, 0},
      {"nothing behind the first", [&] { EXPECT_THROW(browser.GoBack(), EOleException); }, {}, 0},
      {"forward to the end",
       [&] {
         // From p0 the offsets grow to 1, 2 and 3, which is the last page, so the step in the next
         // row throws.
         for (int i = 0; i < 3; ++i) browser.GoForward();
       },
       {1, 2, 3}, 0},
      {"", [&] { EXPECT_THROW(browser.GoForward(), EOleException); }, {1, 2, 3}, 0},
      {"a dead web process settles it",
       [&] {
         Peer().requestedOffsets.clear();
         // True means that the program ended the process itself. The pending 3 is dropped and not
         // asked for again, and the next step forward asks for 1 and not 4.
         Peer().events.WebProcessEnded(true);
       },
       {}, 0},
      {"so steps start from the current item", [&] { browser.GoForward(); }, {1}, 0},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    s.act();
    EXPECT_EQ(Peer().requestedOffsets, s.requested);
    EXPECT_EQ(Peer().index, s.index);
  }
}

TEST_F(Browser, ADeadWebProcessIsRestartedThreeTimesInARowUntilTheUserMovesOn) {
  Shown();
  Peer().history = {"p0", "p1"};
  Peer().index = 1;
  auto reloads = [&] {
    int count = 0;
    // The comparison adds one for each entry that is exactly "reload".
    for (const std::string& entry : env.backend.journal.entries) count += entry == "reload";
    return count;
  };
  Peer().events.WebProcessEnded(true);
  EXPECT_EQ(reloads(), 0) << "the program ended it itself";
  // However far apart the deaths come, and whatever the page did between
  // them, the fourth in a row is not restarted.
  for (int death = 0; death < 5; ++death) {
    // A load that settles between two deaths must not reset the count; otherwise a page that kills
    // its process each time would be reloaded for ever. Five deaths give three reloads.
    Peer().events.NavigationSettled(false);
    Peer().events.WebProcessEnded(false);
  }
  EXPECT_EQ(reloads(), 3);
  browser.GoBack();
  EXPECT_EQ(Peer().index, 0) << "Back still works once restarts have stopped";
  Peer().events.WebProcessEnded(false);
  // Three from before and one new one: the step back made room for restarts again.
  EXPECT_EQ(reloads(), 4) << "a step of the user's starts the count afresh";
}

// The engine has nothing to reload when its web process dies before the
// first page has shown: that page is asked for again, and reloaded once it
// has shown.
TEST_F(Browser, AWebProcessThatDiesBeforeTheFirstPageShowsLoadsThatPageAgain) {
  const auto loads = [&] {
    int count = 0;
    for (const std::string& entry : env.backend.journal.entries) count += entry == "load " + Uri("a.htm");
    return count;
  };
  browser.Navigate(Utf8ToWide(Uri("a.htm")));
  Shown();
  ASSERT_EQ(loads(), 1);
  Peer().events.WebProcessEnded(false);
  // The second load is the same address asked for again, with no reload, as no page has settled
  // yet.
  EXPECT_EQ(loads(), 2);
  EXPECT_FALSE(env.backend.journal.Contains("reload"));
  // From here on there is a page to go back to, so the next death gives a reload and the number of
  // loads stays at two.
  Peer().events.NavigationSettled(false);
  Peer().events.WebProcessEnded(false);
  EXPECT_EQ(loads(), 2);
  EXPECT_TRUE(env.backend.journal.Contains("reload"));
}

TEST_F(Browser, AStepUnderWayWhenTheWebProcessDiesIsTakenAgainInTheNewOne) {
  Shown();
  Peer().history = {"p0", "p1", "p2"};
  Peer().index = 2;
  Peer().commitsAtOnce = false;
  browser.GoBack();
  browser.GoBack();
  Peer().requestedOffsets.clear();
  Peer().events.WebProcessEnded(false);
  // The two steps come back as one request: from p2 an offset of -2 leads to p0.
  EXPECT_EQ(Peer().requestedOffsets, (std::vector<int>{-2})) << "both steps, asked again of the new process";
  EXPECT_FALSE(env.backend.journal.Contains("reload")) << "the page being left is not brought back";
  // A page that kills its process each time it is shown is given up on
  // after the restarts: the step is no longer asked for.
  for (int death = 0; death < 5; ++death) Peer().events.WebProcessEnded(false);
  // The death above used one restart and the first two of these five use the rest, each asking for
  // the step once: 1 + 2 = 3. The last three ask for nothing.
  EXPECT_EQ(Peer().requestedOffsets.size(), 3u);
  EXPECT_FALSE(env.backend.journal.Contains("reload"));
  Peer().Commit();
  EXPECT_EQ(Peer().index, 0);
}

TEST_F(Browser, AStepWhoseProcessNoLongerAnswersEndsItAndIsTakenInANewOne) {
  Shown();
  struct Case {
    const char* what;
    std::function<void()> before;  // what the engine reports before the time is up
    bool answers;                  // the page's process answers when asked
    bool ended;
    bool watchedOn = false;        // a slow page: watched until it commits
    bool waitingEngineOnly = false;
  };
  // Silence ends the process, whether or not the step had begun. An answer is read together with
  // what was reported: a step that had begun is a slow page and stays watched, unless a dialog
  // holds it up, which ends the process too; a step that never began is taken as done within the
  // page, and the watch stops.
  const Case cases[] = {
      {"nothing reported and no answer", [] {}, false, true},
      {"begun, answering: a page slow to arrive", [&] { Peer().events.NavigationStarted(); }, true, false, true},
      {"begun, no answer: the page being left holds its process in a leave handler",
       [&] { Peer().events.NavigationStarted(); }, false, true},
      {"begun, answering, but the page's dialog holds it up",
       [&] {
         Peer().events.NavigationStarted();
         Peer().showsDialog = true;
       },
       true, true},
      {"it commits", [&] { Peer().Commit(); }, false, false},
      {"not begun, answering: a step within the page, which loads nothing", [] {}, true, false},
      {"the process dies on its own and the new one takes the step up",
       [&] {
         Peer().events.WebProcessEnded(false);
         Peer().events.NavigationStarted();
       },
       true, false, true},
      {"the steps cancel out", [&] { browser.GoForward(); browser.GoForward(); }, false, false, false, true},
  };
  // Everything is run twice, as an engine may move its current item when it is asked or only when
  // it commits.
  for (const bool movesAtOnce : {false, true}) {
    for (const Case& c : cases) {
      // Steps forward cancel the steps back only while the current item has not moved. Once it
      // has, they are steps of their own.
      if (c.waitingEngineOnly && movesAtOnce) continue;
      SCOPED_TRACE(std::string(c.what) + (movesAtOnce ? ", the current item moving at once" : ""));
      Peer().history = {"p0", "p1", "p2"};
      Peer().index = 2;
      Peer().commitsAtOnce = false;
      Peer().movesAtOnce = movesAtOnce;
      Peer().showsDialog = false;
      Peer().requestedOffsets.clear();
      Peer().questions.clear();
      // Settles whatever the case before left pending and lets its timers run out, before the
      // journal is cleared, so that only this case's doings are counted.
      Peer().events.NavigationSettled(false);
      env.backend.ElapseTimers();
      env.backend.journal.entries.clear();
      browser.GoBack();
      browser.GoBack();
      EXPECT_EQ(env.backend.timers.back()->delay, NavigationRecovery::kAnswerTime);
      c.before();
      // Time passes: the watch asks, and a process that answers does so.
      for (int round = 0; round < 4 && !env.backend.journal.Contains("end process"); ++round) {
        env.backend.ElapseTimers();
        // Taken out before any is answered, since an answer may lead to a new question. Where the
        // process does not answer, they are simply dropped, which is its silence.
        auto questions = std::move(Peer().questions);
        Peer().questions.clear();
        if (c.answers) {
          for (auto& answer : questions) answer();
        }
      }
      EXPECT_EQ(env.backend.journal.Contains("end process"), c.ended);
      if (c.ended) {
        // The offset counts from the current item. If that has already moved to p0, the new
        // process is asked for 0, which is the same page; otherwise for -2.
        EXPECT_EQ(Peer().requestedOffsets, (std::vector<int>{movesAtOnce ? 0 : -2}))
            << "both steps, asked again of the new process";
        Peer().Commit();
        EXPECT_EQ(Peer().index, 0);
        EXPECT_EQ(env.backend.ElapseTimers(), 0) << "the new process is not watched again";
      } else if (c.watchedOn) {
        EXPECT_FALSE(env.backend.timers.empty()) << "the slow step is no longer watched";
        Peer().Commit();
        EXPECT_EQ(env.backend.ElapseTimers(), 0) << "still watched after it committed";
      } else {
        EXPECT_EQ(env.backend.ElapseTimers(), 0) << "watched on though the step is done";
      }
    }
  }
}

TEST_F(Browser, AnAnswerThatComesAfterTheProcessWasGivenUpOnChangesNothing) {
  Shown();
  Peer().history = {"p0", "p1"};
  Peer().index = 1;
  Peer().commitsAtOnce = false;
  browser.GoBack();
  Peer().events.NavigationStarted();
  // The first wait runs out and the process is asked; the second runs out with no answer, and the
  // process is ended.
  env.backend.ElapseTimers();
  ASSERT_EQ(Peer().questions.size(), 1u) << "the process is not asked whether it answers";
  env.backend.ElapseTimers();
  EXPECT_TRUE(env.backend.journal.Contains("end process"));
  const std::size_t asked = env.backend.journal.entries.size();
  // Calls the old question's answer by hand after its process has gone. The journal must not grow,
  // or a late answer could disturb the new process.
  Peer().questions.front()();
  EXPECT_EQ(env.backend.journal.entries.size(), asked);
  // Only the restart that followed is watched.
  EXPECT_EQ(env.backend.PendingDelays(), std::vector{NavigationRecovery::kRestartTime});
}

// A menu keeps what is wanted, with no separator first, last or next to
// another, however the items that went lay among them.
TEST(ContextMenus, WhatStaysHasNoSeparatorAtAnEndOrTwoInARow) {
  using K = MenuItemKind;
  // The three lists run side by side, one entry for each menu item. Where the item between two
  // separators goes, the first separator stays and the second is dropped: Copy, Separator, Reload.
  const struct {
    const char* what;
    std::vector<K> kinds;
    std::vector<bool> wanted, stays;
  } cases[] = {
      {"nothing", {}, {}, {}},
      {"all wanted", {K::Back, K::Separator, K::Copy}, {true, true, true}, {true, true, true}},
      {"separators at both ends", {K::Separator, K::Copy, K::Separator}, {true, true, true}, {false, true, false}},
      {"an item gone between two separators",
       {K::Copy, K::Separator, K::Other, K::Separator, K::Reload},
       {true, true, false, true, true},
       {true, true, false, false, true}},
      {"everything after a separator gone", {K::Copy, K::Separator, K::Other, K::Other}, {true, true, false, false},
       {true, false, false, false}},
      {"everything before a separator gone", {K::Other, K::Separator, K::Copy}, {false, true, true},
       {false, false, true}},
      {"only separators", {K::Separator, K::Separator}, {true, true}, {false, false}},
      {"a separator not wanted", {K::Copy, K::Separator, K::Reload}, {true, false, true}, {true, false, true}},
  };
  for (const auto& c : cases) EXPECT_EQ(ItemsThatStay(c.kinds, c.wanted), c.stays) << c.what;
}

// What a page may ask for (printing, a file chooser, the full screen, being
// stayed on) and what the menu keeps are seen on real pages and real menus by
// the screen tests; here, the rules the view is given as it is made, and
// which pages may open which.
TEST_F(Browser, TheViewIsGivenThePageRulesAsItIsMade) {
  // The window is not shown here: the rules must be in place when the view is made, before any
  // page can load.
  browser.HandleNeeded();
  const PageRules& rules = Peer().rules;
  for (PageRequest request :
       {PageRequest::Print, PageRequest::ChooseFile, PageRequest::Fullscreen, PageRequest::AskToStay}) {
    EXPECT_FALSE(rules.Grants(request)) << static_cast<int>(request);
  }
  for (MenuItemKind kind : {MenuItemKind::Back, MenuItemKind::Copy, MenuItemKind::Editing, MenuItemKind::OpenLink,
                            MenuItemKind::Separator}) {
    EXPECT_TRUE(rules.Offers(kind)) << static_cast<int>(kind);
  }
  EXPECT_FALSE(rules.Offers(MenuItemKind::Other)) << "saving, downloading, new windows, inspecting";
}

TEST(PagePolicy, APageReachesNoLocalFileFromTheWeb) {
  struct Case {
    const char* opener;
    const char* target;
    bool opens;
  };
  // Only a page that is itself a local file may open a local file. Web pages, data: addresses,
  // about:blank and an empty opener are all refused, and the scheme is compared without regard to
  // case, so FILE: is no way round. Going from a local page to the web is allowed.
  const Case cases[] = {
      {"file:///opt/reader/Data/marvo.htm", "file:///opt/reader/Data/second.htm", true},
      {"file:///opt/reader/Data/marvo.htm", "http://127.0.0.1:8080/page.htm", true},
      {"http://127.0.0.1:8080/page.htm", "http://127.0.0.1:8080/other.htm", true},
      {"http://127.0.0.1:8080/page.htm", "https://example.org/", true},
      {"http://127.0.0.1:8080/page.htm", "file:///etc/passwd", false},
      {"https://example.org/", "FILE:///etc/passwd", false},
      {"about:blank", "file:///etc/passwd", false},
      {"", "file:///etc/passwd", false},
      {"data:text/html,x", "file:///etc/passwd", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.opener) + " -> " + c.target);
    EXPECT_EQ(PageMayOpen(c.opener, c.target), c.opens);
  }
}

TEST_F(Browser, ThePageHasTheKeyboardOnceTheEngineIsUp) {
  browser.HandleNeeded();
  // Holds the start back, so that the moment before the engine is up can be looked at.
  Peer().startsWhenAsked = false;
  Shown();
  EXPECT_FALSE(env.backend.journal.Contains("focus")) << "nothing to focus before the engine is up";
  Peer().events.EngineStarted();
  EXPECT_TRUE(env.backend.journal.Contains("focus"));
}

TEST_F(Browser, OnlyMailAndTelephoneGoToTheDesktopAndOnlyOnTheUsersOwnClickOncePerClick) {
  Shown();
  // A click of the user's, the third press or key they made in the view.
  const NavigationOrigin click{.UserGesture = true, .Redirect = false, .Gesture = 3};
  NavigationOrigin byScript = click, redirected = click, beforeAnyPress = click;
  byScript.UserGesture = false;  // a frame's address, a timer, a script's click(), a refresh
  redirected.Redirect = true;
  beforeAnyPress.Gesture = 0;
  // Shows lets the view load the address. The other two refuse it, so PageMayNavigate is false for
  // both, and only the journal tells whether the desktop was given the address.
  enum Outcome { Shows, Handed, Stays };
  struct Case {
    const char* uri;
    NavigationOrigin origin;
    Outcome outcome;
  };
  const Case cases[] = {
      {"mailto:someone@example.org?subject=Marvo", click, Handed},
      {"tel:+7-495-000-00-00", click, Handed},
      {"MAILTO:someone@example.org", click, Handed},
      {"mailto:someone@example.org", byScript, Stays},
      {"mailto:someone@example.org", redirected, Stays},
      {"mailto:someone@example.org", beforeAnyPress, Stays},
      {"tel:+7-495-000-00-00", byScript, Stays},
      {"smb://server/share", click, Stays},
      {"sftp://server/", click, Stays},
      {"help:gnome-help", click, Stays},
      {"trash:///", click, Stays},
      {"magnet:?xt=urn:btih:0", click, Stays},
      {"http://127.0.0.1/", click, Shows},
      {"https://example.org/", byScript, Shows},
      {"file:///opt/reader/Data/marvo.htm", byScript, Shows},
      {"about:blank", byScript, Shows},
      {"data:text/html,x", redirected, Shows},
      {"blob:file:///0a1b", byScript, Shows},
      {"javascript:void(0)", click, Shows},
      {"second.htm", click, Shows},  // relative: resolved by the engine first
  };
  unsigned presses = 10;
  // The answer and the journal must be the same whether or not the desktop has a program for the
  // address.
  for (bool desktopHasHandlers : {true, false}) {
    env.backend.desktopHasHandlers = desktopHasHandlers;
    for (const Case& c : cases) {
      SCOPED_TRACE(c.uri);
      env.backend.journal.entries.clear();
      // Each case on a press of its own.
      NavigationOrigin origin = c.origin;
      // A press that has handed something over is spent, so a case that reused one would stay
      // without a hand-over for the wrong reason. Zero is kept as it is, because it stands for no
      // press at all.
      if (origin.Gesture != 0) origin.Gesture = ++presses;
      EXPECT_EQ(Peer().events.PageMayNavigate(c.uri, origin), c.outcome == Shows);
      EXPECT_EQ(env.backend.journal.Contains(std::string("hand over ") + c.uri), c.outcome == Handed);
    }
  }
  EXPECT_TRUE(env.backend.messages.empty()) << "with no program for it, nothing is shown";

  // One click, one hand-over, however often the page asks on its back.
  env.backend.journal.entries.clear();
  NavigationOrigin once = click;
  // Well past the numbers used above: 19 cases with a press, run twice, take the counter from 10
  // to 48.
  once.Gesture = 1000;
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(Peer().events.PageMayNavigate("mailto:a@example.org", once));
  // Another address on the same press gets nothing either: six requests, one hand-over.
  EXPECT_FALSE(Peer().events.PageMayNavigate("tel:+7-495-000-00-00", once));
  EXPECT_EQ(std::count_if(env.backend.journal.entries.begin(), env.backend.journal.entries.end(),
                          [](const std::string& e) { return e.rfind("hand over ", 0) == 0; }),
            1);
  once.Gesture = 1001;
  EXPECT_FALSE(Peer().events.PageMayNavigate("mailto:a@example.org", once));
  EXPECT_TRUE(env.backend.journal.Contains("hand over mailto:a@example.org"));

  // What goes is what the mail program may take: no local file to attach.
  env.backend.journal.entries.clear();
  once.Gesture = 1002;
  EXPECT_FALSE(Peer().events.PageMayNavigate("mailto:a@example.org?subject=x&attach=/etc/passwd", once));
  // The attach field is dropped and the rest of the address still goes to the mail program.
  EXPECT_TRUE(env.backend.journal.Contains("hand over mailto:a@example.org?subject=x"));
  EXPECT_FALSE(env.backend.journal.Contains("hand over mailto:a@example.org?subject=x&attach=/etc/passwd"));
}

TEST_F(Browser, OneDescriptorPerFolderWhoseNameIsNotUtf8) {
  // The byte 0xFF never occurs in UTF-8, so this folder's name cannot be written as UTF-8 text.
  const auto odd = folder_ / "bad\xFF";
  std::filesystem::create_directories(odd);
  std::ofstream(odd / "page.htm") << "x";
  char* uri = g_filename_to_uri((odd / "page.htm").c_str(), nullptr, nullptr);
  const WideString address = Utf8ToWide(uri);
  g_free(uri);
  Shown();
  auto openDescriptors = [] {
    // Counts the process's open descriptors. The one that the listing itself opens is in the count
    // each time, so two counts can be compared.
    return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator());
  };
  browser.Navigate(address);
  // Counted after the first visit, which may open a descriptor for the folder. Twenty more visits
  // must add none, or a long session would run out of them.
  const auto after = openDescriptors();
  for (int i = 0; i < 20; ++i) browser.Navigate(address);
  EXPECT_EQ(openDescriptors(), after);
  EXPECT_EQ(Peer().history.size(), 21u);
  // The engine is given a path through /proc and not the folder's own name. The size above is the
  // first visit and the twenty repeats.
  EXPECT_NE(Peer().history.back().find("/proc/"), std::string::npos) << Peer().history.back();
}

}  // namespace
