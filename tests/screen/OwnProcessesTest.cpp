// The reader's own processes, however it ends: nothing of its own runs on or
// is left in /tmp or the runtime folder, it starts anew after the engine's
// fatal error as the user started it, and one reader's end leaves another
// working.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <iostream>
#include <mutex>
#include <set>
#include <thread>

#include "Reader.h"

namespace screen {
namespace {

constexpr std::uint32_t kFirst = kRed;  // the document the reader opens

// However the reader ends, nothing of its own runs 2 s later (the engine's
// processes, their sandboxes and bus proxies, and the reader's own), and
// nothing of its own is left in /tmp or the runtime folder, while what
// another program put into the engine's folders there meanwhile stays; with
// a runtime folder and without one, each a test of its own.
class NothingOfTheReadersRunsOnOrIsLeftHoweverItEnds : public ::testing::TestWithParam<bool> {};

TEST_P(NothingOfTheReadersRunsOnOrIsLeftHoweverItEnds, Ends) {
  enum class End { CloseRequest, EarlyClose, EarlyKill, Term, Hangup, Interrupt, ServerGone, ReaderKilled, LauncherKilled };
  const struct {
    std::string what;
    End end;
    std::chrono::milliseconds after{0};  // for an end early in the start: after the window is first seen
  } ends[] = {{"a close request", End::CloseRequest},
              {"a close request as the window appears", End::EarlyClose, 0ms},
              {"a close request 150 ms after the window appears", End::EarlyClose, 150ms},
              {"a close request 300 ms after the window appears", End::EarlyClose, 300ms},
              {"a close request 500 ms after the window appears", End::EarlyClose, 500ms},
              {"SIGTERM", End::Term},
              {"SIGHUP", End::Hangup},
              {"SIGINT", End::Interrupt},
              {"the X server going away", End::ServerGone},
              {"the window's process killed", End::ReaderKilled},
              {"the process started killed", End::LauncherKilled},
              {"the window's process killed as the window appears", End::EarlyKill, 0ms}};
  const bool ownTmp = PrivateTmp::Possible();
  if (!ownTmp) std::cout << "no /tmp of its own for the reader: /tmp is compared by name" << std::endl;
  const bool runtime = GetParam();
  for (const auto& e : ends) {
    SCOPED_TRACE(e.what + (runtime ? ", with a runtime folder" : ", with none"));
    XServer x;
    Installation install(std::map<std::string, std::string>{{"marvo.htm", ColouredPage("#c03030")}});
    Installation::StartOptions options;
    options.privateTmp = ownTmp;
    if (!runtime) options.env["XDG_RUNTIME_DIR"] = std::nullopt;
    const auto runtimeBefore = Listing(install.Runtime());
    const auto tmpBefore = TmpEntries();
    auto reader = install.Start(&x, options);
    ProcessWatch watch(reader->Pid());
    if (e.end == End::EarlyClose || e.end == End::EarlyKill) {
      std::optional<Window> w;
      ASSERT_TRUE(WaitUntil([&] { return (w = x.MappedWindowOf(reader->Pid(), [](const Window&) { return true; })).has_value(); },
                            30s))
          << install.Stderr();
      HumanPause(e.after);
      if (e.end == End::EarlyClose) {
        x.RequestClose(w->id);
      } else {
        kill(x.ProcessOf(w->id), SIGKILL);
      }
    } else {
      const auto w = WaitForMainWindow(x, reader->Pid());
      ASSERT_TRUE(w) << install.Stderr();
      ASSERT_TRUE(WaitForColourAt(x, *w, 20, 44, kFirst)) << install.Stderr();
      ASSERT_TRUE(WaitUntil([&] { return !WebProcesses(reader->Pid()).empty(); }, 10s)) << "no web process";
      switch (e.end) {
        case End::CloseRequest:
          x.RequestClose(w->id);
          break;
        case End::Term:
          kill(reader->Pid(), SIGTERM);
          break;
        case End::Hangup:
          kill(reader->Pid(), SIGHUP);
          break;
        case End::Interrupt:
          kill(reader->Pid(), SIGINT);
          break;
        case End::ServerGone:
          x.KillServer();
          break;
        case End::ReaderKilled:
          kill(x.ProcessOf(w->id), SIGKILL);
          break;
        case End::LauncherKilled:
          kill(reader->Pid(), SIGKILL);
          break;
        case End::EarlyClose:
        case End::EarlyKill:
          break;
      }
    }
    // Another program's files in the engine's folders, put there while the
    // reader runs.
    std::vector<std::filesystem::path> theirs;
    if (runtime) {
      for (const char* folder : {"dconf", "webkitgtk"}) {
        std::filesystem::create_directories(install.Runtime() / folder);
        theirs.push_back(install.Runtime() / folder / "another-programs");
        std::ofstream(theirs.back()) << "theirs";
      }
    }
    const auto status = reader->Wait(5s);
    ASSERT_TRUE(status.has_value()) << "the reader does not end";
    if (e.end != End::ReaderKilled && e.end != End::EarlyKill && e.end != End::LauncherKilled &&
        e.end != End::ServerGone) {
      EXPECT_EQ(*status, 0) << install.Stderr();
    }
    const bool gone = WaitUntil([&] { return watch.StillRunning().empty(); }, 2s);
    EXPECT_TRUE(gone) << "still running 2 s after the reader ended: " << Describe(watch.StillRunning());
    watch.KillStillRunning();

    auto runtimeAfter = Listing(install.Runtime());
    for (const auto& file : theirs) {
      EXPECT_EQ(ReadFile(file), "theirs") << "another program's " << file << " was removed";
      runtimeAfter.erase(std::filesystem::relative(file, install.Runtime()).string());
      const auto folder = std::filesystem::relative(file.parent_path(), install.Runtime()).string();
      if (!runtimeBefore.count(folder)) runtimeAfter.erase(folder);
    }
    EXPECT_TRUE(runtimeAfter == runtimeBefore)
        << "left in the runtime folder:\n" << ListingDifference(runtimeBefore, runtimeAfter);
    if (ownTmp) {
      auto left = Listing(install.PrivateTmpFolder());
      for (const std::string& kept : install.PrivateTmpKept(&x)) left.erase(kept);
      EXPECT_TRUE(left.empty()) << "left in /tmp:\n" << ListingDifference({}, left);
    } else {
      std::string made;
      for (const std::string& name : TmpEntries()) {
        if (!tmpBefore.count(name)) made += " /tmp/" + name;
      }
      EXPECT_EQ(made, "") << "left in /tmp";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(OwnProcesses, NothingOfTheReadersRunsOnOrIsLeftHoweverItEnds, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& runtime) {
                           return runtime.param ? "WithARuntimeFolder" : "WithoutOne";
                         });

std::string EnvironmentOf(pid_t pid) { return ReadFile("/proc/" + std::to_string(pid) + "/environ"); }

// The engine's fatal error, caused from outside: the sandbox that launches a
// web process killed before it has said which process it started. The reader
// is started anew with the environment the user gave it; nothing of the one
// that ended runs on or is left in the runtime folder; SIGTERM still ends it.
TEST(OwnProcesses, AfterTheEnginesFatalErrorTheReaderStartsAnewAsTheUserStartedIt) {
  XServer x;
  Installation install(std::map<std::string, std::string>{{"marvo.htm", ColouredPage("#c03030")}});
  auto reader = install.Start(&x);
  ProcessWatch watch(reader->Pid());
  const auto w = WaitForMainWindow(x, reader->Pid());
  ASSERT_TRUE(w) << install.Stderr();
  ASSERT_TRUE(WaitForColourAt(x, *w, 20, 44, kFirst)) << install.Stderr();
  const pid_t first = x.ProcessOf(w->id);
  ASSERT_GT(first, 0);
  const std::string environment = EnvironmentOf(first);
  ASSERT_FALSE(environment.empty());
  // The fatal error is caused by cutting a sandbox's launch short: without
  // the sandbox there is nothing to look at, and that is a failure.
  ASSERT_TRUE(std::filesystem::exists(install.Runtime() / ".flatpak"))
      << "the web processes run without a sandbox here: no launch of one can be cut short\n" << install.Stderr();

  // Every process of the first reader, as seen while it ran; each sandbox it
  // starts is killed as soon as it is seen, and its web process once.
  std::mutex mutex;
  std::map<pid_t, unsigned long long> firsts;
  std::atomic<bool> stop{false};
  std::thread killer([&] {
    std::set<pid_t> killed;
    while (!stop) {
      for (const auto& [p, name] : Descendants(first)) {
        if (const auto state = ProcessState(p)) {
          std::lock_guard lock(mutex);
          firsts.emplace(p, state->startTicks);
        }
        if (IsWebOrSandbox(name) && killed.insert(p).second) kill(p, SIGKILL);
      }
      std::this_thread::sleep_for(1ms);
    }
  });
  std::optional<Window> again;
  const bool anew = WaitUntil([&] {
    again = WaitForMainWindow(x, reader->Pid(), 200ms);
    return again && x.ProcessOf(again->id) != first && x.ProcessOf(again->id) > 0;
  }, 30s);
  stop = true;
  killer.join();
  ASSERT_TRUE(anew) << "the reader was not started anew: no fatal error of the engine could be caused\n"
                    << install.Stderr();
  EXPECT_NE(install.Stderr().find("fatal error"), std::string::npos) << install.Stderr();
  const pid_t second = x.ProcessOf(again->id);
  EXPECT_EQ(EnvironmentOf(second), environment) << "the new reader's environment is not the one the user gave";
  EXPECT_TRUE(WaitForColourAt(x, *again, 20, 44, kFirst)) << "the new reader does not show the page";

  const auto firstsRunning = [&] {
    std::vector<pid_t> out;
    std::lock_guard lock(mutex);
    for (const auto& [p, start] : firsts) {
      const auto state = ProcessState(p);
      if (state && state->startTicks == start && state->state != 'Z') out.push_back(p);
    }
    return out;
  };
  EXPECT_TRUE(WaitUntil([&] { return firstsRunning().empty(); }, 2s))
      << firstsRunning().size() << " processes of the reader that ended still run";
  const std::string notes = "webkit-" + std::to_string(first) + "-";
  std::string left;
  std::error_code e;
  for (std::filesystem::directory_iterator it(install.Runtime() / ".flatpak", e), end; !e && it != end;
       it.increment(e)) {
    if (it->path().filename().string().rfind(notes, 0) == 0) left += " " + it->path().filename().string();
  }
  EXPECT_EQ(left, "") << "the sandbox notes of the reader that ended are left";

  kill(reader->Pid(), SIGTERM);
  EXPECT_EQ(reader->Wait(5s), std::optional<int>(0)) << install.Stderr();
  EXPECT_TRUE(WaitUntil([&] { return watch.StillRunning().empty(); }, 2s))
      << "still running: " << Describe(watch.StillRunning());
  watch.KillStillRunning();
}

// Two readers side by side: closing one leaves the other working, its web
// process restarted after a death as before.
TEST(OwnProcesses, ClosingOneReaderLeavesASecondOneWorking) {
  XServer x;
  Installation install(std::map<std::string, std::string>{{"marvo.htm", ColouredPage("#c03030")}});
  auto one = install.Start(&x);
  const auto w1 = WaitForMainWindow(x, one->Pid());
  ASSERT_TRUE(w1) << install.Stderr();
  auto two = install.Start(&x);
  ProcessWatch watch(two->Pid());
  const auto w2 = WaitForMainWindow(x, two->Pid());
  ASSERT_TRUE(w2) << install.Stderr();
  ASSERT_TRUE(WaitForColourAt(x, *w2, 20, 44, kFirst));
  ASSERT_TRUE(WaitUntil([&] { return !WebProcesses(two->Pid()).empty(); }, 10s)) << "no web process";
  const auto before = WebProcesses(two->Pid());

  x.RequestClose(w1->id);
  EXPECT_EQ(one->Wait(5s), std::optional<int>(0)) << install.Stderr();
  EXPECT_TRUE(StaysTrue([&] {
    const auto now = WebProcesses(two->Pid());
    return two->Running() && std::all_of(before.begin(), before.end(), [&](pid_t p) {
             return std::find(now.begin(), now.end(), p) != now.end();
           });
  }, 2s)) << "closing the first reader ended the second or its web process";

  // Its page comes back after its web process is killed: a new one is made for it.
  for (pid_t p : before) kill(p, SIGKILL);
  std::vector<pid_t> after;
  EXPECT_TRUE(WaitUntil([&] {
    after = WebProcesses(two->Pid());
    return !after.empty() && std::none_of(after.begin(), after.end(), [&](pid_t p) {
             return std::find(before.begin(), before.end(), p) != before.end();
           });
  }, 15s)) << "no new web process for the second reader";
  EXPECT_TRUE(WaitForColourAt(x, *w2, 20, 44, kFirst, 15s)) << "the second reader's page does not come back";
  x.RequestClose(w2->id);
  EXPECT_EQ(two->Wait(5s), std::optional<int>(0)) << install.Stderr();
  EXPECT_TRUE(WaitUntil([&] { return watch.StillRunning().empty(); }, 2s))
      << "still running: " << Describe(watch.StillRunning());
  watch.KillStillRunning();
}

}  // namespace
}  // namespace screen
