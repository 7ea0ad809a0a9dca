#include "../serial_devices.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <system_error>

namespace cli {

namespace fs = std::filesystem;

namespace {

// The by-id links, by the device each names.
std::map<std::string, std::string> StableNames() {
  std::map<std::string, std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/dev/serial/by-id", ec))
    names.emplace(CanonicalDevice(entry.path().string()), entry.path().string());
  return names;
}

// A built-in UART's device node exists whether or not the chip does; sysfs tells (type 0: none).
bool UartPresent(const std::string& name) {
  std::ifstream type("/sys/class/tty/" + name + "/type");
  int t = 0;
  return type >> t && t != 0;
}

}  // namespace

std::string CanonicalDevice(const std::string& path) {
  std::error_code ec;
  const fs::path canonical = fs::canonical(path, ec);
  return ec ? path : canonical.string();
}

std::vector<SerialDevice> SystemSerialDevices() {
  const auto stable = StableNames();
  std::vector<SerialDevice> devices;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/dev", ec)) {
    const std::string name = entry.path().filename().string();
    const bool adapter = name.rfind("ttyUSB", 0) == 0 || name.rfind("ttyACM", 0) == 0 ||
                         name.rfind("ttyAMA", 0) == 0 || name.rfind("cu.", 0) == 0;
    if (!adapter && !(name.rfind("ttyS", 0) == 0 && UartPresent(name))) continue;
    const std::string path = entry.path().string();
    const auto id = stable.find(CanonicalDevice(path));
    devices.push_back({path, id == stable.end() ? "" : id->second});
  }
  return devices;
}

}  // namespace cli
