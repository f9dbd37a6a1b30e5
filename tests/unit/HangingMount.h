// A file system that hangs, as a network or FUSE mount whose server has
// stopped answering: a FUSE mount served by a thread of the test's own that
// reads each request and answers none (the first, which sets the mount up,
// aside). A process that looks a path up on it waits in uninterruptible
// sleep, which no signal ends, SIGKILL included, until the mount is cut off.
// Mounting needs root and /dev/fuse; Ready() tells.
#pragma once

#include <fcntl.h>
#include <linux/fuse.h>
#include <sys/mount.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "TempFolder.h"

class HangingMount {
 public:
  HangingMount() {
    point_ = folder_.Path() / "mount";
    std::filesystem::create_directory(point_);
    fuse_ = open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (fuse_ < 0) return;
    const std::string options = "fd=" + std::to_string(fuse_) + ",rootmode=40000,user_id=0,group_id=0,allow_other";
    if (mount("marvo-hanging", point_.c_str(), "fuse", MS_NOSUID | MS_NODEV, options.c_str()) != 0) return;
    mounted_ = true;
    server_ = std::thread([this] { Serve(); });
  }
  ~HangingMount() { CutOff(); }
  HangingMount(const HangingMount&) = delete;
  HangingMount& operator=(const HangingMount&) = delete;

  bool Ready() const { return mounted_; }
  // A path whose look-up hangs.
  std::filesystem::path Hanging() const { return point_ / "hanging"; }
  // Made once a request has been read and left unanswered.
  std::filesystem::path Seen() const { return folder_.Path() / "seen"; }

  // Every request fails from now on, and whatever waits on one ends.
  void CutOff() {
    if (mounted_) {
      umount2(point_.c_str(), MNT_FORCE);
      umount2(point_.c_str(), MNT_DETACH);
      mounted_ = false;
    }
    if (server_.joinable()) server_.join();
    if (fuse_ >= 0) close(fuse_);
    fuse_ = -1;
  }

 private:
  void Serve() {
    std::vector<char> request(1 << 20);
    for (;;) {
      const ssize_t got = read(fuse_, request.data(), request.size());
      if (got < 0 && errno == EINTR) continue;
      if (got < static_cast<ssize_t>(sizeof(fuse_in_header))) return;  // cut off
      fuse_in_header in;
      std::memcpy(&in, request.data(), sizeof in);
      if (in.opcode != FUSE_INIT) {
        std::ofstream(Seen()) << in.opcode;
        continue;
      }
      struct {
        fuse_out_header header;
        fuse_init_out init;
      } answer{};
      answer.header.len = sizeof answer;
      answer.header.unique = in.unique;
      answer.init.major = FUSE_KERNEL_VERSION;
      answer.init.minor = FUSE_KERNEL_MINOR_VERSION;
      answer.init.max_write = 4096;
      answer.init.max_background = 16;
      answer.init.congestion_threshold = 12;
      answer.init.time_gran = 1;
      if (write(fuse_, &answer, sizeof answer) != static_cast<ssize_t>(sizeof answer)) return;
    }
  }

  TempFolder folder_;
  std::filesystem::path point_;
  int fuse_ = -1;
  bool mounted_ = false;
  std::thread server_;
};
