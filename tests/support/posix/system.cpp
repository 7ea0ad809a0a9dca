#include "support/system.h"

#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <stdexcept>

#include "support/tcp_fixture.h"

namespace vorlex::test {

void SetEnv(const std::string& name, const std::string& value) { ::setenv(name.c_str(), value.c_str(), 1); }
void UnsetEnv(const std::string& name) { ::unsetenv(name.c_str()); }
int ProcessId() { return static_cast<int>(::getpid()); }
const char* NotASerialLine() { return "/dev/null"; }
int ConnectionRefusedError() { return ECONNREFUSED; }

namespace {

size_t EntriesOf(const char* dir) {
  size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir)) ++n;
  return n;
}

sockaddr_in Loopback(int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  return a;
}

}  // namespace

// The iterator's own descriptor is counted every time, so counts compare.
size_t OpenDescriptors() { return EntriesOf("/proc/self/fd"); }
size_t RunningThreads() { return EntriesOf("/proc/self/task"); }

bool UnloadStopsLibraryThreads() { return true; }

SharedLibrary::SharedLibrary(const char* path) : handle_(dlopen(path, RTLD_NOW | RTLD_LOCAL)) {
  if (handle_ == nullptr) error_ = dlerror();
}
SharedLibrary::~SharedLibrary() { Unload(); }
void* SharedLibrary::Symbol(const char* name) const { return handle_ ? dlsym(handle_, name) : nullptr; }
bool SharedLibrary::Unload() {
  if (handle_ == nullptr) return false;
  const bool ok = dlclose(handle_) == 0;
  handle_ = nullptr;
  return ok;
}
bool SharedLibrary::StillLoaded(const char* path) {
  void* h = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
  if (h != nullptr) dlclose(h);
  return h != nullptr;
}

RawListener::RawListener(int backlog) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a = Loopback(0);
  socklen_t len = sizeof a;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      (backlog >= 0 && ::listen(fd, backlog) != 0) ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    if (fd >= 0) ::close(fd);
    throw std::runtime_error("cannot listen");
  }
  sock_ = fd;
  port_ = ntohs(a.sin_port);
}

RawListener::~RawListener() {
  for (size_t i = 0; i < client_count_; ++i) ::close(static_cast<int>(clients_[i]));
  ::close(static_cast<int>(sock_));
}

RawSocket RawListener::Accept() { return ::accept4(static_cast<int>(sock_), nullptr, nullptr, SOCK_CLOEXEC); }

void RawListener::FillQueue() {
  if (client_count_ == sizeof clients_ / sizeof clients_[0]) return;
  const int c = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  const sockaddr_in a = Loopback(port_);
  ::connect(c, reinterpret_cast<const sockaddr*>(&a), sizeof a);
  clients_[client_count_++] = c;
}

long RawReceive(RawSocket s, unsigned char* buf, size_t n) {
  return static_cast<long>(::recv(static_cast<int>(s), buf, n, 0));
}

long RawSend(RawSocket s, const unsigned char* bytes, size_t n) {
  return static_cast<long>(::send(static_cast<int>(s), bytes, n, MSG_NOSIGNAL));
}

void RawClose(RawSocket s, bool reset) {
  if (reset) {
    const linger hard{1, 0};  // close with a reset, not an orderly end
    ::setsockopt(static_cast<int>(s), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
  }
  ::close(static_cast<int>(s));
}

}  // namespace vorlex::test
