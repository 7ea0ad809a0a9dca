// Serial devices on Windows: port index n is \\.\COMn (that form reaches COM10-COM255 too), taken
// exclusively, binary 19200 8N1.
//
// Reads: the time-outs say "return at once with what is queued" (MAXDWORD interval, no totals), and
// every read is overlapped with a wait of our own. Windows returns at once, and when nothing was
// there the wait is an overlapped WaitCommEvent(EV_RXCHAR), with ClearCommError's queue count
// closing the gap between the two. Wine keeps such a read pending until a byte comes (it honours
// no "return at the first byte" form), so there the read's own completion is the wait, cancelled
// when it runs out. Either way a read returns at the last byte of a complete answer instead of
// waiting out a quiet interval.
#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/platform.h"

namespace vorlex::platform {
namespace {

constexpr DWORD kQueueSize = 1024;

HANDLE AsHandle(Handle device) { return reinterpret_cast<HANDLE>(device); }

int Remaining(uint32_t deadline) {
  const auto left = static_cast<int32_t>(deadline - TickMs());
  return left > 0 ? left : 0;
}

// VORLEX_COM<n> names the device for COMn (empty: no device); unset means \\.\COMn. Read from the
// process environment, so that a value set with SetEnvironmentVariable counts as well as _putenv's.
bool DevicePath(int port, std::wstring* path) {
  wchar_t name[32];
  std::swprintf(name, 32, L"VORLEX_COM%d", port);
  wchar_t value[MAX_PATH];
  SetLastError(ERROR_SUCCESS);
  const DWORD n = GetEnvironmentVariableW(name, value, MAX_PATH);
  if (n == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) {
    std::swprintf(value, MAX_PATH, L"\\\\.\\COM%d", port);
    *path = value;
    return true;
  }
  if (n >= MAX_PATH) return false;  // longer than any device path
  path->assign(value, n);
  return !path->empty();
}

// A binary protocol cannot survive anything that alters or drops bytes: no parity check, no
// XON/XOFF, no DSR sensitivity, no NUL stripping, no error character, no abort on error. Hardware
// flow control (CTS, DSR, RTS and DTR lines) stays as the device reports it.
bool ApplyLineSettings(HANDLE h) {
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  if (!GetCommState(h, &dcb)) return false;
  dcb.BaudRate = CBR_19200;
  dcb.ByteSize = 8;
  dcb.Parity = NOPARITY;
  dcb.StopBits = ONESTOPBIT;
  dcb.fBinary = TRUE;
  dcb.fParity = FALSE;
  dcb.fOutX = FALSE;
  dcb.fInX = FALSE;
  dcb.fDsrSensitivity = FALSE;
  dcb.fErrorChar = FALSE;
  dcb.fNull = FALSE;
  dcb.fAbortOnError = FALSE;
  if (!SetCommState(h, &dcb)) return false;
  COMMTIMEOUTS timeouts{};
  timeouts.ReadIntervalTimeout = MAXDWORD;  // with both totals 0: return at once with what is queued
  timeouts.ReadTotalTimeoutMultiplier = 0;
  timeouts.ReadTotalTimeoutConstant = 0;
  timeouts.WriteTotalTimeoutMultiplier = 0;  // writes are bounded by our own wait on the overlapped write
  timeouts.WriteTotalTimeoutConstant = 0;
  return SetCommTimeouts(h, &timeouts) != 0;
}

// Clears the device's error state after a failed call, so that the next call is not refused for it.
void ClearErrors(HANDLE h) {
  DWORD errors = 0;
  ClearCommError(h, &errors, nullptr);
}

// The count of bytes the driver holds for us; -1 when the device failed.
long Queued(HANDLE h) {
  DWORD errors = 0;
  COMSTAT stat{};
  if (!ClearCommError(h, &errors, &stat)) return -1;
  return static_cast<long>(stat.cbInQue);
}

// An event for one overlapped call, closed with it.
class Overlapped {
 public:
  Overlapped() { ov_.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr); }
  ~Overlapped() {
    if (ov_.hEvent != nullptr) CloseHandle(ov_.hEvent);
  }
  Overlapped(const Overlapped&) = delete;
  Overlapped& operator=(const Overlapped&) = delete;
  bool ok() const { return ov_.hEvent != nullptr; }
  OVERLAPPED* get() { return &ov_; }

  // Waits up to ms for a call that went pending; cancels it when it did not finish. Returns whether
  // it finished successfully, with its byte count in *n.
  bool Finish(HANDLE h, DWORD ms, DWORD* n) {
    if (WaitForSingleObject(ov_.hEvent, ms) != WAIT_OBJECT_0) CancelIo(h);
    return GetOverlappedResult(h, &ov_, n, TRUE) != 0;
  }

