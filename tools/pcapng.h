// Trace frames as a pcapng capture for Wireshark: one packet per frame on the user link type 147,
// each behind a 4-byte pseudo-header that tools/wireshark/vorlex.lua decodes:
//   byte 0     direction: 0 sent to the reader, 1 received from it, 2 discarded before a request
//   byte 1     flags: bit 0 key bytes masked in the log (written as 00), bit 1 an answer cut short
//   bytes 2-3  the connection's port index, most significant first (0: not known)
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "trace_decode.h"

namespace cli {

inline constexpr std::uint16_t kPcapLinkType = 147;  // the first of the link types for private use

class PcapngWriter {
 public:
  // Writes the section header and the one interface description.
  PcapngWriter(std::ostream& out, int port);
  // `day_us`: microseconds since 1970-01-01 of the day the frame's time belongs to.
  void Write(const TraceFrame& frame, std::int64_t day_us);
  long packets() const { return packets_; }

 private:
  void Block(std::uint32_t type, const std::string& body);
  std::ostream& out_;
  int port_;
  long packets_ = 0;
};

// The day a trace log's name gives (YYMMDDhhmm.log), in microseconds since 1970-01-01; 0 when the
// name is not of that form. The log's times are the local time of the machine that wrote it; the
// capture shows them as they are.
std::int64_t LogDay(const std::string& path);

// "14:05:09.007" as microseconds since midnight; -1 when it is not of that form.
std::int64_t TimeOfDay(const std::string& time);

}  // namespace cli
