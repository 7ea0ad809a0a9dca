// The exported Des: DES or two-key Triple DES over a run of blocks for the application's own
// cryptograms, on the library's cipher.
#include "crypto/des.h"

#include "vorlex.h"

extern "C" VORLEX_API int Des(unsigned char* Key, int KeyLen, unsigned char* Input, int Length,
                              unsigned char* Output, int Chaining, int Direction) {
  (void)KeyLen;  // the key is always 16 bytes
  const std::size_t n = static_cast<unsigned>(Length) & 0xFF;
  if (n == 0 || n % 8 != 0) {
    return RESULT_OK;
  }
  // A missing buffer would be a crash in the caller's process; refuse it instead and write nothing.
  if (Key == nullptr || Input == nullptr || Output == nullptr) {
    return RESULT_BAD_PARAM;
  }
  vorlex::crypto::DesCbc(Key, Input, n, Output, Chaining != 0, Direction != 0);
  return RESULT_OK;
}
