#include "core/win32/sockets.h"

#include <winsock2.h>

#include <mutex>
#include <stdexcept>

namespace vorlex::sim {

void StartSockets() {
  static std::once_flag once;
  std::call_once(once, [] {
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0)
      throw std::runtime_error("vorlex-sim: Winsock does not start");
  });
}

}  // namespace vorlex::sim
