// Clearing key material (keys, random numbers, plain blocks) held in locals: the stores go through
// a volatile pointer so that they are not dropped as dead.
#pragma once

#include <cstddef>

namespace vorlex::desfire {

inline void Wipe(void* bytes, size_t n) {
  volatile unsigned char* p = static_cast<volatile unsigned char*>(bytes);
  for (size_t i = 0; i < n; ++i) p[i] = 0;
}

template <class T>
void Wipe(T& object) {
  Wipe(&object, sizeof object);
}

}  // namespace vorlex::desfire
