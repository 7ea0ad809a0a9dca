#include "families.h"

namespace vorlex::sim {

// The family's card models register here (RegisterCardKind, RegisterFamily).
void RegisterIso14443A() {}

}  // namespace vorlex::sim
