#include "crypto/aes_hw.h"

#if defined(__x86_64__) || defined(__i386__)

#include <cpuid.h>
#include <wmmintrin.h>

#define VORLEX_AES_TARGET __attribute__((target("aes,sse2")))

namespace vorlex::crypto::aes_hw {
namespace {

bool Probe() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid(1, &a, &b, &c, &d) == 0) {
    return false;
  }
  return (c & bit_AES) != 0 && (d & bit_SSE2) != 0;
}

// One step of the key expansion: assist holds SubWord(RotWord(w3)) ^ rcon in its top word.
VORLEX_AES_TARGET inline __m128i NextKey(__m128i key, __m128i assist) {
  assist = _mm_shuffle_epi32(assist, 0xFF);
  key = _mm_xor_si128(key, _mm_slli_si128(key, 4));
  key = _mm_xor_si128(key, _mm_slli_si128(key, 4));
  key = _mm_xor_si128(key, _mm_slli_si128(key, 4));
  return _mm_xor_si128(key, assist);
}

VORLEX_AES_TARGET inline __m128i Load(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
VORLEX_AES_TARGET inline void Store(uint8_t* p, __m128i v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

// Round keys 1-10 from round key 0, each stored to enc as it is made. The round constants must be
// immediates, hence template arguments.
template <int... kRcon>
VORLEX_AES_TARGET inline void ExpandRounds(__m128i k, uint8_t* enc) {
  uint8_t* next = enc + 16;
  ((k = NextKey(k, _mm_aeskeygenassist_si128(k, kRcon)), Store(next, k), next += 16), ...);
}

// Round keys are read from the caller's schedule where they are used and kept in no variable of
// ours, so that the compiler has no cause to spill one to the stack. A barrier keeps it from
// hoisting the reads out of a loop into registers it would then have to spill (32-bit x86 has 8).
VORLEX_AES_TARGET inline void ReadKeysAgain() { __asm__ __volatile__("" : : : "memory"); }

// Zeroes every vector register before a function returns: what it left there (round keys, the
// cipher state) would outlive the session, and the next code that saves the registers (a lazy
// symbol binding, a signal, a context switch into a core dump) writes them to memory. Declared
// clobbered, so that the compiler keeps nothing live in them across this, and saves and restores
// around the function those the calling convention preserves (xmm6-xmm15 on 64-bit Windows): the
// caller gets its own values back, never ours.
VORLEX_AES_TARGET inline void ClearVectorRegisters() {
#if defined(__x86_64__)
  __asm__ __volatile__(
      "pxor %%xmm0, %%xmm0\n\tpxor %%xmm1, %%xmm1\n\tpxor %%xmm2, %%xmm2\n\tpxor %%xmm3, %%xmm3\n\t"
      "pxor %%xmm4, %%xmm4\n\tpxor %%xmm5, %%xmm5\n\tpxor %%xmm6, %%xmm6\n\tpxor %%xmm7, %%xmm7\n\t"
      "pxor %%xmm8, %%xmm8\n\tpxor %%xmm9, %%xmm9\n\tpxor %%xmm10, %%xmm10\n\tpxor %%xmm11, %%xmm11\n\t"
      "pxor %%xmm12, %%xmm12\n\tpxor %%xmm13, %%xmm13\n\tpxor %%xmm14, %%xmm14\n\tpxor %%xmm15, %%xmm15"
      :
      :
      : "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9", "xmm10", "xmm11",
        "xmm12", "xmm13", "xmm14", "xmm15", "memory");
#else
  __asm__ __volatile__(
      "pxor %%xmm0, %%xmm0\n\tpxor %%xmm1, %%xmm1\n\tpxor %%xmm2, %%xmm2\n\tpxor %%xmm3, %%xmm3\n\t"
      "pxor %%xmm4, %%xmm4\n\tpxor %%xmm5, %%xmm5\n\tpxor %%xmm6, %%xmm6\n\tpxor %%xmm7, %%xmm7"
      :
      :
      : "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "memory");
#endif
}

}  // namespace

bool Available() {
  static const bool available = Probe();
  return available;
}

// Each round key goes straight to the schedule: no array of them on the stack.
VORLEX_AES_TARGET void ExpandKey(const uint8_t key[16], uint8_t enc[176], uint8_t dec[176]) {
  Store(enc, Load(key));
  ExpandRounds<0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80, 0x1B, 0x36>(Load(key), enc);
  Store(dec, Load(enc + 160));
  for (int i = 1; i < 10; ++i) {
    Store(dec + 16 * i, _mm_aesimc_si128(Load(enc + 16 * (10 - i))));
  }
  Store(dec + 160, Load(enc));
  ClearVectorRegisters();
}

VORLEX_AES_TARGET void Encrypt(const uint8_t enc[176], const uint8_t* in, uint8_t* out) {
  __m128i s = _mm_xor_si128(Load(in), Load(enc));
  for (int r = 1; r < 10; ++r) {
    s = _mm_aesenc_si128(s, Load(enc + 16 * r));
  }
  Store(out, _mm_aesenclast_si128(s, Load(enc + 160)));
  ClearVectorRegisters();
}

VORLEX_AES_TARGET void Decrypt(const uint8_t dec[176], const uint8_t* in, uint8_t* out) {
  __m128i s = _mm_xor_si128(Load(in), Load(dec));
  for (int r = 1; r < 10; ++r) {
    s = _mm_aesdec_si128(s, Load(dec + 16 * r));
  }
  Store(out, _mm_aesdeclast_si128(s, Load(dec + 160)));
  ClearVectorRegisters();
}

// The chain is bound by the rounds' latency: reading each key again per block costs nothing there.
VORLEX_AES_TARGET void CbcEncrypt(const uint8_t enc[176], uint8_t* iv, const uint8_t* in, uint8_t* out,
                                  size_t n) {
  __m128i s = Load(iv);
  for (size_t off = 0; off + 16 <= n; off += 16) {
    s = _mm_xor_si128(s, _mm_xor_si128(Load(in + off), Load(enc)));
    for (int r = 1; r < 10; ++r) {
      s = _mm_aesenc_si128(s, Load(enc + 16 * r));
    }
    s = _mm_aesenclast_si128(s, Load(enc + 160));
    if (out != nullptr) {
      Store(out + off, s);
    }
    ReadKeysAgain();
  }
  Store(iv, s);
  ClearVectorRegisters();
}

}  // namespace vorlex::crypto::aes_hw

#else  // no AES instructions on this architecture

namespace vorlex::crypto::aes_hw {

bool Available() { return false; }
void ExpandKey(const uint8_t*, uint8_t*, uint8_t*) {}
void Encrypt(const uint8_t*, const uint8_t*, uint8_t*) {}
void Decrypt(const uint8_t*, const uint8_t*, uint8_t*) {}
void CbcEncrypt(const uint8_t*, uint8_t*, const uint8_t*, uint8_t*, size_t) {}

}  // namespace vorlex::crypto::aes_hw

#endif
