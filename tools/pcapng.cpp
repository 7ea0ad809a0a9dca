#include "pcapng.h"

#include <cctype>

namespace cli {

namespace {

constexpr std::uint32_t kSectionHeader = 0x0A0D0D0A, kInterface = 0x00000001, kEnhancedPacket = 0x00000006;
constexpr std::uint32_t kByteOrderMagic = 0x1A2B3C4D;

void Put16(std::string& s, std::uint16_t v) { s.append(reinterpret_cast<const char*>(&v), 2); }
void Put32(std::string& s, std::uint32_t v) { s.append(reinterpret_cast<const char*>(&v), 4); }

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
std::int64_t DaysFromCivil(int y, int m, int d) {
  y -= m <= 2;
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = y - era * 400;
  const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return static_cast<std::int64_t>(era) * 146097 + doe - 719468;
}

int Digits(const std::string& s, std::size_t at, std::size_t n) {
  int v = 0;
  for (std::size_t i = at; i < at + n; ++i) {
    if (i >= s.size() || !std::isdigit(static_cast<unsigned char>(s[i]))) return -1;
    v = v * 10 + (s[i] - '0');
  }
  return v;
}

}  // namespace

// Block bodies are written in the host's byte order, which the byte-order magic announces.
PcapngWriter::PcapngWriter(std::ostream& out, int port) : out_(out), port_(port) {
  std::string shb;
  Put32(shb, kByteOrderMagic);
  Put16(shb, 1);  // version 1.0
  Put16(shb, 0);
  Put32(shb, 0xFFFFFFFF);  // section length not given
  Put32(shb, 0xFFFFFFFF);
  Block(kSectionHeader, shb);
  std::string idb;
  Put16(idb, kPcapLinkType);
  Put16(idb, 0);
  Put32(idb, 0);           // no snapshot limit
  Block(kInterface, idb);  // time stamps in microseconds, the default
}

void PcapngWriter::Block(std::uint32_t type, const std::string& body) {
  std::string padded = body;
  padded.resize((body.size() + 3) / 4 * 4, '\0');
  std::string block;
  const std::uint32_t total = static_cast<std::uint32_t>(padded.size() + 12);
  Put32(block, type);
  Put32(block, total);
  block += padded;
  Put32(block, total);
  out_.write(block.data(), static_cast<std::streamsize>(block.size()));
}

void PcapngWriter::Write(const TraceFrame& frame, std::int64_t day_us) {
  std::string packet;
  bool masked = false;
  packet += static_cast<char>(frame.direction == 'W' ? 0 : frame.direction == 'D' ? 2 : 1);
  packet += '\0';
  packet += static_cast<char>(port_ >> 8);
  packet += static_cast<char>(port_);
  for (int b : frame.bytes) {
    masked |= b == kMaskedByte;
    packet += static_cast<char>(b == kMaskedByte ? 0 : b);
  }
  packet[1] = static_cast<char>((masked ? 0x01 : 0) | (frame.complete ? 0 : 0x02));
  const std::int64_t tod = TimeOfDay(frame.time);
  const std::uint64_t ts = static_cast<std::uint64_t>(day_us + (tod < 0 ? 0 : tod));
  std::string epb;
  Put32(epb, 0);  // interface 0
  Put32(epb, static_cast<std::uint32_t>(ts >> 32));
  Put32(epb, static_cast<std::uint32_t>(ts));
  Put32(epb, static_cast<std::uint32_t>(packet.size()));
  Put32(epb, static_cast<std::uint32_t>(packet.size()));
  epb += packet;
  Block(kEnhancedPacket, epb);
  ++packets_;
}

std::int64_t LogDay(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.size() != 14 || name.substr(10) != ".log") return 0;
  const int y = Digits(name, 0, 2), m = Digits(name, 2, 2), d = Digits(name, 4, 2);
  if (y < 0 || m < 1 || m > 12 || d < 1 || d > 31 || Digits(name, 6, 4) < 0) return 0;
  return DaysFromCivil(2000 + y, m, d) * 86400LL * 1000000LL;
}

std::int64_t TimeOfDay(const std::string& t) {
  if (t.size() != 12) return -1;
  const int h = Digits(t, 0, 2), m = Digits(t, 3, 2), s = Digits(t, 6, 2), ms = Digits(t, 9, 3);
  if (h < 0 || m < 0 || s < 0 || ms < 0) return -1;
  return ((h * 3600LL + m * 60LL + s) * 1000LL + ms) * 1000LL;
}

}  // namespace cli
