// Opening, probing and closing serial connections.
#include "link/connection.h"
#include "link/state.h"
#include "link/system_error.h"
#include "link/trace.h"
#include "platform/platform.h"
#include "vorlex.h"

namespace vorlex::link {

bool ProbeReader(Context& connection, int port, unsigned char* ComAdr, int* PortHandle) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    *PortHandle = port;
    unsigned char adr = 0xFF, word1[2], info, word2[2], scan;
    if (ReaderInformation(connection, &adr, word1, &info, word2, &scan, port) == RESULT_OK) {
      *ComAdr = adr;
      connection.ReaderAddress = adr;
      return true;
    }
  }
  return false;
}

namespace {

// Closes the device of an index and empties its entry, even when the close itself fails: the
// descriptor is gone either way, and a stale entry could later reach an unrelated, reused one.
// False when the close failed.
bool CloseSerial(int port) {
  const platform::Handle device = Ports().Serial(port);
  if (device == platform::kNoDevice) return true;
  Ports().SetSerial(port, platform::kNoDevice);
  Ports().open[port].store(0);
  return platform::SerialClose(device);
}

// Closes the serial connection of an index under its context's lock, then forgets the context.
int CloseSerialConnection(int port) {
  BeforeClose(port);  // a card monitor on it stops first, before any lock is taken
  const IndexHold hold(port, false);
  if (hold.get() == nullptr) return RESULT_OK;  // nothing was ever opened here
  const bool closed = CloseSerial(port);
  DropContext(port);
  return closed ? RESULT_OK : RESULT_COMM_ERROR;
}

}  // namespace
}  // namespace vorlex::link

using namespace vorlex::link;

namespace {

// Opens and configures the device of an index: the one at `path`, or with none the index's own.
int OpenDevice(int port, const char* path) {
  if (!IsSerialPort(port)) return RESULT_NO_PORT;
  // A second device on one index would leak the first.
  if (Ports().Serial(port) != vorlex::platform::kNoDevice) return RESULT_PORT_IN_USE;
  vorlex::platform::Handle device = vorlex::platform::kNoDevice;
  int error = 0;
  const auto opened = path != nullptr ? vorlex::platform::SerialOpenPath(path, &device, &error)
                                      : vorlex::platform::SerialOpen(port, &device, &error);
  switch (opened) {
    case vorlex::platform::OpenResult::kOk:
      // The connection's frames and sessions live from here to its close.
      MakeContext(port);
      Ports().SetSerial(port, device);
      return Succeeded(port);
    case vorlex::platform::OpenResult::kNoDevice:
      return Failed(port, RESULT_NO_PORT, error,
                    error != 0 ? "the serial device could not be opened"
                               : "no serial device is named for this port index");
    case vorlex::platform::OpenResult::kBadSettings:
      return Failed(port, RESULT_COMM_ERROR, error, "the serial line settings could not be applied");
  }
  return RESULT_COMM_ERROR;
}

int OpenConnection(int port, const char* path, unsigned char* ComAdr, int* PortHandle) {
  if (ComAdr == nullptr || PortHandle == nullptr) return RESULT_BAD_PARAM;
  if (port >= 0 && port < kPortCount && Ports().open[port].load() != 0) return RESULT_PORT_IN_USE;
  if (!IsSerialPort(port)) {
    *PortHandle = -1;
    return RESULT_COMM_ERROR;  // as five failed opens would end
  }
  // Opens of one index run one at a time; other connections go on meanwhile.
  const IndexHold hold(port, true);
  if (Ports().open[port].load() != 0) return RESULT_PORT_IN_USE;
  bool opened = false;
  for (int attempt = 0; attempt < 5 && !opened; ++attempt) {
    // A device configured by OpenCom alone is taken over rather than opened a second time.
    const int r = OpenDevice(port, path);
    opened = r == RESULT_OK || r == RESULT_PORT_IN_USE;
  }
  // A failed open keeps the reason OpenCom recorded.
  const bool probed = opened && ProbeReader(*hold.get(), port, ComAdr, PortHandle);
  if (!probed) {
    CloseSerial(port);
    DropContext(port);
    *PortHandle = -1;
    return opened ? Failed(port, RESULT_COMM_ERROR, 0, "no reader answered the probe") : RESULT_COMM_ERROR;
  }
  Ports().open[port].store(1);
  TraceProbe(port);
  return Succeeded(port);
}

}  // namespace

int OpenCom(int port) { return OpenDevice(port, nullptr); }

int OpenComPort(int port, unsigned char* ComAdr, int* PortHandle) {
  return OpenConnection(port, nullptr, ComAdr, PortHandle);
}

int OpenComPortPath(int port, const char* Device, unsigned char* ComAdr, int* PortHandle) {
  if (Device == nullptr || *Device == '\0') return RESULT_BAD_PARAM;
  return OpenConnection(port, Device, ComAdr, PortHandle);
}

int AutoOpenComPort(int* ComPort, unsigned char* ComAdr, int* PortHandle) {
  if (ComPort == nullptr || ComAdr == nullptr || PortHandle == nullptr) return RESULT_BAD_PARAM;
  // Each probe holds only the index it tries: other connections are never kept waiting.
  int result = RESULT_COMM_ERROR;
  for (int n = 1; n <= 12; ++n) {
    result = OpenComPort(n, ComAdr, PortHandle);
    if (result == RESULT_OK) {
      *ComPort = n;
      *PortHandle = n;
      return RESULT_OK;
    }
  }
  *ComPort = -1;
  *PortHandle = -1;
  return result;
}

int CloseSpecComPort(int port) {
  if (!IsSerialPort(port)) return RESULT_NO_PORT;
  return CloseSerialConnection(port);
}

int CloseComPort() {
  for (int port = kSerialFirst; port <= kSerialLast; ++port) CloseSerialConnection(port);
  return RESULT_OK;
}
