// 'vorlex list': the serial devices of this machine on which a reader answers the probe.
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "commands.h"
#include "hex.h"
#include "output.h"
#include "result.h"
#include "serial_devices.h"
#include "vorlex.h"

namespace cli {

namespace {

// Probes are made under this index; the device is named by its path, so any index serves.
constexpr int kProbeIndex = 255;

struct Candidate {
  SerialDevice device;
  int com = 0;  // the COMn whose VORLEX_COM<n> names it; 0 none
};

// The system's devices and the ones VORLEX_COM<n> names, each device once.
std::vector<Candidate> Candidates() {
  std::vector<Candidate> all;
  std::map<std::string, std::size_t> seen;  // canonical path -> position in all
  auto add = [&](const SerialDevice& d, int com) {
    const std::string key = CanonicalDevice(d.path);
    const auto it = seen.find(key);
    if (it == seen.end()) {
      seen.emplace(key, all.size());
      all.push_back({d, com});
    } else if (com != 0 && all[it->second].com == 0) {
      all[it->second].com = com;
    }
  };
  for (int n = 1; n <= 255; ++n) {
    const std::string variable = "VORLEX_COM" + std::to_string(n);
    const char* path = std::getenv(variable.c_str());
    if (path != nullptr && *path != '\0') add({path, ""}, n);
  }
  for (const SerialDevice& d : SystemSerialDevices()) add(d, 0);
  return all;
}

int List(const Args&, Connection&) {
  const std::vector<Candidate> candidates = Candidates();
  int found = 0;
  for (const Candidate& c : candidates) {
    unsigned char adr = 0xFF;
    int handle = -1;
    if (OpenComPortPath(kProbeIndex, c.device.path.c_str(), &adr, &handle) != RESULT_OK) continue;
    unsigned char word1[2] = {}, info = 0, word2[2] = {}, scan = 0, a = adr;
    GetReaderInformation(&a, word1, &info, word2, &scan, kProbeIndex);
    CloseSpecComPort(kProbeIndex);
    ++found;
    Record r;
    r.Str("device", c.device.path).Int("address", adr).Int("info_byte", info);
    char head[64];
    std::snprintf(head, sizeof head, "  address 0x%02X  reader type 0x%02X", adr, info);
    std::string text = c.device.path + head;
    if (!c.device.stable_name.empty()) {
      r.Str("by_id", c.device.stable_name);
      text += "  " + c.device.stable_name;
    }
    if (c.com != 0) {
      r.Int("com", c.com);
      text += "  COM" + std::to_string(c.com) + " (VORLEX_COM" + std::to_string(c.com) + ")";
    }
    Emit(r, text);
  }
  if (found == 0)
    Note("no reader answered on the " + std::to_string(candidates.size()) + " serial device" +
         (candidates.size() == 1 ? "" : "s") + " of this machine");
  return kExitOk;
}

}  // namespace

std::vector<Command> ListCommands() {
  return {
      {"list",
       "",
       "the serial devices on which a reader answers",
       "Probes every serial device of the machine (USB and ACM adapters, the built-in ports that\n"
       "exist, and the devices VORLEX_COM<n> names) and lists those where a reader answers: its\n"
       "path, the address it answered with, on Linux its stable name under /dev/serial/by-id\n"
       "(what --device takes across replugs), and the COMn that names it. A device another program\n"
       "holds is passed over. Takes about a second for each device where nothing answers.",
       {},
       false,
       0,
       0,
       List},
  };
}

}  // namespace cli
