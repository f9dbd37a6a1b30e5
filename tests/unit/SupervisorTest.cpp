#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "Supervisor.h"
#include "TempFolder.h"

namespace {

using namespace std::chrono_literals;

TEST(FreshStarts, AFewInARowAndAGoodStartBeginsTheCountAfresh) {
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
  FreshStarts starts(20, 10s, 5, 1ms, 1ms, 3);
  EXPECT_TRUE(starts.MayStartAgain(0ms));
  EXPECT_TRUE(starts.MayStartAgain(0ms));
  EXPECT_TRUE(starts.MayStartAgain(1ms)) << "a start that showed its page, however briefly, breaks the row";
  EXPECT_TRUE(starts.MayStartAgain(0ms));
  EXPECT_TRUE(starts.MayStartAgain(0ms));
  EXPECT_FALSE(starts.MayStartAgain(0ms)) << "the third in a row that never showed";
}

TEST(FreshStarts, AfterAFewQuickStartsEachWaitsLongerUpToALimit) {
  FreshStarts starts(20, 10s, 2, 250ms, 1s);
  std::vector<long> pauses;
  for (int i = 0; i < 7; ++i) {
    ASSERT_TRUE(starts.MayStartAgain(0ms));
    pauses.push_back(starts.Pause().count());
  }
  EXPECT_EQ(pauses, (std::vector<long>{0, 0, 250, 500, 1000, 1000, 1000}));
  ASSERT_TRUE(starts.MayStartAgain(10s));
  EXPECT_EQ(starts.Pause().count(), 0) << "a good start begins the pauses afresh too";
}

bool Alive(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  const auto close = line.rfind(')');
  return close != std::string::npos && line.size() > close + 2 && line[close + 2] != 'Z';
}

// The supervised program runs in a process of its own, below the one that
// called: each case is run from a child of the test, which waits for it.
int Supervised(const std::function<int()>& reader, const std::function<void(const std::string&)>& sayCannotStart = {},
               int neverShownInARow = std::numeric_limits<int>::max()) {
  const pid_t child = fork();
  // The reader's count, with pauses too short to wait for.
  if (child == 0) {
    _exit(RunSupervised(reader, sayCannotStart, FreshStarts(20, 10s, 5, 1ms, 4ms, neverShownInARow)));
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Supervisor, WhatTheReaderLeavesBehindEndsWithItWhateverItIsCalled) {
  const TempFolder folder;
  const auto record = folder.Path() / "left.txt";
  // The reader starts a process that outlives it, orphaned at once (a
  // double fork), and one named as a program of the user's might be.
  const int status = Supervised([&] {
    if (fork() == 0) {
      if (fork() == 0) {
        std::ofstream(record) << getpid() << std::endl;
        execlp("sleep", "bwrap", "30", nullptr);
        _exit(1);
      }
      _exit(0);
    }
    wait(nullptr);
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
  const int status = Supervised([&] {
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
  for (const Row& row : {Row{"never shows its page", false, 3}, Row{"shows its page but not for long", true, 21}}) {
    SCOPED_TRACE(row.what);
    const TempFolder folder;
    const auto starts = folder.Path() / "starts.txt";
    const auto told = folder.Path() / "told.txt";
    int count = 0;
    const int status = Supervised(
        [&] {
          std::ofstream(starts, std::ios::app) << "start\n";
          int n = 0;
          std::ifstream in(starts);
          for (std::string line; std::getline(in, line);) ++n;
          if (row.showsItsPage) SayPageShown();
          SayEngineFailed(("failure " + std::to_string(n)).c_str());
          return kStartAnewStatus;
        },
        [&](const std::string& reason) { std::ofstream(told, std::ios::app) << reason << "\n"; },
        3);
    std::ifstream in(starts);
    for (std::string line; std::getline(in, line);) ++count;
    EXPECT_EQ(count, row.starts);
    std::ifstream said(told);
    std::vector<std::string> lines;
    for (std::string line; std::getline(said, line);) lines.push_back(line);
    EXPECT_EQ(lines, std::vector<std::string>{"failure " + std::to_string(row.starts)});
    EXPECT_EQ(status, kEngineCannotStartStatus);
  }
}

TEST(Supervisor, TheReadersScratchFolderGoesWithItHoweverItEnds) {
  const TempFolder folder;
  const auto record = folder.Path() / "scratch.txt";
  for (const bool killed : {false, true}) {
    SCOPED_TRACE(killed ? "killed" : "returned");
    std::filesystem::remove(record);
    Supervised([&] {
      const auto scratch = ScratchFolder();
      if (!scratch || ScratchFolder() != scratch) return 1;
      std::ofstream(std::filesystem::path(*scratch) / "store") << "compiled";
      std::ofstream(record) << *scratch;
      if (killed) kill(getpid(), SIGKILL);
      return 0;
    });
    std::string scratch;
    std::ifstream(record) >> scratch;
    ASSERT_FALSE(scratch.empty()) << "the reader got no scratch folder";
    EXPECT_TRUE(std::filesystem::path(scratch).is_absolute());
    EXPECT_FALSE(std::filesystem::exists(scratch)) << scratch << " is left";
  }
  EXPECT_EQ(ScratchFolder(), std::nullopt) << "without a supervisor there is none";
}

}  // namespace
