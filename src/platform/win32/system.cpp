// Errors, clock, local time, files and secure randomness on Windows.
// windows.h first: bcrypt.h takes its types from it.
// clang-format off
#include <windows.h>
#include <bcrypt.h>
// clang-format on

#include <string>

#include "platform/platform.h"

namespace vorlex::platform {

// Winsock's error is the thread's last error too: one reader serves both.
int LastSystemError() { return static_cast<int>(GetLastError()); }

std::string SystemErrorText(int error) {
  char text[512] = {};
  const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                 static_cast<DWORD>(error), 0, text, sizeof text, nullptr);
  std::string s(text, n);
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ' || s.back() == '.'))
    s.pop_back();
  return s.empty() ? "system error " + std::to_string(error) : s;
}

uint32_t TickMs() { return static_cast<uint32_t>(GetTickCount()); }

void SleepMs(int ms) { Sleep(ms > 0 ? static_cast<DWORD>(ms) : 0); }

LocalTime Now() {
  SYSTEMTIME t{};
  GetLocalTime(&t);
  return {t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds};
}

bool FileReadable(const char* path) {
  const HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  CloseHandle(h);
  return true;
}

bool FileAppend(const char* path, const char* bytes, size_t n) {
  // FILE_APPEND_DATA alone: every write lands at the end, even with another writer on the file.
  const HANDLE h = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  size_t done = 0;
  while (done < n) {
    DWORD w = 0;
    const DWORD want = n - done > 0x10000000 ? 0x10000000 : static_cast<DWORD>(n - done);
    if (!WriteFile(h, bytes + done, want, &w, nullptr) || w == 0) break;
    done += w;
  }
  const bool closed = CloseHandle(h) != 0;
  return done == n && closed;
}

bool SecureRandom(unsigned char* buf, size_t n) {
  while (n > 0) {
    const ULONG chunk = n > 0x10000000 ? 0x10000000 : static_cast<ULONG>(n);
    if (BCryptGenRandom(nullptr, buf, chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0) return false;
    buf += chunk;
    n -= chunk;
  }
  return true;
}

}  // namespace vorlex::platform
