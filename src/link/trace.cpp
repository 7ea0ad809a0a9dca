#include "link/trace.h"

#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>
#include <new>
#include <string>

#include "link/port_io.h"
#include "link/state.h"
#include "vorlex.h"

namespace vorlex::link {

namespace {

// Lines of several connections go to the same file: each is appended whole.
// Made on first use and never destroyed: a line may still be written while statics go at unload.
std::mutex& TraceLock() {
  static std::mutex* lock = new std::mutex;
  return *lock;
}

// The trace files named for port indexes (SetTraceFile); few, so a map under one lock. The count
// lets a frame on an index with none pass without taking the lock.
struct NamedTraceFiles {
  std::mutex lock;
  std::map<int, std::string> files;
  std::atomic<int> count{0};
};
// Never destroyed, and in static storage rather than on the heap: every frame looks here, and a
// library unloaded after that must leave no allocation behind.
NamedTraceFiles& Named() {
  alignas(NamedTraceFiles) static unsigned char storage[sizeof(NamedTraceFiles)];
  static NamedTraceFiles* named = new (storage) NamedTraceFiles;
  return *named;
}

// Appends the line to the file named for the port index, when one is.
void WriteNamedTraceLine(int port, const char* tag, const unsigned char* bytes, int count,
                         const SecretMask& secret) {
  NamedTraceFiles& named = Named();
  if (named.count.load() == 0 || bytes == nullptr) return;
  std::lock_guard<std::mutex> guard(named.lock);
  const auto it = named.files.find(port);
  if (it == named.files.end()) return;
  const std::string line = TraceLine(platform::Now(), tag, bytes, count, secret);
  platform::FileAppend(it->second.c_str(), line.data(), line.size());
}

}  // namespace

void TraceProbe(int port) { Ports().trace[port] = platform::FileReadable(kTraceProbeFile) ? 1 : 0; }

std::string TraceFileName(const platform::LocalTime& t) {
  char name[32];
  std::snprintf(name, sizeof name, "%02d%02d%02d%02d%02d.log", t.year % 100, t.month, t.day, t.hour,
                t.minute);
  return name;
}

std::string TraceLine(const platform::LocalTime& t, const char* tag, const unsigned char* bytes, int count,
                      const SecretMask& secret) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  char prefix[32];
  std::snprintf(prefix, sizeof prefix, "[%02d:%02d:%02d %03d]; ", t.hour, t.minute, t.second, t.millisecond);
  std::string line(prefix);
  line.reserve(line.size() + 8 + 3 * static_cast<size_t>(count > 0 ? count : 0));
  line += tag[0];
  line += ' ';
  line += tag[1];
  line += ' ';
  SecretMask hidden;
  if (tag[0] == 'W') {
    hidden = KeyBytesOf(bytes, count);
    hidden |= secret;
  }
  for (int i = 0; i < count; ++i) {
    if (hidden.test(static_cast<size_t>(i))) {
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

void WriteTraceLine(int count, const char* tag, const unsigned char* bytes, const SecretMask& secret) {
  if (bytes == nullptr) return;
  // One reading of the clock names the file and stamps the line, so both agree at a minute's turn.
  const platform::LocalTime now = platform::Now();
  const std::string line = TraceLine(now, tag, bytes, count, secret);
  std::lock_guard<std::mutex> guard(TraceLock());
  platform::FileAppend(TraceFileName(now).c_str(), line.data(), line.size());
}

void TraceIfOn(int port, const char* tag, const unsigned char* bytes, int count, const SecretMask& secret) {
  if (Ports().trace[port] != 0) WriteTraceLine(count, tag, bytes, secret);
  WriteNamedTraceLine(port, tag, bytes, count, secret);
}

}  // namespace vorlex::link

using namespace vorlex::link;

int SetTraceFile(int port, const char* Path) {
  if (!IsPort(port)) return RESULT_NO_PORT;
  NamedTraceFiles& named = Named();
  std::lock_guard<std::mutex> guard(named.lock);
  if (Path == nullptr || *Path == '\0') {
    named.files.erase(port);
  } else {
    // A file that cannot be written would drop every line without a word.
    if (!vorlex::platform::FileAppend(Path, "", 0)) return RESULT_BAD_PARAM;
    named.files[port] = Path;
  }
  named.count.store(static_cast<int>(named.files.size()));
  return RESULT_OK;
}
