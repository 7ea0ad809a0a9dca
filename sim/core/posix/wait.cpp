#include "core/wait.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace vorlex::sim {

StopSignal::StopSignal() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("vorlex-sim: cannot create a pipe");
  read_ = fds[0];
  write_ = fds[1];
}

StopSignal::~StopSignal() {
  ::close(static_cast<int>(read_));
  ::close(static_cast<int>(write_));
}

void StopSignal::Raise() {
  const uint8_t stop = 1;
  [[maybe_unused]] ssize_t n = ::write(static_cast<int>(write_), &stop, 1);
}

bool WaitReadable(const std::vector<Descriptor>& fds, int timeout_ms, std::vector<char>* ready) {
  std::vector<pollfd> polled;
  polled.reserve(fds.size());
  for (Descriptor fd : fds) polled.push_back({static_cast<int>(fd), POLLIN, 0});
  int r;
  do {
    r = ::poll(polled.data(), polled.size(), timeout_ms);
  } while (r < 0 && errno == EINTR);
  if (r < 0) return false;
  ready->assign(fds.size(), 0);
  for (size_t i = 0; i < fds.size(); ++i) (*ready)[i] = polled[i].revents != 0;
  return true;
}

}  // namespace vorlex::sim
