/*
 * Tests the supervision of the reader, the process that does the program's work, from the counting
 * of restarts up to real process trees. FreshStarts and Supervision decide without any process and
 * are fed times and wait statuses. The Supervisor tests fork a launcher, which calls
 * RunSupervised. The reader then runs below it, so what it does is passed back through files in a
 * temporary folder and through exit statuses. Statuses of 100 and above are used where a child has
 * to report that its own set-up failed.
 */
#include <dirent.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <fstream>
#include <iostream>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "FatalErrors.h"
#include "HangingMount.h"
#include "Supervisor.h"
#include "TempFolder.h"

namespace {

using namespace std::chrono_literals;

TEST(FreshStarts, AFewInARowAndAGoodStartBeginsTheCountAfresh) {
  // At most three in a row, and a run of 10 s counts as good. The argument of MayStartAgain is how
  // long the last start lasted, so 9999 ms is still short. The good one at 10 s opens a new row
  // and is its first, which leaves two more before the next refusal.
  FreshStarts starts(3, 10s);
  EXPECT_TRUE(starts.MayStartAgain(100ms));
  EXPECT_TRUE(starts.MayStartAgain(2s));
  EXPECT_TRUE(starts.MayStartAgain(9999ms));
  EXPECT_FALSE(starts.MayStartAgain(100ms)) << "the fourth in a row";
  EXPECT_FALSE(starts.MayStartAgain(0ms));
  EXPECT_TRUE(starts.MayStartAgain(10s)) << "a start that ran long enough was good";
  EXPECT_TRUE(starts.MayStartAgain(1s));
  EXPECT_TRUE(starts.MayStartAgain(1s));
  EXPECT_FALSE(starts.MayStartAgain(1s));
}

TEST(FreshStarts, FewerInARowThatNeverShowTheirPage) {
  // The last argument limits the starts in a row that showed no page, which a time of 0 ms stands
  // for. The run of 1 ms clears that count after two, two more are allowed, and the next is
  // refused although the general limit of 20 is far off.
  FreshStarts starts(20, 10s, 5, 1ms, 1ms, 3);
  EXPECT_TRUE(starts.MayStartAgain(0ms));
  EXPECT_TRUE(starts.MayStartAgain(0ms));
  EXPECT_TRUE(starts.MayStartAgain(1ms)) << "a start that showed its page, however briefly, breaks the row";
  EXPECT_TRUE(starts.MayStartAgain(0ms));
  EXPECT_TRUE(starts.MayStartAgain(0ms));
  EXPECT_FALSE(starts.MayStartAgain(0ms)) << "the third in a row that never showed";
}

TEST(FreshStarts, AfterAFewQuickStartsEachWaitsLongerUpToALimit) {
  // Two starts go without a pause, then the pause begins at 250 ms and doubles until the limit of
  // 1 s holds it.
  FreshStarts starts(20, 10s, 2, 250ms, 1s);
  std::vector<long> pauses;
  for (int i = 0; i < 7; ++i) {
    ASSERT_TRUE(starts.MayStartAgain(0ms));
    // Pause is read after the permission, as it belongs to the start just granted.
    pauses.push_back(starts.Pause().count());
  }
  EXPECT_EQ(pauses, (std::vector<long>{0, 0, 250, 500, 1000, 1000, 1000}));
  ASSERT_TRUE(starts.MayStartAgain(10s));
  EXPECT_EQ(starts.Pause().count(), 0) << "a good start begins the pauses afresh too";
}

// A zombie counts as ended, since it only waits to be collected. The name in the stat line stands
// in parentheses and may itself hold spaces or a closing one, so the search goes for the last one.
// The state letter follows after a space.
bool Alive(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  const auto close = line.rfind(')');
  return close != std::string::npos && line.size() > close + 2 && line[close + 2] != 'Z';
}

// The supervised program runs in a process of its own, below the one that
// called: each case is run from a child of the test, which waits for it.
int Supervised(const std::function<int(ReaderLink&)>& reader,
               const std::function<void(ReaderLink&, const std::string&)>& sayCannotStart = {},
               int neverShownInARow = std::numeric_limits<int>::max()) {
  const pid_t child = fork();
  // The reader's count, with pauses too short to wait for.
  if (child == 0) {
    // The child leaves by _exit, so the copied test process does not run the exit handlers of the
    // test program. Twenty fresh starts are allowed, with pauses of 1 to 4 ms.
    _exit(RunSupervised(reader, sayCannotStart, FreshStarts(20, 10s, 5, 1ms, 4ms, neverShownInARow)));
  }
  int status = 0;
  waitpid(child, &status, 0);
  // A launcher ended by a signal gives -1, which no exit status can equal.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Supervisor, WhatTheReaderLeavesBehindEndsWithItWhateverItIsCalled) {
  const TempFolder folder;
  const auto record = folder.Path() / "left.txt";
  // The reader starts a process that outlives it, orphaned at once (a
  // double fork), and one named as a program of the user's might be.
  const int status = Supervised([&](ReaderLink&) {
    if (fork() == 0) {
      if (fork() == 0) {
        // The number written here stays right after execlp, because replacing the program keeps
        // the process.
        std::ofstream(record) << getpid() << std::endl;
        execlp("sleep", "bwrap", "30", nullptr);
        _exit(1);
      }
      _exit(0);
    }
    wait(nullptr);
    // Waits up to 2 s for the record, then a little longer so that the sleep has most likely begun
    // when the reader returns.
    for (int i = 0; i < 200 && !std::ifstream(record).good(); ++i) usleep(10000);
    usleep(50000);
    return 7;
  });
  EXPECT_EQ(status, 7) << "the reader's own status";
  pid_t left = 0;
  std::ifstream(record) >> left;
  ASSERT_GT(left, 0) << "the reader's process was not started";
  EXPECT_FALSE(Alive(left)) << "what the reader left behind still runs";
}

TEST(Supervisor, AReaderThatAsksIsStartedAnewAFewTimesInARowAndNoMore) {
  const TempFolder folder;
  const auto starts = folder.Path() / "starts.txt";
  const int status = Supervised([&](ReaderLink&) {
    // Each start is a new process, so the count can live only in a file that is appended to.
    std::ofstream(starts, std::ios::app) << "start\n";
    return kStartAnewStatus;
  });
  std::ifstream in(starts);
  int count = 0;
  for (std::string line; std::getline(in, line);) ++count;
  EXPECT_EQ(count, 21) << "the first start and twenty in a row";
  EXPECT_EQ(status, 70);
}

// Once no fresh start is left, the user is told once, with the reason the
// engine gave last, by a process of its own, and the program ends with 70.
TEST(Supervisor, AnEngineThatKeepsFailingIsSaidOnceWithItsLastReason) {
  struct Row {
    const char* what;
    bool showsItsPage;
    int starts;
  };
  // The limit of three that never show is passed to both rows. The first is stopped by it after 3
  // starts. The second shows its page each time, so only the general limit applies: the first
  // start and 20 more.
  for (const Row& row : {Row{"never shows its page", false, 3}, Row{"shows its page but not for long", true, 21}}) {
    SCOPED_TRACE(row.what);
    const TempFolder folder;
    const auto starts = folder.Path() / "starts.txt";
    const auto told = folder.Path() / "told.txt";
    int count = 0;
    const int status = Supervised(
        [&](ReaderLink& supervisor) {
          std::ofstream(starts, std::ios::app) << "start\n";
          int n = 0;
          // The line just written is included, so the first start reads 1 and reports "failure 1".
          // The last one's number then tells which reason was passed on.
          std::ifstream in(starts);
          for (std::string line; std::getline(in, line);) ++n;
          if (row.showsItsPage) supervisor.SayPageShown();
          supervisor.SayEngineFailed(("failure " + std::to_string(n)).c_str());
          return kStartAnewStatus;
        },
        [&](ReaderLink&, const std::string& reason) { std::ofstream(told, std::ios::app) << reason << "\n"; },
        3);
    std::ifstream in(starts);
    for (std::string line; std::getline(in, line);) ++count;
    EXPECT_EQ(count, row.starts);
    std::ifstream said(told);
    std::vector<std::string> lines;
    for (std::string line; std::getline(said, line);) lines.push_back(line);
    // Comparing the whole list proves both that the user was told just once and that the reason is
    // that of the last start.
    EXPECT_EQ(lines, std::vector<std::string>{"failure " + std::to_string(row.starts)});
    EXPECT_EQ(status, kEngineCannotStartStatus);
  }
}

TEST(Supervisor, TheReadersScratchFolderGoesWithItHoweverItEnds) {
  const TempFolder folder;
  const auto record = folder.Path() / "scratch.txt";
  for (const bool killed : {false, true}) {
    SCOPED_TRACE(killed ? "killed" : "returned");
    // Otherwise the path recorded in the first round could pass for that of the second, whose
    // reader might have recorded none.
    std::filesystem::remove(record);
    Supervised([&](ReaderLink& supervisor) {
      const auto scratch = supervisor.ScratchFolder();
      // Asking twice must give the same folder. If it does not, nothing is recorded and the check
      // on the path below fails.
      if (!scratch || supervisor.ScratchFolder() != scratch) return 1;
      std::ofstream(std::filesystem::path(*scratch) / "store") << "compiled";
      std::ofstream(record) << *scratch;
      // SIGKILL leaves the reader no chance to tidy up, so the folder can go only by the work of
      // another process.
      if (killed) kill(getpid(), SIGKILL);
      return 0;
    });
    std::string scratch;
    std::ifstream(record) >> scratch;
    ASSERT_FALSE(scratch.empty()) << "the reader got no scratch folder";
    EXPECT_TRUE(std::filesystem::path(scratch).is_absolute());
    EXPECT_FALSE(std::filesystem::exists(scratch)) << scratch << " is left";
  }
  EXPECT_EQ(ReaderLink().ScratchFolder(), std::nullopt) << "without a supervisor there is none";
}

}  // namespace