 private:
  OVERLAPPED ov_{};
};

// Reads up to n bytes of what the driver holds. Windows returns at once, with nothing when nothing
// is queued; Wine keeps the read pending until a byte comes, so the read is given at most ms to
// finish and is cancelled after that (*quiet then). The count, or -1 when the device failed.
long ReadAvailable(HANDLE h, unsigned char* buf, size_t n, int ms, bool* quiet) {
  *quiet = false;
  Overlapped ov;
  if (!ov.ok()) return -1;
  DWORD got = 0;
  if (ReadFile(h, buf, static_cast<DWORD>(n), &got, ov.get())) return static_cast<long>(got);
  if (GetLastError() != ERROR_IO_PENDING) {
    ClearErrors(h);
    return -1;
  }
  const bool finished = WaitForSingleObject(ov.get()->hEvent, static_cast<DWORD>(ms)) == WAIT_OBJECT_0;
  if (!finished) CancelIo(h);
  if (GetOverlappedResult(h, ov.get(), &got, TRUE)) return static_cast<long>(got);
  if (GetLastError() != ERROR_OPERATION_ABORTED) {
    ClearErrors(h);
    return -1;
  }
  *quiet = true;  // cancelled: nothing came in time (what comes later stays queued)
  return 0;
}

enum class Arrival { kByte, kQuiet, kFailed };

// Waits up to ms for a byte to arrive.
Arrival WaitForByte(HANDLE h, int ms) {
  Overlapped ov;
  if (!ov.ok()) return Arrival::kFailed;
  DWORD mask = 0;
  if (WaitCommEvent(h, &mask, ov.get())) return Arrival::kByte;
  if (GetLastError() != ERROR_IO_PENDING) {
    ClearErrors(h);
    return Arrival::kFailed;
  }
  DWORD ignored = 0;
  // A byte that came between the caller's queue check and this wait raised no event: look again
  // now that the wait is armed.
  if (Queued(h) != 0) {
    CancelIo(h);
    GetOverlappedResult(h, ov.get(), &ignored, TRUE);
    return Arrival::kByte;
  }
  const bool signalled = WaitForSingleObject(ov.get()->hEvent, static_cast<DWORD>(ms)) == WAIT_OBJECT_0;
  if (!signalled) CancelIo(h);
  GetOverlappedResult(h, ov.get(), &ignored, TRUE);
  return signalled ? Arrival::kByte : Arrival::kQuiet;
}

// Opens and configures the device at `path`, exclusively.
OpenResult OpenDevice(const std::wstring& path, Handle* device, int* error) {
  // Share mode 0: no other opener, in this process or another, while we hold it.
  const HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                               FILE_FLAG_OVERLAPPED, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    *error = static_cast<int>(GetLastError());
    return OpenResult::kNoDevice;
  }
  if (!ApplyLineSettings(h)) {
    *error = static_cast<int>(GetLastError());
    CloseHandle(h);
    return OpenResult::kBadSettings;
  }
  // Neither outcome decides anything: the driver keeps its own queues if it refuses ours.
  SetCommMask(h, EV_RXCHAR);
  SetupComm(h, kQueueSize, kQueueSize);
  PurgeComm(h, PURGE_RXCLEAR | PURGE_TXCLEAR);
  *device = reinterpret_cast<Handle>(h);
  return OpenResult::kOk;
}

}  // namespace

OpenResult SerialOpen(int port, Handle* device, int* error) {
  *error = 0;
  std::wstring path;
  if (!DevicePath(port, &path)) return OpenResult::kNoDevice;
  return OpenDevice(path, device, error);
}

OpenResult SerialOpenPath(const char* path, Handle* device, int* error) {
  *error = 0;
  // The path comes as UTF-8; the system takes it in UTF-16.
  const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, nullptr, 0);
  if (n <= 1) {
    *error = static_cast<int>(n == 0 ? GetLastError() : ERROR_INVALID_NAME);
    return OpenResult::kNoDevice;
  }
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, wide.data(), n);
  wide.resize(static_cast<size_t>(n - 1));
  return OpenDevice(wide, device, error);
}

bool SerialClose(Handle device) { return CloseHandle(AsHandle(device)) != 0; }

void SerialPurge(Handle device) {
  PurgeComm(AsHandle(device), PURGE_RXABORT | PURGE_RXCLEAR | PURGE_TXABORT | PURGE_TXCLEAR);
}

long SerialWrite(Handle device, const unsigned char* bytes, size_t n, int timeout_ms) {
  const HANDLE h = AsHandle(device);
  Overlapped ov;
  if (!ov.ok()) return -1;
  DWORD written = 0;
  if (!WriteFile(h, bytes, static_cast<DWORD>(n), &written, ov.get())) {
    if (GetLastError() != ERROR_IO_PENDING) {
      ClearErrors(h);
      return -1;
    }
    // A write that cannot finish in time is cancelled; what went out by then is the count.
    if (!ov.Finish(h, static_cast<DWORD>(timeout_ms), &written)) ClearErrors(h);
  }
  return static_cast<long>(written);
}

long SerialRead(Handle device, unsigned char* buf, size_t max, int total_ms, int interval_ms,
                FunctionRef<bool(size_t)> complete) {
  const HANDLE h = AsHandle(device);
  const uint32_t deadline = TickMs() + static_cast<uint32_t>(total_ms);
  size_t got = 0;
  while (got < max) {
    // Before the first byte the whole time-out applies; after it, only the quiet interval.
    const int left = Remaining(deadline);
    const int wait = got == 0 ? left : (left < interval_ms ? left : interval_ms);
    if (wait <= 0) break;
    bool quiet = false;
    const long r = ReadAvailable(h, buf + got, max - got, wait, &quiet);
    if (r < 0) return got > 0 ? static_cast<long>(got) : -1;
    if (r > 0) {
      got += static_cast<size_t>(r);
      if (complete(got)) break;
      continue;
    }
    if (quiet) break;  // quiet for the whole wait: nothing more in this read
    // Nothing queued, and the driver said so at once: wait for the next byte's event.
    const Arrival arrival = WaitForByte(h, wait);
    if (arrival == Arrival::kFailed) return got > 0 ? static_cast<long>(got) : -1;
    if (arrival == Arrival::kQuiet) break;
  }
  return static_cast<long>(got);
}

}  // namespace vorlex::platform
