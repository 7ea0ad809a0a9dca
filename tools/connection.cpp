#include "connection.h"

#include <cstdlib>

#include "hex.h"
#include "result.h"
#include "texts.h"
#include "vorlex.h"

namespace cli {

std::string Target::Name() const {
  if (tcp) return ip + ":" + std::to_string(tcp_port);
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
  if (com != nullptr && tcp != nullptr) return "--com and --tcp name two connections; give one";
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
  if (port_ < 0) return;
  if (target_.tcp)
    CloseNetPort(port_);
  else
    CloseSpecComPort(port_);
}

int Connection::Connect() {
  if (port_ >= 0) return kExitOk;
  int handle = -1;
  unsigned char adr = 0xFF;
  const int result = target_.tcp ? OpenNetPort(target_.tcp_port, target_.ip.c_str(), &adr, &handle)
                                 : OpenComPort(target_.com, &adr, &handle);
  if (result != RESULT_OK)
    return FailOpen("opening the reader on " + target_.Name(), result,
                    SystemReason(target_.tcp ? target_.tcp_port : target_.com));
  port_ = target_.tcp ? target_.tcp_port : target_.com;
  adr_ = target_.adr >= 0 ? static_cast<unsigned char>(target_.adr) : adr;
  return kExitOk;
}

}  // namespace cli
