// The library's own code on POSIX: the unload stops and joins the library's threads, so no
// thread holds the library and every unload may wait.
#include "platform/platform.h"

namespace vorlex::platform {

bool HoldLibrary() { return true; }
void ReleaseLibrary() {}
void EndThreadReleasingLibrary() {}
Unload UnloadKind() { return Unload::kMayWait; }

}  // namespace vorlex::platform