namespace {

using State = Supervision::State;
using Step = Supervision::Step;

// What a supervision is told, at a moment counted in milliseconds from the start.
struct News {
  enum Kind { Shown, Failed, Asked, Time, Ended, StartFailed } kind;
  int at = 0;
  int status = 0;  // as waitpid gives it
  std::string reason = "";
};
// Puts the code where waitpid does: W_EXITCODE(7, 0) is 7 in the second byte, or 1792.
News Exit(int code, int at = 0) { return {News::Ended, at, W_EXITCODE(code, 0)}; }
// A bare signal number is the wait status of a process killed by that signal without a core dump.
News KilledBy(int signal, int at = 0) { return {News::Ended, at, signal}; }
News Shown(int at = 0) { return {News::Shown, at}; }
News Failed(const char* reason) { return {News::Failed, 0, 0, reason}; }
News Asked(int at = 0) { return {News::Asked, at}; }
News Time(int at) { return {News::Time, at}; }

// One row of the table: the set-up of a supervision, the events it is told in order, and what must
// be true afterwards. tells says whether there is a way to reach the user, and afterNothing
// whether the last start ended without a page shown.
struct Transitions {
  const char* what;
  FreshStarts starts;
  bool tells;
  std::vector<News> news;
  std::vector<Step> steps;  // what each piece of news that asks for a step gives
  State state;
  int exitStatus = 0;  // once Ended
  std::string reason = "";
  bool afterNothing = false;
};

// The supervisor's decisions, without a process: each row tells a
// supervision a story and reads what it decided.
TEST(Supervision, EachCaseEndsWhereItShould) {
  // Three in a row; two that never show; the second start waits 100 ms, the third 200.
  const FreshStarts few(3, 10s, 1, 100ms, 400ms, 2);
  // In the budget row the reader ends at 10 and restarts at once. It ends at 30 and waits 100 ms,
  // so 129 is too early and 130 starts it. It ends at 150, waits 200 ms and starts at 350. The end
  // at 370 finds the three used up. In the rows with a signal, the reader has 2000 ms to end
  // before it is killed and 3000 ms more to die before it is abandoned. A second signal at 1000
  // does not move the first of these times.
  const Transitions rows[] = {
      {"the reader ends normally", few, true, {Exit(0)}, {Step::Wait}, State::Ended, 0},
      {"the reader ends with a status of its own", few, true, {Exit(7)}, {Step::Wait}, State::Ended, 7},
      {"the reader crashes", few, true, {KilledBy(SIGSEGV)}, {Step::Wait}, State::Ended, 128 + SIGSEGV},
      {"the reader asks to start anew, having shown its page", few, true, {Shown(), Exit(kStartAnewStatus, 50)},
       {Step::StartReader}, State::Reading},
      {"the reader asks to start anew, having shown nothing", few, true, {Exit(kStartAnewStatus)}, {Step::StartReader},
       State::Reading, 0, "", true},
      {"two in a row never show: the engine cannot start, and the user is told", few, true,
       {Exit(kStartAnewStatus), Exit(kStartAnewStatus)}, {Step::StartReader, Step::SayCannotStart}, State::Telling, 0,
       "the web engine keeps failing", true},
      {"the engine's last reason is the one told", few, true,
       {Failed("first"), Exit(kStartAnewStatus), Failed("second"), Exit(kStartAnewStatus)},
       {Step::StartReader, Step::SayCannotStart}, State::Telling, 0, "second", true},
      {"the fresh-start budget: three in a row, each after a longer pause, then no more", few, true,
       {Shown(0), Exit(kStartAnewStatus, 10), Shown(20), Exit(kStartAnewStatus, 30), Time(129), Time(130), Shown(140),
        Exit(kStartAnewStatus, 150), Time(350), Shown(360), Exit(kStartAnewStatus, 370), Exit(0, 400)},
       {Step::StartReader, Step::Wait, Step::Wait, Step::StartReader, Step::Wait, Step::StartReader,
        Step::SayCannotStart, Step::Wait},
       State::Ended, kEngineCannotStartStatus, "the web engine keeps failing"},
      {"a start that showed its page long enough begins the count afresh", few, true,
       {Shown(0), Exit(kStartAnewStatus, 10), Shown(20), Exit(kStartAnewStatus, 30), Time(130), Shown(140),
        Exit(kStartAnewStatus, 10140)},
       {Step::StartReader, Step::Wait, Step::StartReader, Step::StartReader}, State::Reading},
      {"with nothing to tell the user by, the program ends", few, false,
       {Exit(kStartAnewStatus), Exit(kStartAnewStatus)}, {Step::StartReader, Step::SayCannotStart}, State::Ended,
       kEngineCannotStartStatus, "the web engine keeps failing", true},
      {"the user told, whatever that process ends with", few, true,
       {Exit(kStartAnewStatus), Exit(kStartAnewStatus), KilledBy(SIGSEGV)},
       {Step::StartReader, Step::SayCannotStart, Step::Wait}, State::Ended, kEngineCannotStartStatus,
       "the web engine keeps failing", true},
      {"a signal is passed on, and the reader ends in time", few, true, {Asked(0), Time(1999), Exit(0, 500)},
       {Step::PassSignal, Step::Wait, Step::Wait}, State::Ended, 0},
      {"a reader asked to end that asks to start anew is not", few, true, {Asked(0), Exit(kStartAnewStatus, 10)},
       {Step::PassSignal, Step::Wait}, State::Ended, kStartAnewStatus},
      {"a second signal is passed on too, and the deadline stays", few, true, {Asked(0), Asked(1000), Time(2000)},
       {Step::PassSignal, Step::PassSignal, Step::Kill}, State::ReaderKilled},
      {"a reader that does not end in time is made to", few, true, {Asked(0), Time(2000), KilledBy(SIGKILL, 2010)},
       {Step::PassSignal, Step::Kill, Step::Wait}, State::Ended, 128 + SIGKILL},
      {"a reader that does not end when killed is left to the system", few, true,
       {Asked(0), Time(2000), Time(4999), Time(5000)}, {Step::PassSignal, Step::Kill, Step::Wait, Step::Abandon},
       State::Ended, 128 + SIGKILL},
      {"a signal during the pause between starts ends the program at once", few, true,
       {Shown(0), Exit(kStartAnewStatus, 10), Shown(20), Exit(kStartAnewStatus, 30), Asked(40)},
       {Step::StartReader, Step::Wait, Step::Wait}, State::Ended, 0},
      {"the process that tells the user, asked to end and then killed", few, true,
       {Exit(kStartAnewStatus), Exit(kStartAnewStatus), Asked(0), Time(2000), Time(5000)},
       {Step::StartReader, Step::SayCannotStart, Step::PassSignal, Step::Kill, Step::Abandon}, State::Ended,
       kEngineCannotStartStatus, "the web engine keeps failing", true},
      {"the reader cannot be started", few, true, {{News::StartFailed}}, {Step::Wait}, State::Ended, 1},
  };
  for (const Transitions& row : rows) {
    SCOPED_TRACE(row.what);
    Supervision supervision(row.starts, row.tells);
    const auto start = Supervision::Clock::now();
    std::vector<Step> steps;
    for (const News& news : row.news) {
      // Times are computed from one starting point and never waited for, so the row that spans ten
      // seconds takes no longer than the others.
      const auto at = start + std::chrono::milliseconds(news.at);
      switch (news.kind) {
        case News::Shown:
          // This call and EngineFailed return no step, so such events add nothing to the expected
          // list. They count only when the reader ends.
          supervision.PageShown(at);
          break;
        case News::Failed:
          supervision.EngineFailed(news.reason);
          break;
        case News::Asked:
          steps.push_back(supervision.AskedToEnd(at));
          break;
        case News::Time:
          steps.push_back(supervision.TimePassed(at));
          break;
        case News::Ended:
          steps.push_back(supervision.Ended(news.status, at));
          break;
        case News::StartFailed:
          steps.push_back(supervision.StartFailed());
          break;
      }
    }
    EXPECT_EQ(steps, row.steps);
    EXPECT_EQ(supervision.Now(), row.state);
    // Rows that stop in another state have no final exit status to compare.
    if (row.state == State::Ended) {
      EXPECT_EQ(supervision.ExitStatus(), row.exitStatus);
    }
    EXPECT_EQ(supervision.Reason(), row.reason);
    EXPECT_EQ(supervision.AfterAStartThatShowedNothing(), row.afterNothing);
  }
}

TEST(Supervision, WhatRunsWaitsForATimeOnlyWhereItShould) {
  // Own times to end and to die, 500 and 700 ms. The second is counted from the moment the first
  // ran out, hence 500 + 700 = 1200 ms after the signal.
  Supervision supervision(FreshStarts(3, 10s, 0, 100ms, 400ms), true, EndTimes{500ms, 700ms});
  const auto t = Supervision::Clock::now();
  EXPECT_EQ(supervision.Deadline(), std::nullopt) << "a reader that runs is waited for without end";
  supervision.AskedToEnd(t);
  EXPECT_EQ(supervision.Deadline(), t + 500ms) << "the time to end";
  supervision.TimePassed(t + 500ms);
  EXPECT_EQ(supervision.Deadline(), t + 1200ms) << "the time to die";
}

// Looks every 5 ms without blocking. A returned status means the child has been collected and must
// not be waited for again. After nullopt it is still there, and the caller has to deal with it.
std::optional<int> StatusWithin(pid_t child, std::chrono::milliseconds timeout) {
  for (const auto until = std::chrono::steady_clock::now() + timeout; std::chrono::steady_clock::now() < until;) {
    int status = 0;
    if (waitpid(child, &status, WNOHANG) == child) return status;
    std::this_thread::sleep_for(5ms);
  }
  return std::nullopt;
}

// As Supervised, in a launcher of the test's own that is waited for only so
// long: nullopt when it has not ended by then, and it is then killed with
// all it started.
std::optional<int> SupervisedWithin(std::chrono::milliseconds timeout, const std::function<int(ReaderLink&)>& reader,
                                    const std::function<void()>& unstick = {}) {
  const pid_t child = fork();
  if (child == 0) {
    // The parent sets the same group for the child below. Whichever of the two runs first, the
    // group exists before the parent might send a signal to it.
    setpgid(0, 0);
    _exit(RunSupervised(reader, {}, FreshStarts(20, 10s, 5, 1ms, 4ms)));
  }
  setpgid(child, child);
  auto status = StatusWithin(child, timeout);
  if (!status) {
    kill(-child, SIGKILL);
    kill(-child, SIGCONT);
    // Has to come before the wait, which has no time limit: a process held in the kernel may not
    // die of the signal until it is released.
    if (unstick) unstick();
    waitpid(child, nullptr, 0);
    return std::nullopt;
  }
  return WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
}

// The count includes the two dot entries and the descriptor that reads the folder. That surplus is
// the same in each call, so only the difference between two counts means anything.
int OpenDescriptors() {
  int count = 0;
  DIR* folder = opendir("/proc/self/fd");
  while (folder && readdir(folder)) ++count;
  if (folder) closedir(folder);
  return count;
}

// From now on, no process can be started from this one: fork fails (EAGAIN).
bool RefuseForks() {
  // Loads the number of the system call and compares it twice. A match with clone skips the second
  // comparison and reaches the errno line, and a match with clone3 falls through to it. Anything
  // else jumps over that line and is allowed.
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_clone, 1, 0),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_clone3, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EAGAIN & SECCOMP_RET_DATA)),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
  // Without the first call, the kernel refuses a filter from a process that lacks privileges.
  // Neither setting can be undone, so this is for a child that will exit, not for the test
  // process.
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// Where no supervisor can be started, the reader runs alone, with nothing
// of the launcher's left open: its signal descriptor and its sockets are
// closed first.
TEST(Supervisor, AForkThatFailsLeavesNoDescriptorOpen) {
  const pid_t child = fork();
  if (child == 0) {
    // Counted before RunSupervised opens anything, so whatever is left open beyond this number
    // came from it.
    const int before = OpenDescriptors();
    if (!RefuseForks()) _exit(100);
    const int status = RunSupervised([&](ReaderLink& supervisor) {
      // A scratch folder would mean that a supervisor was running after all, which the status 101
      // reports.
      if (supervisor.ScratchFolder()) return 101;
      // Held to 99 so that a large number of open descriptors cannot be mistaken for the statuses
      // 100 and 101.
      return std::min(99, OpenDescriptors() - before);
    });
    _exit(status);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_NE(WEXITSTATUS(status), 100) << "no filter of system calls could be set here";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "descriptors left open for the reader";
}

// Goes up two levels: the reader's parent is the supervisor, and the supervisor's parent is the
// launcher. Only the first is known to getppid, so the second is read from the stat line, where
// the parent's number follows the state letter. It works only when called in the reader.
pid_t LauncherOfThisReader() {
  const auto parentOf = [](pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const auto close = line.rfind(')');
    char state = 0;
    pid_t parent = 0;
    std::istringstream(line.substr(close + 2)) >> state >> parent;
    return parent;
  };
  return parentOf(getppid());
}

// With the launcher stopped, five addresses of 60 KB are handed over at once
// (queued for it, or dropped), and once it runs again it takes them.
TEST(Supervisor, AStoppedLauncherKeepsNoReaderWaiting) {
  const TempFolder folder;
  const auto took = folder.Path() / "took.txt";
  const std::string address = "mailto:someone@example.org?body=" + std::string(60 * 1024, 'a');
  const auto status = SupervisedWithin(10s, [&](ReaderLink& supervisor) {
    const pid_t launcher = LauncherOfThisReader();
    kill(launcher, SIGSTOP);
    const auto start = std::chrono::steady_clock::now();
    int handed = 0;
    for (int i = 0; i < 5; ++i) handed += supervisor.HandToDesktop(address);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    // Written before the launcher is woken, so the figures are those of the time it was stopped.
    std::ofstream(took) << ms.count() << " " << handed;
    // A launcher left stopped could not collect the supervisor or exit, and the limit of 10 s
    // would run out.
    kill(launcher, SIGCONT);
    return 0;
  });
  // If the reader wrote no file, the values stay at -1 and fail the checks instead of looking like
  // a quick success.
  long ms = -1;
  int handed = -1;
  std::ifstream(took) >> ms >> handed;
  std::cout << "five addresses of 60 KB to a stopped launcher took " << ms << " ms, " << handed << " handed over"
            << std::endl;
  ASSERT_TRUE(status.has_value()) << "the reader was kept waiting by the stopped launcher";
  EXPECT_EQ(*status, 0);
  EXPECT_GE(ms, 0);
  EXPECT_LT(ms, 500) << "handing over waited for the launcher";
  EXPECT_EQ(handed, 5) << "room for five of the longest addresses";
}

// A process below the reader that does not end when killed, as one in
// uninterruptible sleep on a file system that hangs: the program ends
// all the same, once the time to die has passed; it does not wait for it.
TEST(Supervisor, AProcessThatWillNotEndDoesNotKeepTheProgramFromEnding) {
  HangingMount mount;
  // The test fails rather than skips where no such mount can be made.
  ASSERT_TRUE(mount.Ready()) << "no FUSE mount can be made here: it needs root and /dev/fuse";
  const TempFolder folder;
  const auto stuck = folder.Path() / "stuck.txt";
  const auto start = std::chrono::steady_clock::now();
  const auto status = SupervisedWithin(
      20s,
      [&](ReaderLink&) {
        // The child's stat call does not return while the mount hangs, which makes it the process
        // that will not end.
        const pid_t looker = fork();
        if (looker == 0) {
          struct stat info {};
          stat(mount.Hanging().c_str(), &info);
          _exit(0);
        }
        // Waits up to 5 s for the sign that the request has reached the mount. Had the reader
        // returned sooner, its child might have been killed before it got stuck.
        for (int i = 0; i < 500 && !std::filesystem::exists(mount.Seen()); ++i) usleep(10000);
        // The steady clock on Linux is shared by all processes, so this moment can be subtracted
        // from one taken in the test process.
        std::ofstream(stuck) << std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::steady_clock::now().time_since_epoch())
                                    .count();
        return std::filesystem::exists(mount.Seen()) ? 0 : 1;
      },
      [&] { mount.CutOff(); });
  const auto end = std::chrono::steady_clock::now();
  long long readerEnded = 0;
  std::ifstream(stuck) >> readerEnded;
  const auto after = std::chrono::duration_cast<std::chrono::milliseconds>(end.time_since_epoch()).count() - readerEnded;
  std::cout << "the launcher ended " << after << " ms after the reader, a process below it hanging on the mount"
            << (status ? "" : " (only once the mount was cut off)") << std::endl;
  // Done before the assertions, since a failed one leaves the test at once and would keep the
  // stuck process waiting.
  mount.CutOff();
  ASSERT_GT(readerEnded, 0) << "the reader did not run";
  ASSERT_TRUE(status.has_value()) << "the program did not end while a process below it hung ("
                                  << std::chrono::duration_cast<std::chrono::seconds>(end - start).count() << " s)";
  EXPECT_EQ(*status, 0) << "the reader's own status";
  // The time to end and the time to die come to 5 s, as in the rows for Supervision above. One
  // more second is allowed for the rest.
  EXPECT_LT(after, 6000) << "the program waited too long for the process that would not end";
}

