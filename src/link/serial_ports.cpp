// Opening, probing and closing serial connections.
#include "link/connection.h"
#include "link/state.h"
#include "link/system_error.h"
#include "link/trace.h"
#include "platform/platform.h"
#include "vorlex.h"

namespace vorlex::link {

bool ProbeReader(int port, unsigned char* ComAdr, int* PortHandle) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    *PortHandle = port;
    unsigned char adr = 0xFF, word1[2], info, word2[2], scan;
    if (GetReaderInformation(&adr, word1, &info, word2, &scan, port) == RESULT_OK) {
      *ComAdr = adr;
      return true;
    }
  }
  return false;
}

namespace {

void CloseSerial(int port) {
  platform::SerialClose(Ports().Serial(port));
  Ports().SetSerial(port, platform::kNoDevice);
}

}  // namespace
}  // namespace vorlex::link

using namespace vorlex::link;

int OpenCom(int port) {
  if (!IsSerialPort(port)) return RESULT_NO_PORT;
  // A second device on one index would leak the first.
  if (Ports().Serial(port) != vorlex::platform::kNoDevice) return RESULT_PORT_IN_USE;
  vorlex::platform::Handle device = vorlex::platform::kNoDevice;
  int error = 0;
  switch (vorlex::platform::SerialOpen(port, &device, &error)) {
    case vorlex::platform::OpenResult::kOk:
      Ports().SetSerial(port, device);
      return Succeeded(port);
    case vorlex::platform::OpenResult::kNoDevice:
      return Failed(port, RESULT_NO_PORT, error, error != 0 ? "the serial device could not be opened" : "no serial device is named for this port index");
    case vorlex::platform::OpenResult::kBadSettings:
      return Failed(port, RESULT_COMM_ERROR, error, "the serial line settings could not be applied");
  }
  return RESULT_COMM_ERROR;
}

int OpenComPort(int port, unsigned char* ComAdr, int* PortHandle) {
  if (ComAdr == nullptr || PortHandle == nullptr) return RESULT_BAD_PARAM;
  LockGuard guard(LibraryLock());
  if (port >= 0 && port < kPortCount && Ports().open[port].load() != 0) return RESULT_PORT_IN_USE;
  bool opened = false;
  for (int attempt = 0; attempt < 5 && !opened; ++attempt) {
    // A device configured by OpenCom alone is taken over rather than opened a second time.
    const int r = OpenCom(port);
    opened = r == RESULT_OK || r == RESULT_PORT_IN_USE;
  }
  if (!opened) {
    *PortHandle = -1;
    return RESULT_COMM_ERROR;
  }
  if (!ProbeReader(port, ComAdr, PortHandle)) {
    CloseSerial(port);
    *PortHandle = -1;
    return Failed(port, RESULT_COMM_ERROR, 0, "no reader answered the probe");
  }
  Ports().open[port].store(1);
  TraceProbe(port);
  return Succeeded(port);
}

int AutoOpenComPort(int* ComPort, unsigned char* ComAdr, int* PortHandle) {
  if (ComPort == nullptr || ComAdr == nullptr || PortHandle == nullptr) return RESULT_BAD_PARAM;
  LockGuard guard(LibraryLock());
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
  LockGuard guard(LibraryLock());
  const vorlex::platform::Handle device = Ports().Serial(port);
  if (device == vorlex::platform::kNoDevice) return RESULT_OK;
  if (!vorlex::platform::SerialClose(device)) return RESULT_COMM_ERROR;
  Ports().SetSerial(port, vorlex::platform::kNoDevice);
  Ports().open[port].store(0);
  return RESULT_OK;
}

int CloseComPort() {
  LockGuard guard(LibraryLock());
  for (int port = kSerialFirst; port <= kSerialLast; ++port) {
    const vorlex::platform::Handle device = Ports().Serial(port);
    if (device == vorlex::platform::kNoDevice) continue;
    if (vorlex::platform::SerialClose(device)) {
      Ports().SetSerial(port, vorlex::platform::kNoDevice);
      Ports().open[port].store(0);
    }
  }
  return RESULT_OK;
}
