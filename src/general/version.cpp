// The library's version, from the header's numbers so that the two cannot differ.
#include "vorlex.h"

#define VORLEX_TEXT(x) #x
#define VORLEX_VERSION_TEXT(major, minor, patch) \
  VORLEX_TEXT(major) "." VORLEX_TEXT(minor) "." VORLEX_TEXT(patch)

const char* GetLibraryVersion(void) {
  return VORLEX_VERSION_TEXT(VORLEX_VERSION_MAJOR, VORLEX_VERSION_MINOR, VORLEX_VERSION_PATCH);
}