// A fatal error logged under any domain, through the log's old calls or its
// structured ones, has the reader start anew (and tell the supervisor why)
// rather than abort.
TEST(FatalErrors, AFatalErrorUnderAnyDomainStartsTheReaderAnew) {
  const struct {
    const char* what;
    std::function<void()> log;
  } rows[] = {
      {"no domain", [] { g_log(nullptr, G_LOG_LEVEL_ERROR, "broken %d", 1); }},
      {"GLib-GIO's", [] { g_log("GLib-GIO", G_LOG_LEVEL_ERROR, "broken %d", 1); }},
      {"the engine's, structured", [] { g_log_structured("WebKit", G_LOG_LEVEL_ERROR, "MESSAGE", "broken %d", 1); }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    int told[2];
    // SOCK_SEQPACKET keeps messages whole, so a single recv gives exactly one report.
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, told), 0);
    const pid_t child = fork();
    if (child == 0) {
      const ReaderLink supervisor(-1, told[1], std::nullopt, false);
      StartAnewOnFatalError(supervisor);
      row.log();
      // Reached only if the fatal log call returns, and then status 0 fails the check for a fresh
      // start.
      _exit(0);
    }
    close(told[1]);
    int status = 0;
    waitpid(child, &status, 0);
    char said[256] = {};
    // The child has ended by now, so whatever it said is already queued. Not waiting means that a
    // silent child gives an empty text instead of blocking the test.
    const ssize_t got = recv(told[0], said, sizeof said - 1, MSG_DONTWAIT);
    close(told[0]);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == kStartAnewStatus)
        << (WIFSIGNALED(status) ? "ended by signal " + std::to_string(WTERMSIG(status)) : "ended otherwise");
    EXPECT_EQ(std::string(said, got > 0 ? static_cast<std::size_t>(got) : 0), "failed:broken 1");
  }
}

}  // namespace

