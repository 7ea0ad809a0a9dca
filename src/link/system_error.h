// Why the last open or transfer on a port index failed, kept per index for GetLastSystemError.
#pragma once

#include "vorlex.h"

namespace vorlex::link {

// Records a failure on `port`: the operating system's error number (0 when the system did not fail)
// and the library's reason, a static text.
void NoteSystemError(int port, int error, const char* reason);
// Forgets the failure of `port`: the open or transfer succeeded.
void ClearSystemError(int port);

}  // namespace vorlex::link

namespace vorlex::link {

// NoteSystemError, then `result`: for a failure point that returns at once.
inline int Failed(int port, int result, int error, const char* reason) {
  NoteSystemError(port, error, reason);
  return result;
}

// ClearSystemError, then RESULT_OK: for a success point.
inline int Succeeded(int port) {
  ClearSystemError(port);
  return RESULT_OK;
}

}  // namespace vorlex::link
