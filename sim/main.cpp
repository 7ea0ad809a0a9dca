// vorlex-sim: a virtual reader with virtual cards, served on a pseudo-terminal.
#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>

#include "core/deck.h"
#include "core/reader.h"
#include "core/server.h"

namespace {

constexpr const char* kUsage =
    "usage: vorlex-sim [--com N] [--deck FILE] [--baud B]\n"
    "  Serves an emulated reader on a pseudo-terminal and prints VORLEX_COM<N>=<device>;\n"
    "  point the library's VORLEX_COM<N> at that device. Runs until SIGINT or SIGTERM.\n"
    "  --com N     the N in the printed line (1-255, default 1)\n"
    "  --deck FILE the reader settings and cards, as JSON (default: one card of each kind)\n"
    "  --baud B    pace the line at B baud, 8N1 (default: unpaced)\n"
    "  --help      this text\n";

bool ParseInt(const char* text, int low, int high, int& out) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || v < low || v > high) return false;
  out = static_cast<int>(v);
  return true;
}

int Fail(const std::string& message) {
  std::cerr << "vorlex-sim: " << message << "\n" << kUsage;
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int com = 1;
  int baud = 0;
  std::string deck_path;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return 0;
    } else if (arg == "--com") {
      if (!has_value || !ParseInt(argv[++i], 1, 255, com)) return Fail("--com needs a number 1-255");
    } else if (arg == "--baud") {
      if (!has_value || !ParseInt(argv[++i], 1, 4'000'000, baud)) return Fail("--baud needs a positive number");
    } else if (arg == "--deck") {
      if (!has_value) return Fail("--deck needs a file");
      deck_path = argv[++i];
    } else {
      return Fail("unknown argument " + arg);
    }
  }

  // Block the stop signals before any thread starts, so that only sigwait below receives them.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);

  try {
    auto reader = deck_path.empty() ? vorlex::sim::DefaultReader()
                                    : vorlex::sim::BuildReader(vorlex::sim::LoadDeck(deck_path));
    auto server = vorlex::sim::Server::OnPty(reader, vorlex::sim::ServerOptions{baud});
    std::printf("VORLEX_COM%d=%s\n", com, server->device_path().c_str());
    std::fflush(stdout);
    int sig = 0;
    sigwait(&stop, &sig);
  } catch (const std::exception& e) {
    std::cerr << "vorlex-sim: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
