#pragma once
// The local socket transport: a Unix domain stream socket. The workstation
// program listens (TSocketListener), the program connects for every
// operation (ConnectSocketChannel). The socket file is made accessible to
// its owner only, and the listener accepts only peers of its own user.
#include <atomic>
#include <memory>
#include <string>

#include "termserv/proto/channel.h"

namespace kesp::ts {

class TSocketChannel : public TVirtualChannel {
 public:
  explicit TSocketChannel(int fd);
  ~TSocketChannel() override;
  int64_t Write(const void* data, int64_t count) override;
  int64_t Read(void* buffer, int64_t max, int timeoutMs) override;
  void Close() override;
  bool Closed() const override { return fClosed.load() || fPeerGone.load(); }

 private:
  int fFd;
  std::atomic<bool> fPeerGone{false};
  std::atomic<bool> fClosed{false};
};

// How long a write may wait for the other end to take data before the
// channel counts as broken (default 30 s); for all channels made later.
void SetSocketWriteTimeout(int ms);

// nullptr when nothing listens at path.
std::unique_ptr<TSocketChannel> ConnectSocketChannel(const std::string& path);

class TSocketListener {
 public:
  // Binds and listens at path (an old socket file there is replaced).
  // Throws std::runtime_error with a German text on failure.
  explicit TSocketListener(const std::string& path);
  ~TSocketListener();
  TSocketListener(const TSocketListener&) = delete;
  TSocketListener& operator=(const TSocketListener&) = delete;
  // Waits up to timeoutMs (-1: forever) for a connection of the own user;
  // nullptr on time-out or after Stop.
  std::unique_ptr<TSocketChannel> Accept(int timeoutMs);
  // Wakes a waiting Accept; thread-safe.
  void Stop();
  const std::string& Path() const { return fPath; }

 private:
  std::string fPath;
  int fFd = -1;
  int fWake[2] = {-1, -1};
};

}  // namespace kesp::ts
