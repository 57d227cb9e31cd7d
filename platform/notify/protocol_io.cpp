// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/notify/protocol_io.h"

#include <cerrno>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace alvora::notify {
namespace {

// Waits until fd is ready for the events or the deadline passes.
bool WaitFor(int fd, short events, int64_t deadline_ms) {
  // The time left is worked out anew on each pass, so signals that interrupt poll() cannot stretch
  // the wait beyond the deadline.
  for (;;) {
    int64_t left = deadline_ms - MonotonicMs();
    if (left <= 0) {
      errno = ETIMEDOUT;
      return false;
    }
    pollfd entry{fd, events, 0};
    int ready = poll(&entry, 1, static_cast<int>(left));
    // poll() also reports errors and hang-ups that were not asked for. They count as ready, and
    // the recv or send that follows finds out what happened.
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return false;
  }
}

bool ReadExactly(int fd, char* buffer, size_t size, int64_t deadline_ms) {
  size_t done = 0;
  // A size of 0 succeeds at once without waiting, which is how a frame with an empty payload is
  // read.
  while (done < size) {
    if (!WaitFor(fd, POLLIN, deadline_ms)) return false;
    // The socket from ConnectToService is a blocking one; without MSG_DONTWAIT this call could
    // sleep past the deadline if the data were gone after all.
    ssize_t got = recv(fd, buffer + done, size - done, MSG_DONTWAIT);
    if (got == 0) {
      // An end of stream is no error to recv, which leaves errno alone, so a reason is set for the
      // caller.
      errno = ECONNRESET;
      return false;
    }
    if (got < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return false;
    }
    done += static_cast<size_t>(got);
  }
  return true;
}

}  // namespace

int64_t MonotonicMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Asks the kernel rather than the peer. If the credentials cannot be had in full, the peer counts
// as a stranger.
bool PeerIsSameUser(int fd) {
  ucred peer{};
  socklen_t size = sizeof peer;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || size != sizeof peer) {
    return false;
  }
  return peer.uid == geteuid();
}

int ConnectToService(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.empty()) {  // no private runtime folder: it was refused, with its reason on stderr
    errno = EPERM;
    return -1;
  }
  if (path.size() >= sizeof address.sun_path) {
    errno = ENAMETOOLONG;
    return -1;
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  // Non-blocking for the connect alone: a service that is stopped does not accept, its queue of
  // connections fills, and a blocking connect would then wait for as long as it stays stopped
  // (EAGAIN instead). The caller gets the descriptor as it always did.
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  int result;
  do {
    result = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  } while (result != 0 && errno == EINTR);
  if (result == 0) {
    const int flags = fcntl(fd, F_GETFL);
    result = flags < 0 ? -1 : fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  }
  if (result != 0) {
    int saved = errno;
    close(fd);
    errno = saved;
    return -1;
  }
  // The folder is private, but a socket we did not make could still have been put there.
  if (!PeerIsSameUser(fd)) {
    close(fd);
    errno = EPERM;
    return -1;
  }
  return fd;
}

bool SendAll(int fd, const std::string& data, int64_t deadline_ms) {
  size_t done = 0;
  while (done < data.size()) {
    if (!WaitFor(fd, POLLOUT, deadline_ms)) return false;
    // With MSG_NOSIGNAL a peer that has closed its end gives EPIPE here instead of a SIGPIPE that
    // could end the process.
    ssize_t sent = send(fd, data.data() + done, data.size() - done, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return false;
    }
    done += static_cast<size_t>(sent);
  }
  return true;
}

bool ReadFrame(int fd, uint32_t limit, std::string* payload, int64_t deadline_ms) {
  char header[kHeaderSize];
  uint32_t length = 0;
  if (!ReadExactly(fd, header, sizeof header, deadline_ms)) return false;
  // The announced length is held to the limit before the buffer is sized from it, so a bad header
  // cannot cause a huge allocation.
  if (!ParseHeader(header, limit, &length)) {
    errno = EPROTO;
    return false;
  }
  payload->assign(length, '\0');
  return ReadExactly(fd, payload->data(), length, deadline_ms);
}

// Sending and reading share one absolute deadline, so time spent on the request is taken from the
// time left for the reply.
bool Exchange(const Request& request, Reply* reply, int64_t deadline_ms) {
  int fd = ConnectToService(SocketPath());
  if (fd < 0) return false;
  std::string payload;
  bool ok = SendAll(fd, EncodeRequest(request), deadline_ms) &&
            ReadFrame(fd, kMaxReplyPayload, &payload, deadline_ms) && DecodeReply(payload, reply);
  int saved = errno;
  close(fd);
  errno = saved;
  return ok;
}

}  // namespace alvora::notify
