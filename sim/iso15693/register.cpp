#include "families.h"

namespace vorlex::sim {

// The family's card models register here (RegisterCardKind, RegisterFamily).
void RegisterIso15693() {}

}  // namespace vorlex::sim
