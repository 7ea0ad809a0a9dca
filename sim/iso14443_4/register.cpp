#include "families.h"

namespace vorlex::sim {

// The family's card models register here (RegisterCardKind, RegisterFamily).
void RegisterIso14443_4() {}

}  // namespace vorlex::sim
