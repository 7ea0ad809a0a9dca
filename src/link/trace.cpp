#include "link/trace.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "link/port_io.h"
#include "link/state.h"

namespace vorlex::link {

namespace {

// Lines of several connections go to the same file: each is appended whole.
// Made on first use and never destroyed: a line may still be written while statics go at unload.
std::mutex& TraceLock() {
  static std::mutex* lock = new std::mutex;
  return *lock;
}

}  // namespace

void TraceProbe(int port) { Ports().trace[port] = platform::FileReadable(kTraceProbeFile) ? 1 : 0; }

std::string TraceFileName(const platform::LocalTime& t) {
  char name[32];
  std::snprintf(name, sizeof name, "%02d%02d%02d%02d%02d.log", t.year % 100, t.month, t.day, t.hour,
                t.minute);
  return name;
}

SecretBytes SecretRange(const unsigned char* frame, int size) {
  constexpr unsigned char kIso14443A = 0x10, kLoadKey = 0x4C, kAuthKey = 0x73;
  constexpr int kKeyFirst = 6, kKeyBytes = 6;
  if (frame == nullptr || size <= kKeyFirst || frame[3] != kIso14443A) return {};
  if (frame[2] != kLoadKey && frame[2] != kAuthKey) return {};
  return {kKeyFirst, std::min(kKeyBytes, size - kKeyFirst)};
}

std::string TraceLine(const platform::LocalTime& t, const char* tag, const unsigned char* bytes, int count) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  char prefix[32];
  std::snprintf(prefix, sizeof prefix, "[%02d:%02d:%02d %03d]; ", t.hour, t.minute, t.second, t.millisecond);
  std::string line(prefix);
  line.reserve(line.size() + 8 + 3 * static_cast<size_t>(count > 0 ? count : 0));
  line += tag[0];
  line += ' ';
  line += tag[1];
  line += ' ';
  const SecretBytes secret = tag[0] == 'W' ? SecretRange(bytes, count) : SecretBytes{};
  for (int i = 0; i < count; ++i) {
    if (i >= secret.first && i < secret.first + secret.count) {
      line += "** ";
      continue;
    }
    line += kHex[bytes[i] >> 4];
    line += kHex[bytes[i] & 0x0F];
    line += ' ';
  }
  line += "; \r\n";
  return line;
}

void WriteTraceLine(int count, const char* tag, const unsigned char* bytes) {
  if (bytes == nullptr) return;
  // One reading of the clock names the file and stamps the line, so both agree at a minute's turn.
  const platform::LocalTime now = platform::Now();
  const std::string line = TraceLine(now, tag, bytes, count);
  std::lock_guard<std::mutex> guard(TraceLock());
  platform::FileAppend(TraceFileName(now).c_str(), line.data(), line.size());
}

void TraceIfOn(int port, const char* tag, const unsigned char* bytes, int count) {
  if (Ports().trace[port] != 0) WriteTraceLine(count, tag, bytes);
}

}  // namespace vorlex::link
