// Unloading the shared library right after a TCP connection: its keepalive thread must be stopped
// and joined first, or the thread would run code that is no longer mapped and take the host down.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "support/tcp_fixture.h"

namespace {

using OpenNetPortFn = int (*)(int, const char*, unsigned char*, int*);
using CloseNetPortFn = int (*)(int);

struct Library {
  void* handle = nullptr;
  OpenNetPortFn open = nullptr;
  CloseNetPortFn close = nullptr;
};

Library Load() {
  Library lib;
  lib.handle = dlopen(VORLEX_SHARED_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  if (lib.handle == nullptr) return lib;
  lib.open = reinterpret_cast<OpenNetPortFn>(dlsym(lib.handle, "OpenNetPort"));
  lib.close = reinterpret_cast<CloseNetPortFn>(dlsym(lib.handle, "CloseNetPort"));
  return lib;
}

bool StillLoaded() {
  void* h = dlopen(VORLEX_SHARED_LIBRARY, RTLD_NOW | RTLD_NOLOAD);
  if (h != nullptr) dlclose(h);
  return h != nullptr;
}

TEST(Unload, RightAfterATcpConnectionTheProcessSurvives) {
  vorlex::test::TcpReader reader;
  std::thread([] {}).join();  // a sanitizer's helper thread, if any, is there before we count
  const size_t threads = vorlex::test::RunningThreads();
  // Closed first, then left open: the unload stops the keepalive either way and closes what is open.
  for (bool close_first : {true, false}) {
    SCOPED_TRACE(close_first ? "closed, then unloaded" : "unloaded while open");
    Library lib = Load();
    ASSERT_NE(lib.handle, nullptr) << dlerror();
    ASSERT_NE(lib.open, nullptr);
    ASSERT_NE(lib.close, nullptr);
    unsigned char adr = 0xFF;
    int handle = -1;
    ASSERT_EQ(lib.open(reader.port(), "127.0.0.1", &adr, &handle), 0);
    EXPECT_GT(vorlex::test::RunningThreads(), threads) << "a keepalive thread runs";
    if (close_first) {
      EXPECT_EQ(lib.close(reader.port()), 0);
    }
    ASSERT_EQ(dlclose(lib.handle), 0);
    // Else the test shows nothing. GCC marks a library with STB_GNU_UNIQUE symbols (inline
    // function statics of the standard library) as never unloadable; it is built -fno-gnu-unique.
    EXPECT_FALSE(StillLoaded()) << "the library was not unloaded (built without -fno-gnu-unique?)";
    EXPECT_EQ(vorlex::test::RunningThreads(), threads) << "every keepalive thread was joined";
    // Longer than a keepalive pass: a thread left behind would have run by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  }
  // The emulator saw its clients go away.
  EXPECT_TRUE(reader.server().WaitForRequests(2, 100));
}

}  // namespace
