// SRI512/SRI4K cards: the 16-slot anticollision that finds every card in the field.
#pragma once

#include <functional>
#include <vector>

#include "connection.h"

namespace cli {

// Switches to ISO14443B and walks the cards: `visit(chip_id, uid)` is called with each card
// selected; returning true stops the walk there, the card still selected. Others are completed
// (out of the exchange until the field is reset). `all_found` is false when cards still collided
// after the last round. Returns an exit code.
int SriWalk(Connection& link,
            const std::function<bool(unsigned char, const std::vector<unsigned char>&)>& visit,
            bool& all_found);

}  // namespace cli
