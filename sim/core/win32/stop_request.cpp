#include "core/stop_request.h"

#include <windows.h>

namespace vorlex::sim {
namespace {

HANDLE g_stop = nullptr;

BOOL WINAPI OnConsoleEvent(DWORD) {
  SetEvent(g_stop);
  return TRUE;  // handled: the main thread ends the program in order
}

}  // namespace

void CatchStopRequests() {
  g_stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

void WaitForStopRequest() { WaitForSingleObject(g_stop, INFINITE); }

}  // namespace vorlex::sim
