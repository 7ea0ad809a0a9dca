// Exported items that carry no reader function.
#include "vorlex.h"

int nVorlex = 0;

int fnVorlex() { return 42; }

CVorlex::CVorlex() = default;

CVorlex& CVorlex::operator=(const CVorlex&) { return *this; }
