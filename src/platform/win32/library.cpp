// The library's own module on Windows: the entry point, and the holds that library threads keep.
//
// DllMain runs under the loader lock, so it never waits for a thread and never calls WSACleanup.
// A running keepalive thread holds a reference to the module instead: a FreeLibrary while it runs
// only drops the caller's reference, and the module goes when the thread ends with
// FreeLibraryAndExitThread, which unloads it without returning into its code.
#include <windows.h>

#include <atomic>

#include "platform/platform.h"

namespace vorlex::platform {
namespace win32 {

// Set by DllMain before the C runtime runs the static destructors; a program that links the
// library statically never calls DllMain and exits like a POSIX one.
std::atomic<Unload> g_unload{Unload::kMayWait};

}  // namespace win32

bool HoldLibrary() {
  HMODULE self = nullptr;
  // Takes a reference on whichever module holds this code: the DLL, or a program linked statically.
  return GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&HoldLibrary),
                            &self) != 0;
}

void ReleaseLibrary() {
  HMODULE self = nullptr;
  if (GetModuleHandleExW(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          reinterpret_cast<LPCWSTR>(&ReleaseLibrary), &self))
    FreeLibrary(self);
}

void EndThreadReleasingLibrary() {
  HMODULE self = nullptr;
  if (GetModuleHandleExW(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          reinterpret_cast<LPCWSTR>(&EndThreadReleasingLibrary), &self))
    FreeLibraryAndExitThread(self, 0);
}

Unload UnloadKind() { return win32::g_unload.load(); }

}  // namespace vorlex::platform

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved) {
  using vorlex::platform::Unload;
  // Thread notifications stay on: the statically linked C++ runtime frees its per-thread data there.
  (void)module;
  // reserved is non-null when the whole process ends: its other threads are already gone.
  if (reason == DLL_PROCESS_DETACH)
    vorlex::platform::win32::g_unload.store(reserved != nullptr ? Unload::kProcessExit
                                                                : Unload::kMustNotWait);
  return TRUE;
}
