// Unloading the shared library right after a TCP connection: its keepalive thread must be stopped
// and joined first, or the thread would run code that is no longer mapped and take the host down.
// Where the unload must not wait for a thread (Windows' loader lock), a running keepalive thread
// holds the library instead and unloads it as it ends.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "support/system.h"
#include "support/tcp_fixture.h"
#include "vorlex.h"

namespace {

using OpenNetPortFn = int(VORLEX_CALL*)(int, const char*, unsigned char*, int*);
using CloseNetPortFn = int(VORLEX_CALL*)(int);

using vorlex::test::SharedLibrary;

TEST(Unload, RightAfterATcpConnectionTheProcessSurvives) {
  vorlex::test::TcpReader reader;
  std::thread([] {}).join();  // a sanitizer's helper thread, if any, is there before we count
  const size_t threads = vorlex::test::RunningThreads();
  // Closed first, then left open: the unload stops the keepalive either way and closes what is open.
  for (bool close_first : {true, false}) {
    SCOPED_TRACE(close_first ? "closed, then unloaded" : "unloaded while open");
    SharedLibrary lib(VORLEX_SHARED_LIBRARY);
    ASSERT_TRUE(lib.loaded()) << lib.error();
    const auto open = reinterpret_cast<OpenNetPortFn>(lib.Symbol("OpenNetPort"));
    const auto close = reinterpret_cast<CloseNetPortFn>(lib.Symbol("CloseNetPort"));
    ASSERT_NE(open, nullptr);
    ASSERT_NE(close, nullptr);
    unsigned char adr = 0xFF;
    int handle = -1;
    ASSERT_EQ(open(reader.port(), "127.0.0.1", &adr, &handle), 0);
    EXPECT_GT(vorlex::test::RunningThreads(), threads) << "a keepalive thread runs";
    if (close_first) {
      EXPECT_EQ(close(reader.port()), 0);
    }
    ASSERT_TRUE(lib.Unload());
    if (!vorlex::test::UnloadStopsLibraryThreads()) {
      // The running keepalive thread holds the library: it stays, and the host goes on. The thread
      // ends after a pass that finds nothing open, and its end unloads the library.
      if (!close_first) {
        EXPECT_TRUE(SharedLibrary::StillLoaded(VORLEX_SHARED_LIBRARY)) << "held by its keepalive thread";
        SharedLibrary again(VORLEX_SHARED_LIBRARY);
        ASSERT_TRUE(again.loaded()) << again.error();
        const auto close_again = reinterpret_cast<CloseNetPortFn>(again.Symbol("CloseNetPort"));
        ASSERT_NE(close_again, nullptr);
        EXPECT_EQ(close_again(reader.port()), 0);
        ASSERT_TRUE(again.Unload());
      }
      EXPECT_TRUE(
          vorlex::test::WaitUntil([] { return !SharedLibrary::StillLoaded(VORLEX_SHARED_LIBRARY); }, 5000))
          << "the keepalive thread's end unloads the library";
      continue;
    }
    // Else the test shows nothing. GCC marks a library with STB_GNU_UNIQUE symbols (inline
    // function statics of the standard library) as never unloadable; it is built -fno-gnu-unique.
    EXPECT_FALSE(SharedLibrary::StillLoaded(VORLEX_SHARED_LIBRARY))
        << "the library was not unloaded (built without -fno-gnu-unique?)";
    EXPECT_EQ(vorlex::test::RunningThreads(), threads) << "every keepalive thread was joined";
    // Longer than a keepalive pass: a thread left behind would have run by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  }
  // The emulator saw its clients go away.
  EXPECT_TRUE(reader.server().WaitForRequests(2, 100));
}

}  // namespace
