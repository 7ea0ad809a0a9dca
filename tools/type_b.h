// ISO14443B cards: every card in the field by its ATQB.
#pragma once

#include <functional>
#include <vector>

#include "connection.h"

namespace cli {

struct TypeBCard {
  std::vector<unsigned char> pupi, app_data, prot_info;  // 4, 4 and 3 bytes
};

// Switches to ISO14443B and finds each card in turn (anticollision, then halt, so the next one
// answers). `visit` returning true stops with that card ready (not halted). Returns an exit code.
int TypeBWalk(Connection& link, const std::function<bool(const TypeBCard&)>& visit);

}  // namespace cli
