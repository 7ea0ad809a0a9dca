#include "families.h"

namespace vorlex::sim {

// The family's card models register here (RegisterCardKind, RegisterFamily).
void RegisterDesfire() {}

}  // namespace vorlex::sim
