// decode-trace: the library's trace log, one decoded frame per line, or as a pcapng capture.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>

#include "commands.h"
#include "hex.h"
#include "output.h"
#include "pcapng.h"
#include "result.h"
#include "trace_decode.h"
#include "trace_line.h"

namespace cli {

namespace {

constexpr std::int64_t kDayUs = 86400LL * 1000000LL;

int DecodeTrace(const Args& args, Connection&) {
  const std::string& path = args.positional[0];
  const std::string* pcap_path = args.Value("--pcapng");
  const std::string* port_text = args.Value("--port");
  const auto port = port_text != nullptr ? ParseNumber(*port_text, 0, 65535) : std::optional<long>(0);
  if (!port) return UsageError(args.command, "--port is the connection's port index, 0-65535");
  if (port_text != nullptr && pcap_path == nullptr)
    return UsageError(args.command, "--port goes with --pcapng");
  std::ifstream file;
  if (path != "-") {
    file.open(path, std::ios::binary);
    if (!file) {
      std::fprintf(stderr, "vorlex: cannot read %s: %s\n", path.c_str(), std::strerror(errno));
      return kExitFailure;
    }
  }
  std::istream& in = path == "-" ? std::cin : file;
  std::ofstream capture;
  std::optional<PcapngWriter> writer;
  if (pcap_path != nullptr) {
    capture.open(*pcap_path, std::ios::binary | std::ios::trunc);
    if (!capture) {
      std::fprintf(stderr, "vorlex: cannot write %s: %s\n", pcap_path->c_str(), std::strerror(errno));
      return kExitFailure;
    }
    writer.emplace(capture, static_cast<int>(*port));
  }
  // Times run within a day; one that goes back by more than half a day has passed midnight.
  std::int64_t day = LogDay(path), last = -1;
  TraceDecoder decoder([&](const TraceFrame& f) {
    if (writer) {
      const std::int64_t t = TimeOfDay(f.time);
      if (last >= 0 && t >= 0 && t + kDayUs / 2 < last) day += kDayUs;
      if (t >= 0) last = t;
      writer->Write(f, day);
    } else if (JsonOutput()) {
      Emit(Record()
               .Str("time", f.time)
               .Str("direction", std::string(1, f.direction))
               .Str("bytes", TraceBytesText(f.bytes))
               .Bool("complete", f.complete)
               .Int("lines", f.lines)
               .Str("decoded", DescribeFrame(f).substr(f.time.size() + 5)),
           "");
    } else {
      std::printf("%s\n", DescribeFrame(f).c_str());
    }
  });
  std::string text;
  int bad = 0, good = 0, first_bad = 0;
  for (int number = 1; std::getline(in, text); ++number) {
    if (text.find_first_not_of(" \t\r") == std::string::npos) continue;
    if (const auto line = ParseTraceLine(text)) {
      decoder.Feed(*line);
      ++good;
    } else {
      if (bad++ == 0) first_bad = number;
      std::fprintf(stderr, "vorlex: %s:%d: not a trace line\n", path.c_str(), number);
    }
  }
  decoder.Finish();
  if (in.bad()) {
    std::fprintf(stderr, "vorlex: reading %s failed\n", path.c_str());
    return kExitFailure;
  }
  if (writer) {
    capture.close();
    if (!capture) {
      std::fprintf(stderr, "vorlex: writing %s failed\n", pcap_path->c_str());
      return kExitFailure;
    }
    Emit(Record().Str("file", *pcap_path).Int("packets", writer->packets()),
         std::to_string(writer->packets()) + " frames written to " + *pcap_path);
  }
  if (good == 0) {
    std::fprintf(
        stderr, "vorlex: %s holds no trace line%s\n", path.c_str(),
        bad > 0 ? (" (line " + std::to_string(first_bad) + " is the first that is not one)").c_str() : "");
    return kExitFailure;
  }
  return bad > 0 ? kExitFailure : kExitOk;
}

}  // namespace

std::vector<Command> TraceCommands() {
  return {
      {"decode-trace",
       "FILE [--pcapng OUT [--port N]]",
       "decode a trace log (YYMMDDhhmm.log) frame by frame",
       "Prints each frame of the log as time, direction (W sent, R received) and its fields: length,\n"
       "address, command and state (requests) or status (answers), data and the CRC test. Answers\n"
       "received in several chunks are joined by their length byte. Key bytes the log masks (**)\n"
       "are shown as such; their frame's CRC cannot be checked. FILE - reads standard input.\n"
       "--pcapng OUT writes the frames as a capture for Wireshark instead (link type 147; open it with\n"
       "tools/wireshark/vorlex.lua), --port N naming the connection's port index in each packet; the\n"
       "date comes from the log's name. Lines that are not trace lines are reported with their\n"
       "number, and make the exit status 1. Needs no reader.",
       {"--pcapng", "--port"},
       false,
       1,
       1,
       DecodeTrace},
  };
}

}  // namespace cli
