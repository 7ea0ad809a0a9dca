// The bare reference client of the network benchmarks: a socket on loopback that sends the six
// bytes of a reader-information request, then polls and receives until the thirteen of its
// answer are in -- what an exchange costs with no driver in between.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>

#include "vorlex.h"

namespace vorlex::bench {

inline constexpr int kInfoRequestBytes = 6, kInfoAnswerBytes = 13;

// A connected socket with TCP_NODELAY, as the emulator has it.
inline int ConnectLoopback(uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  const int one = 1;
  ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return s;
}

class BareClient {
 public:
  explicit BareClient(uint16_t port) : sock_(ConnectLoopback(port)) { GetCRC(request_, 4); }
  ~BareClient() { ::close(sock_); }
  BareClient(const BareClient&) = delete;
  BareClient& operator=(const BareClient&) = delete;

  // Seconds for one request and its answer; -1 when the peer failed or closed.
  double RoundTrip() {
    unsigned char buf[64];
    const auto t0 = std::chrono::steady_clock::now();
    if (::send(sock_, request_, sizeof request_, MSG_NOSIGNAL) != kInfoRequestBytes) return -1;
    int got = 0;
    while (got < kInfoAnswerBytes) {
      pollfd p{sock_, POLLIN, 0};
      ::poll(&p, 1, 1000);
      const ssize_t n = ::recv(sock_, buf, sizeof buf, MSG_DONTWAIT);
      if (n > 0) got += static_cast<int>(n);
      if (n == 0) return -1;
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }

 private:
  int sock_;
  unsigned char request_[kInfoRequestBytes] = {5, 0x00, 0x00, 0x00, 0, 0};  // reader information
};

}  // namespace vorlex::bench
