#include "../serial_devices.h"

namespace cli {

// COMn is its own stable name; the open tells which exist.
std::vector<SerialDevice> SystemSerialDevices() {
  std::vector<SerialDevice> devices;
  for (int n = 1; n <= 64; ++n) devices.push_back({"\\\\.\\COM" + std::to_string(n), ""});
  return devices;
}

std::string CanonicalDevice(const std::string& path) { return path; }

}  // namespace cli
