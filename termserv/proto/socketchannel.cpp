/*
 * Unix domain stream socket transport. TSocketChannel wraps a connected descriptor with two flags,
 * fClosed set by Close and fPeerGone set when send or recv fails, which together give Closed. The
 * listener binds under a passing name and renames it into place. Accept polls the socket together
 * with a pipe that Stop writes to, and drops peers of another user id.
 */
#include "termserv/proto/socketchannel.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

namespace kesp::ts {

namespace {

bool FillAddress(const std::string& path, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  // The path and its terminating zero must fit sun_path, so a path exactly as long as sun_path is
  // refused.
  if (path.empty() || path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return true;
}

// Read once in each TSocketChannel constructor, so a change reaches only channels made afterwards.
std::atomic<int> gWriteTimeoutMs{30000};

}  // namespace

void SetSocketWriteTimeout(int ms) { gWriteTimeoutMs.store(ms); }

TSocketChannel::TSocketChannel(int fd) : fFd(fd) {
  // a peer that stops reading must not block a write for ever
  const int ms = gWriteTimeoutMs.load();
  timeval tv{ms / 1000, (ms % 1000) * 1000};
  ::setsockopt(fFd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

TSocketChannel::~TSocketChannel() {
  Close();
  ::close(fFd);
}

int64_t TSocketChannel::Write(const void* data, int64_t count) {
  const auto* p = static_cast<const uint8_t*>(data);
  int64_t done = 0;
  while (done < count && !fClosed.load()) {
    // MSG_NOSIGNAL keeps a vanished peer from raising SIGPIPE; the send time-out makes a stalled
    // peer show up as an error here.
    const ssize_t n = ::send(fFd, p + done, static_cast<size_t>(count - done), MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      fPeerGone.store(true);  // broken, or no progress within the write time-out
      break;
    }
    done += n;
  }
  return done;
}

int64_t TSocketChannel::Read(void* buffer, int64_t max, int timeoutMs) {
  if (max <= 0 || fClosed.load()) return 0;
  pollfd pfd{fFd, POLLIN, 0};
  for (;;) {
    const int r = ::poll(&pfd, 1, timeoutMs);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return 0;
    break;
  }
  // A Close from another thread shuts the socket down, which ends the poll; this check keeps recv
  // from running after that.
  if (fClosed.load()) return 0;
  for (;;) {
    const ssize_t n = ::recv(fFd, buffer, static_cast<size_t>(max), 0);
    if (n < 0 && errno == EINTR) continue;
    // recv returning 0 means the peer closed its end; that or an error marks the channel as gone.
    if (n <= 0) fPeerGone.store(true);
    return n > 0 ? n : 0;
  }
}

void TSocketChannel::Close() {
  // exchange lets only the first call shut the socket down.
  if (!fClosed.exchange(true)) ::shutdown(fFd, SHUT_RDWR);
}

std::unique_ptr<TSocketChannel> ConnectSocketChannel(const std::string& path) {
  sockaddr_un addr;
  if (!FillAddress(path, addr)) return nullptr;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return nullptr;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<TSocketChannel>(fd);
}

TSocketListener::TSocketListener(const std::string& path) : fPath(path) {
  // bound and listening under a passing name first, then renamed: whoever
  // sees the socket file can connect
  const std::string passing = path + ".~" + std::to_string(::getpid());
  sockaddr_un addr;
  if (!FillAddress(passing, addr)) throw std::runtime_error("Ungültiger Socket-Pfad: " + path);
  if (::pipe2(fWake, O_CLOEXEC) != 0) throw std::runtime_error("Pipe kann nicht angelegt werden");
  fFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fFd < 0) throw std::runtime_error("Socket kann nicht angelegt werden");
  struct stat st;
  // Only a stale socket under the passing name is removed; any other kind of file stays there and
  // makes bind fail.
  if (::lstat(passing.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) ::unlink(passing.c_str());
  // only the owner may connect
  const mode_t old = ::umask(077);
  const int rc = ::bind(fFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::umask(old);
  bool failed = rc != 0 || ::listen(fFd, 8) != 0;
  if (!failed && ::lstat(path.c_str(), &st) == 0 && !S_ISSOCK(st.st_mode)) {
    errno = EEXIST;  // never replaces anything but an old socket
    failed = true;
  }
  // rename puts the listening socket at path in one step, replacing an old socket there.
  if (!failed) failed = ::rename(passing.c_str(), path.c_str()) != 0;
  if (failed) {
    // errno is saved before unlink and close can change it.
    const std::string why = std::strerror(errno);
    ::unlink(passing.c_str());
    ::close(fFd);
    ::close(fWake[0]);
    ::close(fWake[1]);
    throw std::runtime_error("Socket " + path + " kann nicht geöffnet werden: " + why);
  }
}

TSocketListener::~TSocketListener() {
  ::close(fFd);
  ::unlink(fPath.c_str());
  ::close(fWake[0]);
  ::close(fWake[1]);
}

std::unique_ptr<TSocketChannel> TSocketListener::Accept(int timeoutMs) {
  for (;;) {
    pollfd pfd[2] = {{fFd, POLLIN, 0}, {fWake[0], POLLIN, 0}};
    const int r = ::poll(pfd, 2, timeoutMs);
    if (r < 0 && errno == EINTR) continue;
    // Stop's byte is never read from the pipe, so after one Stop this and every later Accept
    // return nullptr.
    if (r <= 0 || (pfd[1].revents & POLLIN)) return nullptr;
    const int fd = ::accept4(fFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      // ECONNABORTED: the client gave up before accept; wait for the next one.
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return nullptr;
    }
    ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != ::getuid()) {
      ::close(fd);  // a peer of another user
      continue;
    }
    return std::make_unique<TSocketChannel>(fd);
  }
}

void TSocketListener::Stop() {
  const char c = 1;
  [[maybe_unused]] ssize_t n = ::write(fWake[1], &c, 1);
}

}  // namespace kesp::ts
