#include "core/tcp_transport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include "core/posix/unique_fd.h"
#include "core/server.h"

namespace vorlex::sim {
namespace {

constexpr int kWriteWaitMs = 1000;  // a client that reads nothing for this long loses the answer

class TcpConnection final : public Connection {
 public:
  explicit TcpConnection(UniqueFd sock) : sock_(std::move(sock)) {}
  Descriptor fd() const override { return sock_.get(); }

  ssize_t Read(uint8_t* buf, size_t cap) override {
    const ssize_t n = ::recv(sock_.get(), buf, cap, MSG_DONTWAIT);
    if (n > 0) return n;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return 0;
    return -1;  // the client closed (0) or reset the connection
  }

  bool Write(const uint8_t* data, size_t size) override {
    while (size > 0) {
      const ssize_t n = ::send(sock_.get(), data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) {
        data += n;
        size -= static_cast<size_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
      pollfd p{sock_.get(), POLLOUT, 0};
      if (::poll(&p, 1, kWriteWaitMs) <= 0) return false;
    }
    return true;
  }

  // An orderly close: what was written before still reaches the client, then it reads the end.
  void HangUp() override {
    ::shutdown(sock_.get(), SHUT_WR);
    sock_.reset();
  }

 private:
  UniqueFd sock_;
};

}  // namespace

class TcpTransport final : public Transport {
 public:
  explicit TcpTransport(uint16_t port) {
    UniqueFd sock(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!sock) throw std::runtime_error("vorlex-sim: cannot create a socket");
    const int one = 1;
    ::setsockopt(sock.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    if (::bind(sock.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(sock.get(), 16) != 0)
      throw std::runtime_error("vorlex-sim: cannot listen on 127.0.0.1:" + std::to_string(port) + ": " +
                               std::strerror(errno));
    socklen_t len = sizeof addr;
    if (::getsockname(sock.get(), reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      throw std::runtime_error("vorlex-sim: cannot read the listening port");
    port_ = ntohs(addr.sin_port);
    listener_ = std::move(sock);
  }

  const std::string& device_path() const override { return no_path_; }
  Descriptor listen_fd() const override { return listener_.get(); }

  std::unique_ptr<Connection> Accept() override {
    UniqueFd client(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (!client) return nullptr;
    // Answers go out as soon as they are written, chunk by chunk, as a reader's would.
    const int one = 1;
    ::setsockopt(client.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return std::make_unique<TcpConnection>(std::move(client));
  }

  uint16_t port() const { return port_; }

 private:
  UniqueFd listener_;
  uint16_t port_ = 0;
  const std::string no_path_;
};

std::unique_ptr<Transport> MakeTcpTransport(uint16_t port) { return std::make_unique<TcpTransport>(port); }

uint16_t TcpPortOf(const Transport& transport) {
  const auto* tcp = dynamic_cast<const TcpTransport*>(&transport);
  return tcp != nullptr ? tcp->port() : 0;
}

std::unique_ptr<Server> Server::OnTcp(std::shared_ptr<Reader> reader, uint16_t port, ServerOptions opts) {
  auto transport = MakeTcpTransport(port);
  const uint16_t bound = TcpPortOf(*transport);
  auto server = Start(std::move(reader), std::move(transport), opts);
  server->tcp_port_ = bound;
  return server;
}

}  // namespace vorlex::sim
