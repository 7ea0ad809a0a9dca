// The network transport on Winsock: a TCP listener on the loopback address, one connection per
// client, every socket non-blocking.
#include "core/tcp_transport.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <stdexcept>
#include <string>
#include <utility>

#include "core/server.h"
#include "core/win32/sockets.h"

namespace vorlex::sim {
namespace {

constexpr int kWriteWaitMs = 1000;  // a client that reads nothing for this long loses the answer

// Owns one socket and closes it once.
class UniqueSocket {
 public:
  UniqueSocket() = default;
  explicit UniqueSocket(SOCKET s) : s_(s) {}
  UniqueSocket(UniqueSocket&& other) noexcept : s_(std::exchange(other.s_, INVALID_SOCKET)) {}
  UniqueSocket& operator=(UniqueSocket&& other) noexcept {
    if (this != &other) reset(std::exchange(other.s_, INVALID_SOCKET));
    return *this;
  }
  UniqueSocket(const UniqueSocket&) = delete;
  UniqueSocket& operator=(const UniqueSocket&) = delete;
  ~UniqueSocket() { reset(); }

  SOCKET get() const { return s_; }
  explicit operator bool() const { return s_ != INVALID_SOCKET; }
  void reset(SOCKET s = INVALID_SOCKET) {
    if (s_ != INVALID_SOCKET) closesocket(s_);
    s_ = s;
  }

 private:
  SOCKET s_ = INVALID_SOCKET;
};

bool SetNonBlocking(SOCKET s) {
  u_long on = 1;
  return ioctlsocket(s, FIONBIO, &on) == 0;
}

class TcpConnection final : public Connection {
 public:
  explicit TcpConnection(UniqueSocket sock) : sock_(std::move(sock)) {}
  Descriptor fd() const override { return sock_ ? static_cast<Descriptor>(sock_.get()) : -1; }

  ssize_t Read(uint8_t* buf, size_t cap) override {
    const int n = recv(sock_.get(), reinterpret_cast<char*>(buf), static_cast<int>(cap), 0);
    if (n > 0) return n;
    if (n == SOCKET_ERROR && WSAGetLastError() == WSAEWOULDBLOCK) return 0;
    return -1;  // the client closed (0) or reset the connection
  }

  bool Write(const uint8_t* data, size_t size) override {
    while (size > 0) {
      const int n = send(sock_.get(), reinterpret_cast<const char*>(data), static_cast<int>(size), 0);
      if (n > 0) {
        data += n;
        size -= static_cast<size_t>(n);
        continue;
      }
      if (n == SOCKET_ERROR && WSAGetLastError() != WSAEWOULDBLOCK) return false;
      fd_set writable;
      FD_ZERO(&writable);
      FD_SET(sock_.get(), &writable);
      timeval tv{kWriteWaitMs / 1000, (kWriteWaitMs % 1000) * 1000};
      if (select(0, nullptr, &writable, nullptr, &tv) <= 0) return false;
    }
    return true;
  }

  // An orderly close: what was written before still reaches the client, then it reads the end.
  void HangUp() override {
    shutdown(sock_.get(), SD_SEND);
    sock_.reset();
  }

 private:
  UniqueSocket sock_;
};

}  // namespace

class TcpTransport final : public Transport {
 public:
  explicit TcpTransport(uint16_t port) {
    StartSockets();
    UniqueSocket sock(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    if (!sock || !SetNonBlocking(sock.get())) throw std::runtime_error("vorlex-sim: cannot create a socket");
    // As on POSIX: a fixed port is taken again at once while old connections linger in TIME_WAIT.
    // (Windows' SO_REUSEADDR would also let a second listener share the port; the emulator listens
    // on the loopback address only, for tests and demos.)
    const BOOL one = TRUE;
    setsockopt(sock.get(), SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&one), sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    if (bind(sock.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(sock.get(), 16) != 0)
      throw std::runtime_error("vorlex-sim: cannot listen on 127.0.0.1:" + std::to_string(port) +
                               ": Winsock error " + std::to_string(WSAGetLastError()));
    int len = sizeof addr;
    if (getsockname(sock.get(), reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      throw std::runtime_error("vorlex-sim: cannot read the listening port");
    port_ = ntohs(addr.sin_port);
    listener_ = std::move(sock);
  }

  const std::string& device_path() const override { return no_path_; }
  Descriptor listen_fd() const override { return static_cast<Descriptor>(listener_.get()); }

  std::unique_ptr<Connection> Accept() override {
    UniqueSocket client(accept(listener_.get(), nullptr, nullptr));
    if (!client || !SetNonBlocking(client.get())) return nullptr;
    // Answers go out as soon as they are written, chunk by chunk, as a reader's would.
    const BOOL one = TRUE;
    setsockopt(client.get(), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
    return std::make_unique<TcpConnection>(std::move(client));
  }

  uint16_t port() const { return port_; }

 private:
  UniqueSocket listener_;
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
