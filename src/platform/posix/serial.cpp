// Serial devices on POSIX: the port index maps to a device path, the line is raw 19200 8N1.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/platform.h"

namespace vorlex::platform {
namespace {

// VORLEX_COM<n> names the device for COMn; an empty value names none.
bool DevicePath(int port, std::string* path) {
  char name[32];
  std::snprintf(name, sizeof name, "VORLEX_COM%d", port);
  if (const char* mapped = std::getenv(name)) {
    *path = mapped;
    return !path->empty();
  }
  *path = "/dev/ttyS" + std::to_string(port - 1);
  return true;
}

// A binary protocol cannot survive a cooked line: no echo, no canonical input, no CR/LF or
// XON/XOFF translation. Hardware flow control is left as the device reports it.
bool ApplyLineSettings(int fd) {
  termios tio{};
  if (tcgetattr(fd, &tio) != 0) return false;
  const tcflag_t flow = tio.c_cflag & CRTSCTS;
  cfmakeraw(&tio);
  tio.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
  tio.c_cflag |= CS8 | CREAD | CLOCAL | flow;
  tio.c_iflag &= ~(IXON | IXOFF | IXANY);
  // Reads never block in the kernel: the waiting is done with poll and our own time limits.
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  if (cfsetispeed(&tio, B19200) != 0 || cfsetospeed(&tio, B19200) != 0) return false;
  return tcsetattr(fd, TCSANOW, &tio) == 0;
}

int Remaining(uint32_t deadline) {
  const auto left = static_cast<int32_t>(deadline - TickMs());
  return left > 0 ? left : 0;
}

}  // namespace

OpenResult SerialOpen(int port, Handle* device, int* error) {
  *error = 0;
  std::string path;
  if (!DevicePath(port, &path)) return OpenResult::kNoDevice;
  return SerialOpenPath(path.c_str(), device, error);
}

OpenResult SerialOpenPath(const char* path, Handle* device, int* error) {
  *error = 0;
  const int fd = ::open(path, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    *error = errno;
    return OpenResult::kNoDevice;
  }
  // Records the reason, closes the descriptor and gives `result`.
  const auto fail = [&](OpenResult result, int why) {
    *error = why;
    ::close(fd);
    return result;
  };
  if (!isatty(fd)) return fail(OpenResult::kBadSettings, ENOTTY);  // no line settings to apply
  // Exclusive: TIOCEXCL keeps other openers out, flock keeps out other processes of this user too.
  if (ioctl(fd, TIOCEXCL) != 0 || flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int why = errno == EWOULDBLOCK ? EBUSY : errno;
    return fail(OpenResult::kNoDevice, why);
  }
  if (!ApplyLineSettings(fd)) return fail(OpenResult::kBadSettings, errno);
  tcflush(fd, TCIOFLUSH);
  *device = fd;
  return OpenResult::kOk;
}

bool SerialClose(Handle device) {
  const int fd = static_cast<int>(device);
  ioctl(fd, TIOCNXCL);
  return ::close(fd) == 0;
}

void SerialPurge(Handle device) { tcflush(static_cast<int>(device), TCIOFLUSH); }

long SerialWrite(Handle handle, const unsigned char* bytes, size_t n, int timeout_ms) {
  const int device = static_cast<int>(handle);
  const uint32_t deadline = TickMs() + static_cast<uint32_t>(timeout_ms);
  size_t done = 0;
  while (done < n) {
    const ssize_t w = ::write(device, bytes + done, n - done);
    if (w > 0) {
      done += static_cast<size_t>(w);
      continue;
    }
    if (w < 0 && errno != EAGAIN && errno != EINTR) return -1;
    pollfd p{device, POLLOUT, 0};
    const int left = Remaining(deadline);
    if (left == 0 || ::poll(&p, 1, left) <= 0) break;
  }
  return static_cast<long>(done);
}

long SerialRead(Handle handle, unsigned char* buf, size_t max, int total_ms, int interval_ms,
                FunctionRef<bool(size_t)> complete) {
  const int device = static_cast<int>(handle);
  const uint32_t deadline = TickMs() + static_cast<uint32_t>(total_ms);
  size_t got = 0;
  while (got < max) {
    // Before the first byte the whole time-out applies; after it, only the quiet interval.
    const int left = Remaining(deadline);
    const int wait = got == 0 ? left : (left < interval_ms ? left : interval_ms);
    if (wait <= 0) break;  // out of time, even if the device keeps reporting ready with nothing to read
    pollfd p{device, POLLIN, 0};
    const int ready = ::poll(&p, 1, wait);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (ready == 0) break;
    const ssize_t r = ::read(device, buf + got, max - got);
    if (r < 0) {
      if (errno == EAGAIN || errno == EINTR) continue;
      return -1;
    }
    if (r == 0) {
      if (p.revents & (POLLHUP | POLLERR)) return got > 0 ? static_cast<long>(got) : -1;
      continue;
    }
    got += static_cast<size_t>(r);
    if (complete(got)) break;
  }
  return static_cast<long>(got);
}

}  // namespace vorlex::platform
