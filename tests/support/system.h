// What the tests need of the operating system beyond the library's own interface: the process
// environment, counts of what the process holds, loading the shared library at run time, and plain
// loopback sockets for peers the emulator does not play. posix/ and win32/ implement it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vorlex::test {

// Sets name=value in the process environment; an empty value is set, not removed.
void SetEnv(const std::string& name, const std::string& value);
void UnsetEnv(const std::string& name);
int ProcessId();
// A device that exists and opens but is no serial line ("/dev/null", "NUL").
const char* NotASerialLine();
// The system's error number for a refused connection (ECONNREFUSED, WSAECONNREFUSED).
int ConnectionRefusedError();

// Whether unloading the shared library stops and joins its threads (POSIX). Where it must not wait
// for them (Windows), a running library thread holds the library and unloads it as it ends.
bool UnloadStopsLibraryThreads();

// The shared library, loaded and unloaded at run time.
class SharedLibrary {
 public:
  explicit SharedLibrary(const char* path);
  ~SharedLibrary();  // unloads it if Unload() was not called
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;

  bool loaded() const { return handle_ != nullptr; }
  const std::string& error() const { return error_; }
  void* Symbol(const char* name) const;
  bool Unload();
  // Whether the library at `path` is still mapped into the process.
  static bool StillLoaded(const char* path);

 private:
  void* handle_ = nullptr;
  std::string error_;
};

// A socket of the tests' own; -1 is none.
using RawSocket = std::intptr_t;

// A plain listening socket on a free loopback port. A negative backlog binds the port without
// listening: a connect to it is refused at once, and no other socket can take the port meanwhile.
class RawListener {
 public:
  explicit RawListener(int backlog = 4);  // throws std::runtime_error when it cannot listen
  ~RawListener();                         // closes it and every client FillQueue made
  RawListener(const RawListener&) = delete;
  RawListener& operator=(const RawListener&) = delete;

  int port() const { return port_; }
  RawSocket Accept();  // waits for a client; -1 on failure
  // Connects a client of our own that nobody accepts: it sits in the accept queue.
  void FillQueue();

 private:
  RawSocket sock_ = -1;
  int port_ = 0;
  RawSocket clients_[64];
  size_t client_count_ = 0;
};

// Blocking receive and send; the count, 0 at the end, -1 on failure.
long RawReceive(RawSocket s, unsigned char* buf, size_t n);
long RawSend(RawSocket s, const unsigned char* bytes, size_t n);
// Closes in order, or with a reset (SO_LINGER 0) when `reset`.
void RawClose(RawSocket s, bool reset = false);

}  // namespace vorlex::test
