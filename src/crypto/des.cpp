// Table-driven DES: the eight selection functions merged with P into 8 x 64 words, round keys kept in
// the 6-bit groups those words are indexed by, IP and IP^-1 as mask-and-swap steps, rounds unrolled.
// Every working table is computed at compile time from the standard's tables in des_tables.h.
#include "crypto/des.h"

#include <bit>

#include "crypto/des_tables.h"
#include "desfire/wipe.h"
#include "vorlex.h"

namespace vorlex::crypto {
namespace {

namespace t = des_tables;
using des_fast::RoundKey;
using des_fast::Schedule;

// ---- compile-time checks of the assumptions the fast form makes about the tables ----

template <std::size_t N>
constexpr bool DistinctBitsWithin(const std::array<std::uint8_t, N>& table, unsigned width) {
  std::array<bool, 65> seen{};
  for (std::uint8_t v : table) {
    if (v < 1 || v > width || seen[v]) {
      return false;
    }
    seen[v] = true;
  }
  return true;
}

constexpr bool FpInvertsIp() {
  for (unsigned i = 0; i < 64; ++i) {
    if (t::kFp[t::kIp[i] - 1] != i + 1) {
      return false;
    }
  }
  return true;
}

constexpr bool SRowsArePermutations() {
  for (const auto& box : t::kS) {
    for (const auto& row : box) {
      unsigned seen = 0;
      for (std::uint8_t v : row) {
        seen |= 1u << v;
      }
      if (seen != 0xFFFF) {
        return false;
      }
    }
  }
  return true;
}

// The round reads the expansion straight from a rotated half: group g takes bits 4g-4 .. 4g+1.
constexpr bool EIsOverlappingGroups() {
  for (unsigned g = 0; g < 8; ++g) {
    for (unsigned j = 0; j < 6; ++j) {
      if (t::kE[6 * g + j] != (4 * g + j + 31) % 32 + 1) {
        return false;
      }
    }
  }
  return true;
}

constexpr bool Pc1DropsParity() {
  for (std::uint8_t v : t::kPc1) {
    if (v % 8 == 0) {
      return false;
    }
  }
  return DistinctBitsWithin(t::kPc1, 64);
}

static_assert(DistinctBitsWithin(t::kIp, 64) && FpInvertsIp());
static_assert(DistinctBitsWithin(t::kP, 32));
static_assert(SRowsArePermutations());
static_assert(EIsOverlappingGroups());
static_assert(Pc1DropsParity());

// ---- working tables ----

// Output bit j (1-based from the top of an N-bit result) is input bit table[j-1] of a width-bit value.
template <std::size_t N>
constexpr std::uint64_t Permute(std::uint64_t in, unsigned width, const std::array<std::uint8_t, N>& table) {
  std::uint64_t out = 0;
  for (std::uint8_t bit : table) {
    out = (out << 1) | ((in >> (width - bit)) & 1);
  }
  return out;
}

constexpr std::uint32_t Rotl(std::uint32_t v, int n) { return std::rotl(v, n); }
constexpr std::uint32_t Rotr(std::uint32_t v, int n) { return std::rotr(v, n); }

// kSp[i][v]: P applied to S(i+1)'s output for the 6-bit group v, rotated left by one to match the
// rotated halves the rounds work on.
using SpTable = std::array<std::array<std::uint32_t, 64>, 8>;
constexpr SpTable MakeSp() {
  SpTable sp{};
  for (unsigned i = 0; i < 8; ++i) {
    for (unsigned v = 0; v < 64; ++v) {
      const unsigned row = ((v >> 4) & 2) | (v & 1);
      const unsigned col = (v >> 1) & 0xF;
      const std::uint32_t s = std::uint32_t{t::kS[i][row][col]} << (28 - 4 * i);
      sp[i][v] = Rotl(static_cast<std::uint32_t>(Permute(s, 32, t::kP)), 1);
    }
  }
  return sp;
}
constexpr SpTable kSp = MakeSp();

// A 48-bit round key (bit 1 on top) in the split form of RoundKey, packed a:b into 64 bits.
constexpr std::uint64_t Split(std::uint64_t k48) {
  std::uint64_t a = 0, b = 0;
  for (unsigned g = 0; g < 8; ++g) {
    const std::uint64_t group = (k48 >> (42 - 6 * g)) & 0x3F;
    const unsigned place = 24 - 8 * (g / 2);
    (g % 2 == 0 ? a : b) |= group << place;
  }
  return a << 32 | b;
}

// PC-1 by nibbles: kPc1[p][v] is C0:D0 (56 bits) for nibble p (key bits 4p+1..4p+4) equal to v.
using Pc1Table = std::array<std::array<std::uint64_t, 16>, 16>;
constexpr Pc1Table MakePc1() {
  Pc1Table pc1{};
  for (unsigned p = 0; p < 16; ++p) {
    for (unsigned v = 0; v < 16; ++v) {
      pc1[p][v] = Permute(std::uint64_t{v} << (60 - 4 * p), 64, t::kPc1);
    }
  }
  return pc1;
}
constexpr Pc1Table kPc1 = MakePc1();

// PC-2 by 7-bit chunks of C:D, straight into the split form: kPc2[c][v] for chunk c (bits 7c+1..7c+7
// of the 56) equal to v. Chunks 0-3 come from C, 4-7 from D.
using Pc2Table = std::array<std::array<std::uint64_t, 128>, 8>;
constexpr Pc2Table MakePc2() {
  Pc2Table pc2{};
  for (unsigned c = 0; c < 8; ++c) {
    for (unsigned v = 0; v < 128; ++v) {
      pc2[c][v] = Split(Permute(std::uint64_t{v} << (49 - 7 * c), 56, t::kPc2));
    }
  }
  return pc2;
}
constexpr Pc2Table kPc2 = MakePc2();

// ---- the cipher ----

inline std::uint32_t Load32(const unsigned char* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}
inline void Store32(unsigned char* p, std::uint32_t v) {
  p[0] = static_cast<unsigned char>(v >> 24);
  p[1] = static_cast<unsigned char>(v >> 16);
  p[2] = static_cast<unsigned char>(v >> 8);
  p[3] = static_cast<unsigned char>(v);
}
inline std::uint64_t Load64(const unsigned char* p) { return std::uint64_t{Load32(p)} << 32 | Load32(p + 4); }

// Exchanges the bits of b under m with the bits of a under m << n.
[[gnu::always_inline]] inline void SwapMasked(std::uint32_t& a, std::uint32_t& b, int n, std::uint32_t m) {
  const std::uint32_t x = ((a >> n) ^ b) & m;
  b ^= x;
  a ^= x << n;
}

[[gnu::always_inline]] inline void Ip(std::uint32_t& l, std::uint32_t& r) {
  SwapMasked(l, r, 4, 0x0F0F0F0F);
  SwapMasked(l, r, 16, 0x0000FFFF);
  SwapMasked(r, l, 2, 0x33333333);
  SwapMasked(r, l, 8, 0x00FF00FF);
  SwapMasked(l, r, 1, 0x55555555);
}

[[gnu::always_inline]] inline void Fp(std::uint32_t& l, std::uint32_t& r) {
  SwapMasked(l, r, 1, 0x55555555);
  SwapMasked(r, l, 8, 0x00FF00FF);
  SwapMasked(r, l, 2, 0x33333333);
  SwapMasked(l, r, 16, 0x0000FFFF);
  SwapMasked(l, r, 4, 0x0F0F0F0F);
}

// f on a half rotated left by one; the result comes rotated the same way.
[[gnu::always_inline]] inline std::uint32_t F(std::uint32_t r, const RoundKey& k) {
  const std::uint32_t u = Rotr(r, 4) ^ k.a;
  const std::uint32_t w = r ^ k.b;
  return kSp[0][(u >> 24) & 0x3F] ^ kSp[2][(u >> 16) & 0x3F] ^ kSp[4][(u >> 8) & 0x3F] ^ kSp[6][u & 0x3F] ^
         kSp[1][(w >> 24) & 0x3F] ^ kSp[3][(w >> 16) & 0x3F] ^ kSp[5][(w >> 8) & 0x3F] ^ kSp[7][w & 0x3F];
}

// Sixteen rounds on rotated halves; afterwards l holds L16 and r holds R16.
[[gnu::always_inline]] inline void Rounds(std::uint32_t& l, std::uint32_t& r, const Schedule& ks) {
  l ^= F(r, ks[0]);
  r ^= F(l, ks[1]);
  l ^= F(r, ks[2]);
  r ^= F(l, ks[3]);
  l ^= F(r, ks[4]);
  r ^= F(l, ks[5]);
  l ^= F(r, ks[6]);
  r ^= F(l, ks[7]);
  l ^= F(r, ks[8]);
  r ^= F(l, ks[9]);
  l ^= F(r, ks[10]);
  r ^= F(l, ks[11]);
  l ^= F(r, ks[12]);
  r ^= F(l, ks[13]);
  l ^= F(r, ks[14]);
  r ^= F(l, ks[15]);
}

void BuildSchedule(std::uint64_t key, bool forward, Schedule& ks) {
  std::uint64_t cd = 0;
  for (unsigned p = 0; p < 16; ++p) {
    cd |= kPc1[p][(key >> (60 - 4 * p)) & 0xF];
  }
  std::uint32_t c = static_cast<std::uint32_t>(cd >> 28);
  std::uint32_t d = static_cast<std::uint32_t>(cd) & 0x0FFFFFFF;
  for (unsigned i = 0; i < 16; ++i) {
    const unsigned s = t::kShifts[i];
    c = ((c << s) | (c >> (28 - s))) & 0x0FFFFFFF;
    d = ((d << s) | (d >> (28 - s))) & 0x0FFFFFFF;
    const std::uint64_t k = kPc2[0][c >> 21] | kPc2[1][(c >> 14) & 0x7F] | kPc2[2][(c >> 7) & 0x7F] |
                            kPc2[3][c & 0x7F] | kPc2[4][d >> 21] | kPc2[5][(d >> 14) & 0x7F] |
                            kPc2[6][(d >> 7) & 0x7F] | kPc2[7][d & 0x7F];
    ks[forward ? i : 15 - i] = RoundKey{static_cast<std::uint32_t>(k >> 32), static_cast<std::uint32_t>(k)};
  }
}

// One DES operation on (l, r); single DES.
struct Single {
  const Schedule& ks;
  [[gnu::always_inline]] void operator()(std::uint32_t& l, std::uint32_t& r) const {
    Ip(l, r);
    std::uint32_t x = Rotl(l, 1), y = Rotl(r, 1);
    Rounds(x, y, ks);
    l = Rotr(y, 1);
    r = Rotr(x, 1);
    Fp(l, r);
  }
};

// Three DES operations in a row. IP^-1 of one followed by IP of the next is the identity, so the
// halves pass straight from one to the next, swapped as the output block R16 L16 leaves them.
struct Triple {
  const Schedule& k1;
  const Schedule& k2;
  const Schedule& k3;
  [[gnu::always_inline]] void operator()(std::uint32_t& l, std::uint32_t& r) const {
    Ip(l, r);
    std::uint32_t x = Rotl(l, 1), y = Rotl(r, 1);
    Rounds(x, y, k1);
    Rounds(y, x, k2);
    Rounds(x, y, k3);
    l = Rotr(y, 1);
    r = Rotr(x, 1);
    Fp(l, r);
  }
};

// One 8-byte block through a cipher over two halves.
template <typename Cipher>
void OneBlock(const Cipher& cipher, const std::uint8_t* in, std::uint8_t* out) {
  std::uint32_t l = Load32(in), r = Load32(in + 4);
  cipher(l, r);
  Store32(out, l);
  Store32(out + 4, r);
}

template <bool kChaining, typename Cipher>
void Chain(const Cipher& cipher, const unsigned char* in, std::size_t blocks, unsigned char* out) {
  std::uint32_t vl = 0, vr = 0;
  for (std::size_t i = 0; i < blocks; ++i, in += 8, out += 8) {
    const std::uint32_t pl = Load32(in), pr = Load32(in + 4);
    std::uint32_t l = pl, r = pr;
    if constexpr (kChaining) {
      l ^= vl;
      r ^= vr;
      cipher(l, r);
      vl = l;
      vr = r;
    } else {
      cipher(l, r);
      l ^= vl;
      r ^= vr;
      vl = pl;
      vr = pr;
    }
    Store32(out, l);
    Store32(out + 4, r);
  }
}

template <typename Cipher>
void Run(const Cipher& cipher, const unsigned char* in, std::size_t blocks, unsigned char* out,
         bool chaining) {
  if (chaining) {
    Chain<true>(cipher, in, blocks, out);
  } else {
    Chain<false>(cipher, in, blocks, out);
  }
}

}  // namespace

void DesCbc(const unsigned char key[16], const unsigned char* in, std::size_t n, unsigned char* out,
            bool chaining, bool forward) noexcept {
  const std::size_t blocks = n / 8;
  const std::uint64_t k1 = Load64(key), k2 = Load64(key + 8);
  if (k1 == k2) {
    Schedule ks;
    BuildSchedule(k1, forward, ks);
    Run(Single{ks}, in, blocks, out, chaining);
    desfire::Wipe(ks);
  } else {
    // K1 serves the first and third pass in the same order, so one schedule holds it for both.
    Schedule outer, inner;
    BuildSchedule(k1, forward, outer);
    BuildSchedule(k2, !forward, inner);
    Run(Triple{outer, inner, outer}, in, blocks, out, chaining);
    desfire::Wipe(outer);
    desfire::Wipe(inner);
  }
}

namespace des_fast {

void MakeSchedule(std::uint64_t key, bool forward, Schedule& ks) noexcept { BuildSchedule(key, forward, ks); }

std::uint64_t InitialPermutation(std::uint64_t block) noexcept {
  std::uint32_t l = static_cast<std::uint32_t>(block >> 32), r = static_cast<std::uint32_t>(block);
  Ip(l, r);
  return std::uint64_t{l} << 32 | r;
}

std::uint64_t FinalPermutation(std::uint64_t block) noexcept {
  std::uint32_t l = static_cast<std::uint32_t>(block >> 32), r = static_cast<std::uint32_t>(block);
  Fp(l, r);
  return std::uint64_t{l} << 32 | r;
}

std::uint32_t Feistel(std::uint32_t r, const RoundKey& k) noexcept { return Rotr(F(Rotl(r, 1), k), 1); }

std::uint64_t Block(std::uint64_t block, const Schedule& ks) noexcept {
  std::uint32_t l = static_cast<std::uint32_t>(block >> 32), r = static_cast<std::uint32_t>(block);
  Single{ks}(l, r);
  return std::uint64_t{l} << 32 | r;
}

void SingleBlock(const std::uint8_t* in, std::uint8_t* out, const Schedule& ks) noexcept {
  OneBlock(Single{ks}, in, out);
}

void TripleBlock(const std::uint8_t* in, std::uint8_t* out, const Schedule& k1, const Schedule& k2,
                 const Schedule& k3) noexcept {
  OneBlock(Triple{k1, k2, k3}, in, out);
}

}  // namespace des_fast
}  // namespace vorlex::crypto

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