namespace {

// A reader that cannot be started (its fork refused: a user's process limit
// reached) ends the program with status 1, and leaves nothing behind: the
// scratch folder made for it goes, as do the supervisor's descriptors.
TEST(Supervisor, AReaderThatCannotBeStartedEndsTheProgramAndLeavesNothing) {
  ASSERT_EQ(geteuid(), 0u) << "a process limit of a user of its own needs root to set up";
  const TempFolder tmp;
  // A user that runs nothing else, so that its count of processes is this test's alone.
  constexpr uid_t kUser = 61234;
  // The scratch folder is to be made in here by the other user, who could not write in a folder
  // owned by root.
  ASSERT_EQ(chown(tmp.Path().c_str(), kUser, kUser), 0);
  const pid_t child = fork();
  if (child == 0) {
    setenv("TMPDIR", tmp.Path().c_str(), 1);
    // The group goes first, because after setuid the process has no right to change it any more.
    if (setgid(kUser) != 0 || setuid(kUser) != 0) _exit(100);
    // The launcher and the supervisor, and no more.
    const rlimit two{2, 2};
    if (setrlimit(RLIMIT_NPROC, &two) != 0) _exit(101);
    // This reader would return 0, so a status of 1 can only mean that it did not run.
    _exit(RunSupervised([](ReaderLink&) { return 0; }));
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_LT(WEXITSTATUS(status), 100) << "the user of its own could not be set up";
  EXPECT_EQ(WEXITSTATUS(status), 1) << "the status when the reader cannot be started";
  std::vector<std::string> left;
  // Everything found is listed, not only a known name, so a scratch folder or any other leftover
  // shows up.
  for (const auto& entry : std::filesystem::directory_iterator(tmp.Path())) left.push_back(entry.path().filename());
  EXPECT_TRUE(left.empty()) << "left in the temporary folder: " << (left.empty() ? "" : left.front());
}

}  // namespace
