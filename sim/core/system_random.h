// Random bytes straight from the operating system, for the virtual cards' nonces.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vorlex::sim {

// Fills `out` with `size` random bytes; throws std::runtime_error when the system gives none.
void SystemRandomBytes(uint8_t* out, size_t size);

}  // namespace vorlex::sim
