// decode-trace: the library's trace log, one decoded frame per line.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>

#include "commands.h"
#include "result.h"
#include "trace_decode.h"
#include "trace_line.h"

namespace cli {

namespace {

int DecodeTrace(const Args& args, Connection&) {
  const std::string& path = args.positional[0];
  std::ifstream file;
  if (path != "-") {
    file.open(path, std::ios::binary);
    if (!file) {
      std::fprintf(stderr, "vorlex: cannot read %s: %s\n", path.c_str(), std::strerror(errno));
      return kExitFailure;
    }
  }
  std::istream& in = path == "-" ? std::cin : file;
  TraceDecoder decoder(std::cout);
  std::string text;
  for (int number = 1; std::getline(in, text); ++number) {
    if (text.find_first_not_of(" \t\r") == std::string::npos) continue;
    if (const auto line = ParseTraceLine(text))
      decoder.Feed(*line);
    else
      std::fprintf(stderr, "vorlex: %s:%d: not a trace line, skipped\n", path.c_str(), number);
  }
  decoder.Finish();
  if (in.bad()) {
    std::fprintf(stderr, "vorlex: reading %s failed\n", path.c_str());
    return kExitFailure;
  }
  return kExitOk;
}

}  // namespace

std::vector<Command> TraceCommands() {
  return {
      {"decode-trace",
       "FILE",
       "decode a trace log (YYMMDDhhmm.log) frame by frame",
       "Prints each frame of the log as time, direction (W sent, R received) and its fields: length,\n"
       "address, command and state (requests) or status (answers), data and the CRC test. Answers\n"
       "received in several chunks are joined by their length byte. Key bytes the log masks (**)\n"
       "are shown as such; their frame's CRC cannot be checked. FILE - reads standard input. Lines\n"
       "that are not trace lines are reported on standard error and skipped. Needs no reader.",
       {},
       false,
       1,
       1,
       DecodeTrace},
  };
}

}  // namespace cli
