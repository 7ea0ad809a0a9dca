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

}  // namespace

bool Available() {
  static const bool available = Probe();
  return available;
}

VORLEX_AES_TARGET void ExpandKey(const uint8_t key[16], uint8_t enc[176], uint8_t dec[176]) {
  __m128i k[11];
  k[0] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(key));
  // The round constant must be an immediate, hence one line per round.
  k[1] = NextKey(k[0], _mm_aeskeygenassist_si128(k[0], 0x01));
  k[2] = NextKey(k[1], _mm_aeskeygenassist_si128(k[1], 0x02));
  k[3] = NextKey(k[2], _mm_aeskeygenassist_si128(k[2], 0x04));
  k[4] = NextKey(k[3], _mm_aeskeygenassist_si128(k[3], 0x08));
  k[5] = NextKey(k[4], _mm_aeskeygenassist_si128(k[4], 0x10));
  k[6] = NextKey(k[5], _mm_aeskeygenassist_si128(k[5], 0x20));
  k[7] = NextKey(k[6], _mm_aeskeygenassist_si128(k[6], 0x40));
  k[8] = NextKey(k[7], _mm_aeskeygenassist_si128(k[7], 0x80));
  k[9] = NextKey(k[8], _mm_aeskeygenassist_si128(k[8], 0x1B));
  k[10] = NextKey(k[9], _mm_aeskeygenassist_si128(k[9], 0x36));
  for (int i = 0; i < 11; ++i) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(enc + 16 * i), k[i]);
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(dec), k[10]);
  for (int i = 1; i < 10; ++i) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dec + 16 * i), _mm_aesimc_si128(k[10 - i]));
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(dec + 160), k[0]);
  // The registers and the stack copy held the key schedule: clear them.
  for (__m128i& v : k) {
    v = _mm_setzero_si128();
  }
  __asm__ __volatile__("" : : "m"(k) : "memory");
}

VORLEX_AES_TARGET void Encrypt(const uint8_t enc[176], const uint8_t* in, uint8_t* out) {
  const __m128i* k = reinterpret_cast<const __m128i*>(enc);
  __m128i s = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in)), _mm_loadu_si128(k));
  for (int r = 1; r < 10; ++r) {
    s = _mm_aesenc_si128(s, _mm_loadu_si128(k + r));
  }
  s = _mm_aesenclast_si128(s, _mm_loadu_si128(k + 10));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), s);
}

VORLEX_AES_TARGET void Decrypt(const uint8_t dec[176], const uint8_t* in, uint8_t* out) {
  const __m128i* k = reinterpret_cast<const __m128i*>(dec);
  __m128i s = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in)), _mm_loadu_si128(k));
  for (int r = 1; r < 10; ++r) {
    s = _mm_aesdec_si128(s, _mm_loadu_si128(k + r));
  }
  s = _mm_aesdeclast_si128(s, _mm_loadu_si128(k + 10));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), s);
}

VORLEX_AES_TARGET void CbcEncrypt(const uint8_t enc[176], uint8_t* iv, const uint8_t* in, uint8_t* out, size_t n) {
  const __m128i* p = reinterpret_cast<const __m128i*>(enc);
  const __m128i k0 = _mm_loadu_si128(p), k1 = _mm_loadu_si128(p + 1), k2 = _mm_loadu_si128(p + 2),
                k3 = _mm_loadu_si128(p + 3), k4 = _mm_loadu_si128(p + 4), k5 = _mm_loadu_si128(p + 5),
                k6 = _mm_loadu_si128(p + 6), k7 = _mm_loadu_si128(p + 7), k8 = _mm_loadu_si128(p + 8),
                k9 = _mm_loadu_si128(p + 9), k10 = _mm_loadu_si128(p + 10);
  __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(iv));
  for (size_t off = 0; off + 16 <= n; off += 16) {
    s = _mm_xor_si128(s, _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + off)), k0));
    s = _mm_aesenc_si128(s, k1);
    s = _mm_aesenc_si128(s, k2);
    s = _mm_aesenc_si128(s, k3);
    s = _mm_aesenc_si128(s, k4);
    s = _mm_aesenc_si128(s, k5);
    s = _mm_aesenc_si128(s, k6);
    s = _mm_aesenc_si128(s, k7);
    s = _mm_aesenc_si128(s, k8);
    s = _mm_aesenc_si128(s, k9);
    s = _mm_aesenclast_si128(s, k10);
    if (out != nullptr) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + off), s);
    }
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(iv), s);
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
