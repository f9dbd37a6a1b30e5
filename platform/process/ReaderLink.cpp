/*
 * Sends the reader's messages through its two sockets, each with a single send that neither waits
 * nor raises SIGPIPE. A failed send of an address is reported to the caller, while the result of
 * those to the supervisor is ignored.
 */
#include "ReaderLink.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Sends one message without waiting: true once it is sent whole.
bool SendNow(int socket, const void* data, std::size_t size) {
  return send(socket, data, size, MSG_NOSIGNAL | MSG_DONTWAIT) == static_cast<ssize_t>(size);
}

}  // namespace

bool ReaderLink::HandToDesktop(const std::string& uri) const {
  if (launcher_ < 0 || uri.size() > kLongestAddress) return false;
  if (SendNow(launcher_, uri.data(), uri.size())) return true;
  const bool full = errno == EAGAIN || errno == EWOULDBLOCK;
  std::fprintf(stderr, "marvo-viewer: %.60s%s was not handed over: %s\n", uri.c_str(), uri.size() > 60 ? "..." : "",
               full ? "the launcher takes nothing now" : std::strerror(errno));
  return false;
}

void ReaderLink::SayPageShown() {
  if (saidShown_ || supervisor_ < 0) return;
  // Set before the send, so a message that could not go is not tried again.
  saidShown_ = true;
  SendNow(supervisor_, kSayShown, std::strlen(kSayShown));
}

void ReaderLink::SayEngineFailed(const char* reason) const {
  if (supervisor_ < 0) return;
  char said[kLongestRequest];
  const std::size_t prefix = std::strlen(kSayFailed);
  std::memcpy(said, kSayFailed, prefix);
  // Cut to what the buffer has left: 2048 bytes less the 7 of "failed:" leave 2041. A null reason
  // sends the prefix alone.
  const std::size_t length = std::min(reason ? std::strlen(reason) : 0, sizeof said - prefix);
  if (length) std::memcpy(said + prefix, reason, length);
  SendNow(supervisor_, said, prefix + length);
}
