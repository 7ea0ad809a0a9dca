// vorlex-sim: a virtual reader with virtual cards, served on a pseudo-terminal or a TCP port.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <optional>
#include <string>

#include "core/deck.h"
#include "core/reader.h"
#include "core/server.h"
#include "core/stdin_lines.h"
#include "core/stop_request.h"
#include "field_control.h"

namespace {

constexpr const char* kUsage =
    "usage: vorlex-sim [--com N | --tcp PORT] [--deck FILE] [--baud B] [--control] [--hostile SEED]\n"
    "  Serves an emulated reader on a pseudo-terminal and prints VORLEX_COM<N>=<device>;\n"
    "  point the library's VORLEX_COM<N> at that device. Runs until SIGINT or SIGTERM.\n"
    "  --com N     the N in the printed line (1-255, default 1)\n"
    "  --tcp PORT  serve on TCP 127.0.0.1:PORT instead (1024-65535; 0: any free port) and print\n"
    "              VORLEX_TCP=127.0.0.1:<port>; open it as port index <port>\n"
    "  --deck FILE the reader settings and cards, as JSON (default: one card of each kind)\n"
    "  --baud B    pace the line at B baud, 8N1 (default: unpaced)\n"
    "  --control   read field commands on standard input, one a line, each answered with one line:\n"
    "              add <deck entry as JSON>, remove <UID hex>, vanish, back (the reader goes\n"
    "              away and comes back: TCP drops its clients and takes none, a line goes silent)\n"
    "  --hostile SEED  spoil the answers (wrong lengths, statuses, chains, silence, hang-ups, bad\n"
    "              card blocks, ...) as chosen from SEED (0-18446744073709551615), to test a host\n"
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
  int tcp = -1;  // -1: serve on a pseudo-terminal
  std::string deck_path;
  bool control = false;
  std::optional<uint64_t> hostile_seed;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return 0;
    } else if (arg == "--com") {
      if (!has_value || !ParseInt(argv[++i], 1, 255, com)) return Fail("--com needs a number 1-255");
    } else if (arg == "--tcp") {
      if (!has_value || !ParseInt(argv[++i], 0, 65535, tcp) || (tcp != 0 && tcp < 1024))
        return Fail("--tcp needs a port 1024-65535, or 0 for any free port");
    } else if (arg == "--baud") {
      if (!has_value || !ParseInt(argv[++i], 1, 4'000'000, baud))
        return Fail("--baud needs a positive number");
    } else if (arg == "--control") {
      control = true;
    } else if (arg == "--hostile") {
      char* end = nullptr;
      if (!has_value) return Fail("--hostile needs a seed");
      const char* text = argv[++i];
      errno = 0;
      const unsigned long long seed = std::strtoull(text, &end, 10);
      if (end == text || *end != '\0' || *text == '-' || errno == ERANGE)
        return Fail("--hostile needs a seed, a number 0-18446744073709551615");
      hostile_seed = seed;
    } else if (arg == "--deck") {
      if (!has_value) return Fail("--deck needs a file");
      deck_path = argv[++i];
    } else {
      return Fail("unknown argument " + arg);
    }
  }

  vorlex::sim::CatchStopRequests();

  try {
    auto reader = deck_path.empty() ? vorlex::sim::DefaultReader()
                                    : vorlex::sim::BuildReader(vorlex::sim::LoadDeck(deck_path));
    const vorlex::sim::ServerOptions opts{baud, hostile_seed};
    auto server = tcp >= 0 ? vorlex::sim::Server::OnTcp(reader, static_cast<uint16_t>(tcp), opts)
                           : vorlex::sim::Server::OnPty(reader, opts);
    if (tcp >= 0)
      std::printf("VORLEX_TCP=127.0.0.1:%u\n", static_cast<unsigned>(server->tcp_port()));
    else
      std::printf("VORLEX_COM%d=%s\n", com, server->device_path().c_str());
    std::fflush(stdout);
    // Control lines, each answered with one line on standard output.
    std::optional<vorlex::sim::StdinLines> commands;
    if (control)
      commands.emplace([&reader](const std::string& line) {
        std::printf("%s\n", vorlex::sim::RunControlLine(*reader, line).c_str());
        std::fflush(stdout);
      });
    vorlex::sim::WaitForStopRequest();
  } catch (const std::exception& e) {
    std::cerr << "vorlex-sim: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
