// What the reader is handed by the processes above it: the launcher, which
// hands addresses to the desktop's programs, and the supervisor, which made
// it a scratch folder and is told how it fares. Nothing the reader says to
// either ever waits for it: what cannot be sent at once (a launcher that is
// stopped, say) is dropped, with a line on standard error.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>

// The status with which the reader says that the web engine failed in a way
// it cannot come back from, and asks to be started anew.
inline constexpr int kStartAnewStatus = 75;

// What the reader says to the supervisor, and the longest it says.
inline constexpr const char* kSayShown = "shown";
inline constexpr const char* kSayFailed = "failed:";
inline constexpr std::size_t kLongestRequest = 2048;
// The longest address handed over.
inline constexpr std::size_t kLongestAddress = 64 * 1024;

class ReaderLink {
 public:
  // A reader that nothing is above: there is no launcher or supervisor to
  // ask or tell.
  ReaderLink() = default;
  // The reader's ends of its sockets to the launcher and the supervisor,
  // which it holds for as long as it runs; a copy speaks through the same.
  ReaderLink(int launcher, int supervisor, std::optional<std::string> scratchFolder,
             bool afterAStartThatShowedNothing)
      : launcher_(launcher),
        supervisor_(supervisor),
        scratch_(std::move(scratchFolder)),
        afterNothing_(afterAStartThatShowedNothing) {}

  // Hands the address to the desktop's program for its scheme, through the
  // launcher. False when it was not handed over: there is no launcher, or it
  // takes nothing now.
  bool HandToDesktop(const std::string& uri) const;
  // A temporary folder of the reader's own, made by the supervisor before it
  // started and removed by it once the reader has ended, however it ends.
  const std::optional<std::string>& ScratchFolder() const { return scratch_; }
  // Its page has shown; a start counts as good from then on. Said once.
  void SayPageShown();
  // Whether it was started anew after a start that failed before its page
  // showed. Its window then waits for its page, so that an engine that
  // fails at once does not have a window come and go at each start.
  bool StartedAfterAStartThatShowedNothing() const { return afterNothing_; }
  // From the engine's fatal error, on any thread: why it failed, for the
  // supervisor to tell the user should it fail so again and again. Makes
  // only a system call.
  void SayEngineFailed(const char* reason) const;

 private:
  int launcher_ = -1;
  int supervisor_ = -1;
  std::optional<std::string> scratch_;
  bool afterNothing_ = false;
  bool saidShown_ = false;
};
