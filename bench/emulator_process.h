// A child process serving emulated readers on loopback ports, one listener each, so that the
// emulators' memory and CPU time stay out of the measuring process. The ports come back through a
// pipe; the child ends when the pipe from the parent closes.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <exception>
#include <memory>
#include <vector>

#include "core/deck.h"
#include "core/server.h"

namespace vorlex::bench {

class EmulatorProcess {
 public:
  // `count` listeners on free ports the kernel picks, or, with `first_port`, on the free ports from
  // there on, as close together as they come (the library's port table is indexed by port, so
  // neighbouring indices share its pages). One reader model answers on all of them: the default
  // deck's, or with `empty_field` one without cards.
  explicit EmulatorProcess(int count, uint16_t first_port = 0, bool empty_field = false) {
    int up[2], down[2];
    if (::pipe(up) != 0 || ::pipe(down) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(up[0]);
      ::close(down[1]);
      Serve(count, first_port, empty_field, up[1], down[0]);
      ::_exit(0);
    }
    ::close(up[1]);
    ::close(down[0]);
    stop_ = down[1];
    for (int i = 0; i < count; ++i) {
      uint16_t port = 0;
      if (::read(up[0], &port, sizeof port) != sizeof port) break;
      ports_.push_back(port);
    }
    ::close(up[0]);
  }
  ~EmulatorProcess() {
    if (stop_ >= 0) ::close(stop_);
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  }
  EmulatorProcess(const EmulatorProcess&) = delete;
  EmulatorProcess& operator=(const EmulatorProcess&) = delete;

  const std::vector<uint16_t>& ports() const { return ports_; }

 private:
  static void Serve(int count, uint16_t first_port, bool empty_field, int up, int down) {
    const auto reader = empty_field ? sim::BuildReader(nlohmann::json{{"cards", nlohmann::json::array()}})
                                    : sim::DefaultReader();
    std::vector<std::unique_ptr<sim::Server>> servers;
    for (int port = first_port; static_cast<int>(servers.size()) < count && port <= 65535; ++port) {
      try {
        servers.push_back(sim::Server::OnTcp(reader, static_cast<uint16_t>(first_port == 0 ? 0 : port)));
      } catch (const std::exception&) {
        if (first_port == 0) ::_exit(1);
        continue;  // taken: the next one
      }
      const uint16_t p = servers.back()->tcp_port();
      if (::write(up, &p, sizeof p) != sizeof p) ::_exit(1);
    }
    ::close(up);
    char c;
    while (::read(down, &c, 1) > 0) {
    }
  }

  pid_t pid_ = -1;
  int stop_ = -1;
  std::vector<uint16_t> ports_;
};

}  // namespace vorlex::bench
