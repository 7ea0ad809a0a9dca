#include "families.h"

namespace vorlex::sim {

// The family's card models register here (RegisterCardKind, RegisterFamily).
void RegisterIso14443B() {}

}  // namespace vorlex::sim
