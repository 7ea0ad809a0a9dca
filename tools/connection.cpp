#include "connection.h"

#include <cstdlib>

#include "hex.h"
#include "result.h"
#include "texts.h"
#include "vorlex.h"

namespace cli {

std::string Target::Name() const {
  if (tcp) return ip + ":" + std::to_string(tcp_port);
  if (!device.empty()) return device;
  // The device the library opens for COMn, so that a failure names what was tried.
  const std::string com_name = "COM" + std::to_string(com), variable = "VORLEX_" + com_name;
  const char* device = std::getenv(variable.c_str());
  if (device == nullptr) return com_name + " (/dev/ttyS" + std::to_string(com - 1) + ")";
  if (*device == '\0') return com_name + " (" + variable + " is empty: no device)";
  return com_name + " (" + device + ")";
}

std::string ParseTarget(const Args& args, Target& out) {
  const std::string* com = args.Value("--com");
  const std::string* tcp = args.Value("--tcp");
  const std::string* adr = args.Value("--adr");
  const std::string* device = args.Value("--device");
  if (com != nullptr && tcp != nullptr) return "--com and --tcp name two connections; give one";
  if (device != nullptr && tcp != nullptr) return "--device and --tcp name two connections; give one";
  if (device != nullptr) {
    if (device->empty()) return "--device needs the serial device's path, e.g. /dev/ttyUSB0";
    out.device = *device;
  }
  if (const std::string* trace = args.Value("--trace")) {
    if (trace->empty()) return "--trace needs a file name";
    out.trace = *trace;
  }
  if (com != nullptr) {
    const auto n = ParseNumber(*com, 1, 255);
    if (!n) return "--com needs a port number 1-255";
    out.com = static_cast<int>(*n);
  }
  if (tcp != nullptr) {
    const std::size_t colon = tcp->rfind(':');
    const auto port = colon == std::string::npos
                          ? std::nullopt
                          : ParseNumber(std::string_view(*tcp).substr(colon + 1), 1024, 65535);
    if (colon == 0 || !port)
      return "--tcp needs HOST:PORT with a port 1024-65535, e.g. 127.0.0.1:6000 or reader.local:6000";
    out.tcp = true;
    out.ip = tcp->substr(0, colon);
    out.tcp_port = static_cast<int>(*port);
  }
  if (adr != nullptr) {
    const auto a = ParseNumber(*adr, 0, 255);
    if (!a) return "--adr needs a reader address 0-255 (0xNN)";
    out.adr = static_cast<int>(*a);
  }
  return "";
}

Connection::~Connection() {
  if (port_ >= 0) {
    if (target_.tcp)
      CloseNetPort(port_);
    else
      CloseSpecComPort(port_);
  }
  if (!target_.trace.empty()) SetTraceFile(target_.tcp ? target_.tcp_port : target_.com, nullptr);
}

int Connection::Connect() {
  if (port_ >= 0) return kExitOk;
  const int index = target_.tcp ? target_.tcp_port : target_.com;
  // Named before the open, so that the probe is in the trace too.
  if (!target_.trace.empty() && SetTraceFile(index, target_.trace.c_str()) != RESULT_OK) {
    const std::string file = target_.trace;
    target_.trace.clear();
    return UsageError("", "--trace: cannot write " + file);
  }
  int handle = -1;
  unsigned char adr = 0xFF;
  const int result = target_.tcp ? OpenNetPort(target_.tcp_port, target_.ip.c_str(), &adr, &handle)
                     : !target_.device.empty()
                         ? OpenComPortPath(target_.com, target_.device.c_str(), &adr, &handle)
                         : OpenComPort(target_.com, &adr, &handle);
  if (result != RESULT_OK)
    return FailOpen("opening the reader on " + target_.Name(), result,
                    SystemReason(target_.tcp ? target_.tcp_port : target_.com));
  port_ = target_.tcp ? target_.tcp_port : target_.com;
  adr_ = target_.adr >= 0 ? static_cast<unsigned char>(target_.adr) : adr;
  return kExitOk;
}

}  // namespace cli
