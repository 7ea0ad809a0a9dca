#include "support/system.h"

// winsock2.h before windows.h, which would bring the old winsock.h; tlhelp32.h needs both.
// clang-format off
#include <winsock2.h>
#include <windows.h>
#include <tlhelp32.h>
// clang-format on

#include <cstdio>
#include <mutex>
#include <stdexcept>

#include "support/tcp_fixture.h"

namespace vorlex::test {

namespace {

std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

void StartSockets() {
  static std::once_flag once;
  std::call_once(once, [] {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
  });
}

sockaddr_in Loopback(int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<u_short>(port));
  return a;
}

}  // namespace

// The library reads the process environment, where SetEnvironmentVariable keeps an empty value
// (the C runtime's _putenv would remove it).
void SetEnv(const std::string& name, const std::string& value) {
  SetEnvironmentVariableW(Wide(name).c_str(), Wide(value).c_str());
}
void UnsetEnv(const std::string& name) { SetEnvironmentVariableW(Wide(name).c_str(), nullptr); }
int ProcessId() { return static_cast<int>(GetCurrentProcessId()); }
const char* NotASerialLine() { return "NUL"; }
int ConnectionRefusedError() { return WSAECONNREFUSED; }

size_t OpenDescriptors() {
  DWORD n = 0;
  GetProcessHandleCount(GetCurrentProcess(), &n);
  return n;
}

size_t RunningThreads() {
  const HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snap == INVALID_HANDLE_VALUE) return 0;
  size_t n = 0;
  THREADENTRY32 t{};
  t.dwSize = sizeof t;
  for (BOOL more = Thread32First(snap, &t); more; more = Thread32Next(snap, &t))
    if (t.th32OwnerProcessID == GetCurrentProcessId()) ++n;
  CloseHandle(snap);
  return n;
}

// The file name alone: Windows finds the DLL beside the program, as it would for a user's.
std::string FileName(const char* path) {
  const std::string p = path;
  const size_t slash = p.find_last_of("/\\");
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

bool UnloadStopsLibraryThreads() { return false; }

SharedLibrary::SharedLibrary(const char* path) : handle_(LoadLibraryA(FileName(path).c_str())) {
  if (handle_ == nullptr) error_ = "LoadLibrary failed, error " + std::to_string(GetLastError());
}
SharedLibrary::~SharedLibrary() { Unload(); }
void* SharedLibrary::Symbol(const char* name) const {
  return handle_ ? reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name)) : nullptr;
}
bool SharedLibrary::Unload() {
  if (handle_ == nullptr) return false;
  const bool ok = FreeLibrary(static_cast<HMODULE>(handle_)) != 0;
  handle_ = nullptr;
  return ok;
}
bool SharedLibrary::StillLoaded(const char* path) {
  return GetModuleHandleA(FileName(path).c_str()) != nullptr;
}

RawListener::RawListener(int backlog) {
  StartSockets();
  const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in a = Loopback(0);
  int len = sizeof a;
  if (s == INVALID_SOCKET || bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      (backlog >= 0 && listen(s, backlog) != 0) ||
      getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    if (s != INVALID_SOCKET) closesocket(s);
    throw std::runtime_error("cannot listen");
  }
  sock_ = static_cast<RawSocket>(s);
  port_ = ntohs(a.sin_port);
}

RawListener::~RawListener() {
  for (size_t i = 0; i < client_count_; ++i) closesocket(static_cast<SOCKET>(clients_[i]));
  closesocket(static_cast<SOCKET>(sock_));
}

RawSocket RawListener::Accept() {
  const SOCKET c = accept(static_cast<SOCKET>(sock_), nullptr, nullptr);
  return c == INVALID_SOCKET ? -1 : static_cast<RawSocket>(c);
}

void RawListener::FillQueue() {
  if (client_count_ == sizeof clients_ / sizeof clients_[0]) return;
  const SOCKET c = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  u_long on = 1;
  ioctlsocket(c, FIONBIO, &on);
  const sockaddr_in a = Loopback(port_);
  connect(c, reinterpret_cast<const sockaddr*>(&a), sizeof a);
  clients_[client_count_++] = static_cast<RawSocket>(c);
}

long RawReceive(RawSocket s, unsigned char* buf, size_t n) {
  const int r = recv(static_cast<SOCKET>(s), reinterpret_cast<char*>(buf), static_cast<int>(n), 0);
  return r == SOCKET_ERROR ? -1 : r;
}

long RawSend(RawSocket s, const unsigned char* bytes, size_t n) {
  const int r = send(static_cast<SOCKET>(s), reinterpret_cast<const char*>(bytes), static_cast<int>(n), 0);
  return r == SOCKET_ERROR ? -1 : r;
}

void RawClose(RawSocket s, bool reset) {
  if (reset) {
    const linger hard{1, 0};  // close with a reset, not an orderly end
    setsockopt(static_cast<SOCKET>(s), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&hard),
               sizeof hard);
  }
  closesocket(static_cast<SOCKET>(s));
}

}  // namespace vorlex::test

// The C runtime buffers a pipe in blocks: a suite that a time limit kills would lose its last
// lines. Linked into every test program (cmake/windows.cmake names this symbol).
extern "C" {
int vorlex_test_unbuffered_stdout = [] {
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  return 0;
}();
}
