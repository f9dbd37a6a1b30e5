// A file descriptor that is closed with its holder, and a pair of connected
// sockets made of two; what a process opens is closed on every way out.
#pragma once

#include <sys/socket.h>
#include <unistd.h>

#include <optional>
#include <utility>

class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() { Close(); }
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) {
      Close();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  int Get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

// Two sockets that keep each message whole (SOCK_SEQPACKET), closed on exec.
struct SocketPair {
  Descriptor one, other;
  static std::optional<SocketPair> Make() {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) return std::nullopt;
    return SocketPair{Descriptor(ends[0]), Descriptor(ends[1])};
  }
};
