#include "core/pty_transport.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <string>

#include "core/posix/unique_fd.h"
#include "core/server.h"

namespace vorlex::sim {
namespace {

constexpr int kWriteWaitMs = 1000;  // a client that reads nothing for this long loses the answer

constexpr int kHangUpDrainMs = 500;  // how long a hang-up waits for the client to read what came before

class PtyConnection final : public Connection {
 public:
  // slave: the transport's own slave descriptor, which outlives this connection.
  PtyConnection(UniqueFd master, int slave) : master_(std::move(master)), slave_(slave) {}
  Descriptor fd() const override { return master_.get(); }

  ssize_t Read(uint8_t* buf, size_t cap) override {
    const ssize_t n = ::read(master_.get(), buf, cap);
    if (n > 0) return n;
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return 0;
    // EIO: no slave is open. The transport keeps one open, so this is not the client closing.
    if (n < 0 && errno == EIO) return 0;
    return -1;
  }

  bool Write(const uint8_t* data, size_t size) override {
    while (size > 0) {
      const ssize_t n = ::write(master_.get(), data, size);
      if (n > 0) {
        data += n;
        size -= static_cast<size_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno != EAGAIN) return false;
      pollfd p{master_.get(), POLLOUT, 0};
      if (::poll(&p, 1, kWriteWaitMs) <= 0) return false;
    }
    return true;
  }

  // Closing the master throws away what the client has not read yet; a line that drops mid-frame
  // has delivered the bytes before the drop, so wait (briefly) until the client has taken them.
  // Written bytes reach the slave's input queue a moment later, so the wait is for the queue to
  // have filled and emptied again; a client quick enough to empty it unseen costs the full wait.
  void HangUp() override {
    bool arrived = false;
    for (int waited = 0; waited < kHangUpDrainMs; ++waited) {
      int unread = 0;
      if (::ioctl(slave_, FIONREAD, &unread) != 0) break;
      if (unread > 0)
        arrived = true;
      else if (arrived)
        break;
      ::usleep(1000);
    }
    master_.reset();
  }

 private:
  UniqueFd master_;
  int slave_;
};

class PtyTransport final : public Transport {
 public:
  PtyTransport() {
    UniqueFd master(::posix_openpt(O_RDWR | O_NOCTTY));
    if (!master || ::grantpt(master.get()) != 0 || ::unlockpt(master.get()) != 0)
      throw std::runtime_error("vorlex-sim: cannot create a pseudo-terminal");
    const char* name = ::ptsname(master.get());
    if (name == nullptr) throw std::runtime_error("vorlex-sim: pseudo-terminal has no slave name");
    path_ = name;
    ::fcntl(master.get(), F_SETFD, FD_CLOEXEC);
    ::fcntl(master.get(), F_SETFL, ::fcntl(master.get(), F_GETFL) | O_NONBLOCK);
    // Holding a slave open keeps the master from seeing a hang-up whenever the client closes and
    // reopens the device. It is never read, and its line settings are the client's to make.
    keep_slave_.reset(::open(path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!keep_slave_) throw std::runtime_error("vorlex-sim: cannot open " + path_);
    master_ = std::move(master);
  }

  const std::string& device_path() const override { return path_; }

  std::vector<std::unique_ptr<Connection>> TakeConnections() override {
    std::vector<std::unique_ptr<Connection>> out;
    if (master_) out.push_back(std::make_unique<PtyConnection>(std::move(master_), keep_slave_.get()));
    return out;
  }

 private:
  std::string path_;
  UniqueFd master_;      // handed to the connection at start
  UniqueFd keep_slave_;  // closed last, when the transport goes
};

}  // namespace

bool PtyTransportAvailable() { return true; }

std::unique_ptr<Transport> MakePtyTransport() { return std::make_unique<PtyTransport>(); }

std::unique_ptr<Server> Server::OnPty(std::shared_ptr<Reader> reader, ServerOptions opts) {
  return Start(std::move(reader), MakePtyTransport(), opts);
}

}  // namespace vorlex::sim
