// The program's own processes as a person meets them when something above
// the window goes wrong: a launcher that is stopped, a supervisor that is
// killed outright.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "Harness.h"
#include "Reader.h"

namespace screen {
namespace {

constexpr std::uint32_t kPage = 0xC03030;

std::string HalfLink(const std::string& href) {
  return "<a href='" + href + "' style='display:block;width:100%;height:50vh'></a>";
}

// A process that has ended, or has only its exit status left.
bool Gone(pid_t pid) {
  const auto state = ProcessState(pid);
  return !state || state->state == 'Z';
}

// With the launcher stopped (SIGSTOP), five clicks on a 60 KB mail link do
// not freeze the window: it still drags and closes within 5 s; once the
// launcher runs again, the handler gets each of the five addresses.
TEST(OtherPrograms, AStoppedLauncherFreezesNothing) {
  const std::string mail = "mailto:someone@example.org?body=" + std::string(60 * 1024, 'a');
  XServer x({.windowManager = true});
  Installation install(std::map<std::string, std::string>{
      {"marvo.htm", ColouredPage("#c03030", HalfLink(mail) + HalfLink(mail))}});
  const RecordingHandler handler(install, {"mailto"});
  auto launcher = install.Start(&x, handler.options);
  const auto w = WaitForMainWindow(x, launcher->Pid());
  ASSERT_TRUE(w) << install.Stderr();
  ASSERT_TRUE(WaitForColourAt(x, *w, 20, 44, kPage)) << install.Stderr();
  const pid_t reader = x.ProcessOf(w->id);
  ASSERT_GT(reader, 0);

  ASSERT_EQ(kill(launcher->Pid(), SIGSTOP), 0);
  for (int click = 0; click < 5; ++click) {
    x.Click(1, w->x + 200, w->y + 150);
    HumanPause(200ms);
  }
  const auto dragged = Clock::now();
  Drag(x, *w, 250, 20, 30, 0, 1, false, true);
  const bool moved = WaitUntil([&] { return x.Geometry(w->id).x == w->x + 30; }, 5s);
  std::cout << "with the launcher stopped, the drag " << (moved ? "moved the window in " : "did not move the window in ")
            << std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - dragged).count() << " ms"
            << std::endl;
  EXPECT_TRUE(moved) << "with the launcher stopped, a drag of the bare surface does not move the window";
  const auto closed = Clock::now();
  x.RequestClose(w->id);
  const bool ended = WaitUntil([&] { return Gone(reader); }, 5s);
  std::cout << "with the launcher stopped, Close " << (ended ? "ended the reader in " : "did not end the reader in ")
            << std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - closed).count() << " ms"
            << std::endl;
  EXPECT_TRUE(ended) << "with the launcher stopped, Close does not end the reader within 5 s";

  ASSERT_EQ(kill(launcher->Pid(), SIGCONT), 0);
  EXPECT_TRUE(launcher->Wait(15s).has_value()) << "the launcher does not end once it runs again";
  // Five handlers run at once and each writes its 60 KB in several pieces,
  // which may come between another's: the addresses are counted, and their bytes.
  const std::string record = handler.Record();
  const std::string start = mail.substr(0, mail.find('?') + 1);
  std::size_t count = 0;
  for (std::size_t at = record.find(start); at != std::string::npos; at = record.find(start, at + 1)) ++count;
  std::cout << "after SIGCONT the handler ran " << count << " times, and got " << record.size() << " bytes" << std::endl;
  EXPECT_EQ(count, 5u) << "the handler did not get each of the five clicks";
  EXPECT_EQ(record.size(), 5 * (mail.size() + 1)) << "the handler did not get the whole of each address";
}

// The supervisor killed outright (SIGKILL) leaves nothing of the reader's:
// no process of its own runs on, nothing of its own stays in the runtime
// folder or in /tmp; the launcher ends with the supervisor's status.
TEST(OwnProcesses, AKilledSupervisorLeavesNothing) {
  XServer x;
  Installation install(std::map<std::string, std::string>{{"marvo.htm", ColouredPage("#c03030")}});
  Installation::StartOptions options;
  options.privateTmp = PrivateTmp::Possible();
  const auto runtimeBefore = Listing(install.Runtime());
  auto launcher = install.Start(&x, options);
  ProcessWatch watch(launcher->Pid());
  const auto w = WaitForMainWindow(x, launcher->Pid());
  ASSERT_TRUE(w) << install.Stderr();
  ASSERT_TRUE(WaitForColourAt(x, *w, 20, 44, kPage)) << install.Stderr();
  ASSERT_TRUE(WaitUntil([&] { return !WebProcesses(launcher->Pid()).empty(); }, 10s)) << "no web process";
  const pid_t reader = x.ProcessOf(w->id);
  const auto supervisor = ProcessState(reader);
  ASSERT_TRUE(supervisor);

  ASSERT_EQ(kill(supervisor->parent, SIGKILL), 0);
  const auto status = launcher->Wait(10s);
  ASSERT_TRUE(status.has_value()) << "the launcher does not end";
  EXPECT_EQ(*status, 128 + SIGKILL) << install.Stderr();
  EXPECT_TRUE(WaitUntil([&] { return watch.StillRunning().empty(); }, 5s))
      << "still running after the supervisor was killed: " << Describe(watch.StillRunning());
  watch.KillStillRunning();

  const auto runtimeAfter = Listing(install.Runtime());
  std::cout << "left in the runtime folder:\n" << ListingDifference(runtimeBefore, runtimeAfter) << std::endl;
  EXPECT_TRUE(runtimeAfter == runtimeBefore)
      << "left in the runtime folder:\n" << ListingDifference(runtimeBefore, runtimeAfter);
  if (options.privateTmp) {
    auto left = Listing(install.PrivateTmpFolder());
    for (const std::string& kept : install.PrivateTmpKept(&x)) left.erase(kept);
    EXPECT_TRUE(left.empty()) << "left in /tmp:\n" << ListingDifference({}, left);
  }
}

}  // namespace
}  // namespace screen
