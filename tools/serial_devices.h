// The serial devices of this machine that could have a reader on them, for 'vorlex list'.
#pragma once

#include <string>
#include <vector>

namespace cli {

struct SerialDevice {
  std::string path;         // as the system names it: "/dev/ttyUSB0", "\\.\COM3"
  std::string stable_name;  // a name that stays across reboots and replugs ("" when there is none)
};

// The serial devices the system has (not yet probed): USB and ACM adapters and the built-in UARTs
// that exist, with their names under /dev/serial/by-id on Linux; COM1-COM64 on Windows.
std::vector<SerialDevice> SystemSerialDevices();

// The same device under another name (a link, a by-id name): one name for both.
std::string CanonicalDevice(const std::string& path);

}  // namespace cli
