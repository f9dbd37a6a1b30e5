/*
 * Checks which history item a step should lead to, and how a view gets back to a page when its web
 * process hangs or dies. The first two tests call the stepping rules directly with lists of items.
 * The table test runs the state machine over a fake view: Rig passes the view's events to the
 * machine, and what the machine asks of the view is written to a journal. Timers run only when a
 * row lets them elapse, so nothing waits for real time. Each row gets a fresh Rig, is brought to
 * its starting state, has its journal cleared, and then plays its event.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "FakeBackend.h"
#include "HistoryRule.h"
#include "NavigationRecovery.h"

namespace {

using State = NavigationRecovery::State;
using namespace std::chrono_literals;

// Items as the toolkit reports them: asked for by the program, added after
// the user's press (so long before), or by the page alone.
HistoryItem Program(unsigned long id, const char* uri = "") {
  return {.Id = id, .Uri = uri, .ByProgram = true, .SinceInput = std::nullopt};
}
// The time since the press decides how such an item counts: up to and including kGestureLifespan
// it is the user's, and one millisecond more makes it the page's own.
HistoryItem AfterInput(unsigned long id, std::chrono::milliseconds since) {
  return {.Id = id, .Uri = "", .ByProgram = false, .SinceInput = since};
}
// Differs from Program only in ByProgram; neither carries a time since input, so that flag alone
// tells them apart.
HistoryItem ByPage(unsigned long id) { return {.Id = id, .Uri = "", .ByProgram = false, .SinceInput = std::nullopt}; }

// Whether an item is a stop depends on the item after it: if the page added that one by itself,
// the step goes on past. With items 1, 2 (user), 3 and 4 (page) and 4 current, item 3 is passed
// over because of 4, and item 2 because of 3; item 1 is a stop because the user opened 2, which
// gives -3.
TEST(HistoryRule, StepsPassOverTheItemsAPageLeftByItself) {
  struct Case {
    const char* what;
    std::vector<HistoryItem> items;  // oldest first
    // current is an index into items, while from, to and farthest are offsets from current. So
    // from -2 with current 3 starts at index 1, and a result of -3 means index 0.
    int current, from, direction;
    std::optional<int> to;
    // The last item there is in that direction, whether or not a step would stop at it; empty only
    // when there is none at all.
    std::optional<int> farthest;
  };
  const Case cases[] = {
      {"the user's own pages", {Program(1), AfterInput(2, 300ms), AfterInput(3, 40ms)}, 2, 0, -1, -1, -2},
      {"a page that pushed two items as it loaded",
       {Program(1), AfterInput(2, 300ms), ByPage(3), ByPage(4)}, 3, 0, -1, -3, -3},
      {"a page that added an item long after the user's click",
       {Program(1), AfterInput(2, 300ms), AfterInput(3, kGestureLifespan + 1ms)}, 2, 0, -1, -2, -2},
      {"just within the time a click counts", {Program(1), AfterInput(2, kGestureLifespan)}, 1, 0, -1, -1, -1},
      {"the document itself pushed: every item back was left by its page",
       {Program(1), ByPage(2), ByPage(3)}, 2, 0, -1, std::nullopt, -2},
      {"a second step back, from where the first leads",
       {Program(1), AfterInput(2, 1s), AfterInput(3, 1s), ByPage(4)}, 3, -2, -1, -3, -3},
      {"forward passes over them too", {Program(1), AfterInput(2, 1s), ByPage(3), ByPage(4)}, 0, 0, 1, 3, 3},
      {"the newest item is never passed over", {Program(1), ByPage(2)}, 0, 0, 1, 1, 1},
      {"nothing back", {Program(1), ByPage(2)}, 0, 0, -1, std::nullopt, std::nullopt},
      {"nothing forward", {Program(1), ByPage(2)}, 1, 0, 1, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Offsets beyond either end give no item, which is how the rules learn where the history
    // stops. The range is checked on the signed value, before the cast that would turn a negative
    // index into a huge one.
    const auto itemAt = [&](int offset) -> std::optional<HistoryItem> {
      const int at = c.current + offset;
      if (at < 0 || at >= static_cast<int>(c.items.size())) return std::nullopt;
      return c.items[static_cast<std::size_t>(at)];
    };
    EXPECT_EQ(StepTarget(c.from, c.direction, itemAt), c.to);
    EXPECT_EQ(FarthestItem(c.from, c.direction, itemAt), c.farthest);
  }
}

// The first item kept is needed because it decides whether the newest dropped one was a stop. In
// the first row item 3 was added by the page, so item 2 is passed over; item 1 is followed by the
// user's item 2, so 1 is the answer. In the last row the user opened 3, so 2 itself is.
TEST(HistoryRule, OfTheItemsDroppedTheNewestAStepWouldStopAt) {
  const struct {
    const char* what;
    std::vector<HistoryItem> dropped;
    HistoryItem firstKept;
    std::optional<unsigned long> stop;
  } cases[] = {
      {"the document and the page that pushed", {Program(1), AfterInput(2, 1s)}, ByPage(3), 1},
      {"only the page's own", {ByPage(3)}, ByPage(4), std::nullopt},
      {"the user's last page", {Program(1), AfterInput(2, 1s)}, AfterInput(3, 1s), 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<HistoryItem> stop = LastStopDropped(c.dropped, c.firstKept);
    EXPECT_EQ(stop ? std::optional(stop->Id) : std::nullopt, c.stop);
  }
}

// The machine over a recorded view whose engine reports to it alone.
struct Rig : BrowserEvents {
  // Starts on the newest of three pages, so two steps back are possible and none forward. The
  // machine is started in the body, when all the members it may reach have been built.
  Rig() {
    view.history = {"p0", "p1", "p2"};
    view.index = 2;
    // A step stays open until a row calls Commit or reports an event, so that the states in
    // between can be seen.
    view.commitsAtOnce = false;
    machine.Start(view);
  }
  void EngineStarted() override {}
  void EngineFailed(const std::string&) override {}
  void NavigationStarted() override { machine.LoadStarted(); }
  void NavigationSettled(bool committed) override { machine.LoadSettled(committed); }
  void HistoryMoved() override { machine.HistoryMoved(); }
  void HistoryDropped(const std::vector<HistoryItem>& items) override { machine.HistoryDropped(items); }
  void WebProcessEnded(bool byRequest) override { machine.ProcessEnded(byRequest); }
  bool PageMayNavigate(const std::string&, const NavigationOrigin&) override { return true; }

  // The watch's time passes; a process that answers does so.
  void TimePasses(bool answers) {
    env.backend.ElapseTimers();
    // The questions are taken out before they are answered, so one asked by an answer waits for
    // the next call instead of changing the list being walked. Without answers they are dropped,
    // as from a silent process.
    auto questions = std::move(view.questions);
    view.questions.clear();
    if (answers) {
      for (auto& answer : questions) answer();
    }
  }
  void DiesInARow(int deaths) {
    for (int i = 0; i < deaths; ++i) view.events.WebProcessEnded(false);
  }
  // How long the watches still to come are set for.
  std::vector<std::chrono::milliseconds> Watches() const { return env.backend.PendingDelays(); }

  // The order matters: members are built from the top and destroyed from the bottom, so the
  // journal exists before the view that is given it, and the machine goes before the view it was
  // started on.
  FakeEnvironment env;
  Journal journal;
  FakeBrowserPeer view{journal, PageRules{}, *this};
  NavigationRecovery machine;
};

TEST(NavigationRecovery, Transitions) {
  struct Row {
    const char* what;
    std::function<void(Rig&)> before;  // brings the machine to the state the row starts from
    State from;
    std::function<void(Rig&)> event;
    State to;
    // Compared whole and in order, so a request too many fails the row just as a missing one does.
    std::vector<std::string> asked;  // what the view is asked meanwhile
  };
  const auto none = [](Rig&) {};
  const auto back = [](Rig& r) { r.machine.Step(-1); };
  // The question to the process stays out, unanswered.
  const auto stuck = [](Rig& r) {
    // The end of the process is then not reported by itself, which keeps the machine in Rescuing
    // until the row reports it.
    r.view.endsAtOnce = false;
    r.machine.Step(-1);
    // The first round makes the machine ask the process whether it answers, the second finds no
    // answer. The timers are run directly, not through TimePasses, which would take the question
    // away; a later row answers it.
    r.env.backend.ElapseTimers();
    r.env.backend.ElapseTimers();
  };
  const auto died = [](Rig& r) {
    // Once a page has committed, a death is met with a reload; before that, the address asked for
    // is loaded again.
    r.machine.LoadSettled(true);
    r.view.events.WebProcessEnded(false);
  };
  // After a step of the user's that has committed, so that where it led is
  // no longer where the view is asked to go.
  const auto diedAfterAStep = [](Rig& r) {
    r.machine.Step(-1);
    r.view.Commit();
    r.view.events.WebProcessEnded(false);
  };
  const auto retaking = [stuck](Rig& r) {
    stuck(r);
    r.view.events.WebProcessEnded(true);
  };
  // The document, the page the user opened from it, and what that page
  // pushed by itself.
  const auto trap = [](Rig& r) {
    r.view.history = {"doc", "trap", "trap#1", "trap#2"};
    // Runs parallel to history, one item for each entry: only the trap's own item came from the
    // user's press, and the last two were pushed by the page.
    r.view.items = {Program(1), AfterInput(2, 200ms), ByPage(3), ByPage(4)};
    r.view.index = 3;
  };
  // The same, once the history has dropped the document and the trap's own
  // item to make room for what the trap pushed.
  const auto pushedOut = [trap](Rig& r) {
    trap(r);
    r.view.history.erase(r.view.history.begin(), r.view.history.begin() + 2);
    r.view.items.erase(r.view.items.begin(), r.view.items.begin() + 2);
    // Two entries went from the front, so the same page, trap#2, moves from index 3 to index 1.
    r.view.index = 1;
    // The document needs its address here, since an item no longer in the history can be reached
    // only by loading it anew.
    r.view.events.HistoryDropped({Program(1, "doc"), AfterInput(2, 200ms)});
  };
  const auto headingBefore = [pushedOut](Rig& r) {
    pushedOut(r);
    r.machine.Step(-1);
  };
  const auto reachedWithinThePage = [](Rig& r) {
    r.view.movesAtOnce = true;
    r.machine.Step(-1);
  };
  const Row rows[] = {
      {"a step", none, State::Idle, back, State::Stepping, {"back"}},
      {"a step where there is no page", none, State::Idle,
       [](Rig& r) { EXPECT_FALSE(r.machine.Step(1)); }, State::Idle, {}},
      {"the process dies after a page showed", [](Rig& r) { r.machine.LoadSettled(true); }, State::Idle,
       [](Rig& r) { r.view.events.WebProcessEnded(false); }, State::Restarting, {"reload"}},
      {"the process dies before the first page showed", [](Rig& r) { r.machine.Asked("first.htm"); }, State::Idle,
       [](Rig& r) { r.view.events.WebProcessEnded(false); }, State::Restarting, {"load first.htm"}},
      {"the program ends the process", none, State::Idle, [](Rig& r) { r.view.events.WebProcessEnded(true); },
       State::Idle, {}},

      {"back past what the page pushed by itself", trap, State::Idle,
       [](Rig& r) {
         // Offsets -1 and -2 are passed over, as the item after each was pushed by the page; -3 is
         // the document, which is followed by the page the user opened.
         r.machine.Step(-1);
         EXPECT_EQ(r.view.requestedOffsets, std::vector<int>{-3});
       },
       State::Stepping, {"back"}},
      {"back from the oldest item left, once the page has pushed the document out", pushedOut, State::Idle,
       [](Rig& r) { r.machine.Step(-1); }, State::Stepping, {"load doc"}},

      {"the step commits", back, State::Stepping, [](Rig& r) { r.view.Commit(); }, State::Idle, {}},
      {"the page adds an item again as it is stepped to", reachedWithinThePage, State::Stepping,
       [](Rig& r) {
         r.view.endsAtOnce = false;
         // The step had reached p1, but the page pushed again and stands at index 2 once more, so
         // an answering process is not enough to call the step done.
         r.view.history = {"p0", "p1", "p1#again"};
         r.view.index = 2;
         r.view.events.HistoryMoved();
         r.TimePasses(true);
       },
       State::Rescuing, {"end process"}},
      {"an engine that moves its current item as it steps never took the step up",
       [](Rig& r) {
         // Having once seen this engine report a move, the machine expects one for each step.
         // Without this line the same answer would count as a step within the page and lead to
         // Idle, as a later row shows.
         r.view.events.HistoryMoved();
         r.machine.Step(-1);
       },
       State::Stepping,
       [](Rig& r) {
         r.view.endsAtOnce = false;
         r.TimePasses(true);
       },
       State::Rescuing, {"end process"}},
      {"its load ends without reaching the step's page", back, State::Stepping,
       [](Rig& r) {
         r.view.endsAtOnce = false;
         r.view.events.NavigationStarted();
         // A failed load does not decide the step at once, since a page may still commit after it,
         // as in the next row; it is the watch running out that does.
         r.view.events.NavigationSettled(false);
         r.TimePasses(true);
       },
       State::Rescuing, {"end process"}},
      {"a load fails, then the step's page commits (the reader's own page for it)", back, State::Stepping,
       [](Rig& r) {
         r.view.events.NavigationStarted();
         r.view.events.NavigationSettled(false);
         r.view.Commit();
       },
       State::Idle, {}},
      {"Back again on the way to what was pushed out", headingBefore, State::Stepping,
       [](Rig& r) { EXPECT_TRUE(r.machine.Step(-1)); }, State::Stepping, {}},
      {"what was pushed out shows", headingBefore, State::Stepping,
       [](Rig& r) { r.view.events.NavigationSettled(true); }, State::Idle, {}},
      {"a step back undone by one forward", back, State::Stepping, [](Rig& r) { r.machine.Step(1); }, State::Idle,
       {"current item"}},
      {"no answer in time", back, State::Stepping,
       [](Rig& r) {
         r.view.endsAtOnce = false;
         r.TimePasses(false);
         r.TimePasses(false);
       },
       State::Rescuing, {"end process"}},
      {"the page's dialog holds it up", back, State::Stepping,
       [](Rig& r) {
         r.view.endsAtOnce = false;
         // The process answers here, yet the step cannot go on while the dialog is up, so one
         // round is enough to give up on it.
         r.view.showsDialog = true;
         r.TimePasses(true);
       },
       State::Rescuing, {"end process"}},
      {"it answers, loading the page slowly", back, State::Stepping,
       [](Rig& r) {
         r.view.events.NavigationStarted();
         // A load under way and an answer to each question keep the step waiting, however many
         // rounds pass.
         r.TimePasses(true);
         r.TimePasses(true);
       },
       State::Stepping, {}},
      {"it answers, having stepped within the page", back, State::Stepping, [](Rig& r) { r.TimePasses(true); },
       State::Idle, {}},
      {"the process dies by itself", back, State::Stepping, [](Rig& r) { r.view.events.WebProcessEnded(false); },
       State::Stepping, {"back"}},
      {"the program ends the process while a step is under way", back, State::Stepping,
       [](Rig& r) { r.view.events.WebProcessEnded(true); }, State::Idle, {}},

      {"the stuck process has ended", stuck, State::Rescuing, [](Rig& r) { r.view.events.WebProcessEnded(true); },
       State::Restarting, {"back"}},
      {"an answer after the process was given up on", stuck, State::Rescuing,
       [](Rig& r) {
         // Guards front() on the next line, which is undefined on an empty list. A failure leaves
         // only this lambda, and the row's other checks still run.
         ASSERT_EQ(r.view.questions.size(), 1u);
         r.view.questions.front()();
         // Only the wait for the end of the process is still watched.
         EXPECT_EQ(r.Watches(), std::vector{NavigationRecovery::kPingTime});
       },
       State::Rescuing, {}},

      {"the page shows again", died, State::Restarting, [](Rig& r) { r.machine.LoadSettled(true); },
       State::Idle, {}},
      {"the reload begins no load: it is asked for again, not the step before it", diedAfterAStep,
       State::Restarting, [](Rig& r) { r.TimePasses(true); }, State::Restarting, {"end process", "reload"}},
      {"the step taken again begins no load", retaking, State::Restarting,
       [](Rig& r) {
         r.view.endsAtOnce = true;
         r.TimePasses(true);
       },
       State::Restarting, {"end process", "back"}},
      // There may be no process to end, and then no end is reported.
      {"it begins no load, and the process asked to end reports nothing", died, State::Restarting,
       [](Rig& r) {
         r.view.endsAtOnce = false;
         // The first round asks the process to end, the second stops waiting for a report and
         // reloads anyway.
         r.TimePasses(true);
         EXPECT_EQ(r.machine.Now(), State::Rescuing);
         r.TimePasses(true);
       },
       State::Restarting, {"end process", "reload"}},
      {"the reload begins but never commits, its process silent", died, State::Restarting,
       [](Rig& r) {
         r.view.events.NavigationStarted();
         // Since a load has begun, it takes two rounds: one to ask the process, one to find it
         // silent. Where no load began, a single round is enough.
         r.TimePasses(false);
         r.TimePasses(false);
       },
       State::Restarting, {"end process", "reload"}},
      {"the reload loads slowly, its process answering", died, State::Restarting,
       [](Rig& r) {
         r.view.events.NavigationStarted();
         r.TimePasses(true);
         r.TimePasses(true);
       },
       State::Restarting, {}},
      {"the reload ends without a page", died, State::Restarting,
       [](Rig& r) {
         r.view.events.NavigationStarted();
         r.view.events.NavigationSettled(false);
         r.TimePasses(true);
       },
       State::Restarting, {"reload"}},
      // Each restart asked anew counts as a death in a row.
      {"a restart that never gets anywhere is given up on", died, State::Restarting,
       [](Rig& r) {
         // The death in the setup is the first of the row and each of the two restarts asked for
         // here adds one; the next failure would be the fourth, so the remaining rounds find the
         // machine at rest.
         for (int i = 0; i < 10; ++i) r.TimePasses(true);
       },
       State::Idle, {"end process", "reload", "end process", "reload"}},
      {"the program's end of a process reported during the restart, again and again", died, State::Restarting,
       [](Rig& r) {
         // In Restarting even an end by request counts towards the limit, or this would reload
         // without end; in Idle it asks for nothing.
         for (int i = 0; i < 10; ++i) r.view.events.WebProcessEnded(true);
       },
       State::Idle, {"reload", "reload"}},
      {"it dies again", died, State::Restarting, [](Rig& r) { r.DiesInARow(2); }, State::Restarting,
       {"reload", "reload"}},
      // However far apart the deaths come, the fourth in a row is not
      // followed by a restart.
      {"the fourth death in a row", [died](Rig& r) { died(r), r.DiesInARow(2); }, State::Restarting,
       [](Rig& r) { r.DiesInARow(2); }, State::Idle, {}},
      {"a step of the user's starts the count afresh", [died](Rig& r) { died(r), r.DiesInARow(3); }, State::Idle,
       [](Rig& r) {
         // The setup used up all four deaths. After this step three reloads are granted again, and
         // the fourth death ends in Idle.
         r.machine.Step(-1);
         r.view.Commit();
         r.DiesInARow(4);
       },
       State::Idle, {"back", "reload", "reload", "reload"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Rig r;
    row.before(r);
    ASSERT_EQ(r.machine.Now(), row.from);
    // Drops what the setup asked for, so that only requests made by the event are compared.
    r.journal.entries.clear();
    row.event(r);
    EXPECT_EQ(r.machine.Now(), row.to);
    EXPECT_EQ(r.journal.entries, row.asked);
    // A machine at rest watches nothing.
    if (row.to == State::Idle) {
      // A watch left running would fire later and act on a page that is in order.
      EXPECT_EQ(r.env.backend.ElapseTimers(), 0);
    }
  }
}

}  // namespace
