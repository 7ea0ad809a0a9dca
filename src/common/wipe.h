// Clearing key material (keys, random numbers, plain blocks, frames) held in locals and buffers:
// the stores go through a volatile pointer so that they are not dropped as dead. Below every layer:
// each one wipes what it holds.
#pragma once

#include <cstddef>

namespace vorlex::common {

inline void Wipe(void* bytes, size_t n) {
  volatile unsigned char* p = static_cast<volatile unsigned char*>(bytes);
  for (size_t i = 0; i < n; ++i) p[i] = 0;
}

template <class T>
void Wipe(T& object) {
  Wipe(&object, sizeof object);
}

}  // namespace vorlex::common
