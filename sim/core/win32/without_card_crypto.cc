// Temporary: the Windows emulator without the card families whose crypto has no libgcrypt form yet.
#include "families.h"

namespace vorlex::sim {

void RegisterIso14443_4() {}
void RegisterDesfire() {}

}  // namespace vorlex::sim
