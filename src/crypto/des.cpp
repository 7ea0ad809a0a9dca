// DES in constant time: no table is indexed and no branch taken by key or data bits. The eight
// selection functions run side by side in the byte lanes of one word as trees of masked selections,
// P, PC-1 and PC-2 are fixed rotations and masks, IP and IP^-1 mask-and-swap steps, rounds unrolled.
// Every constant is worked out at compile time from the standard's tables in des_tables.h.
#include "crypto/des.h"

#include <bit>

#include "common/wipe.h"
#include "crypto/bit_moves.h"
#include "crypto/des_tables.h"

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

// ---- the fixed bit moves and the selection functions, all worked out at compile time ----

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

// The round works on the eight 6-bit groups at once, one per byte of a 64-bit word: the groups of
// S1, S3, S5, S7 (from RoundKey::a's side) in bytes 7 to 4, those of S2, S4, S6, S8 in bytes 3 to 0.
constexpr unsigned LaneOf(unsigned box) { return box % 2 == 0 ? 7 - box / 2 : 3 - box / 2; }

// PC-1: the key (bit 1 on top) to C0:D0, 56 bits.
constexpr bit_moves::Map kPc1Map =
    bit_moves::Probe([](std::uint64_t key) { return Permute(key, 64, t::kPc1); }, 64);
using Pc1 = bit_moves::Permutation<kPc1Map>;

// PC-2 from Cn:Dn straight into the split form.
constexpr bit_moves::Map kPc2Map =
    bit_moves::Probe([](std::uint64_t cd) { return Split(Permute(cd, 56, t::kPc2)); }, 56);
using Pc2 = bit_moves::Permutation<kPc2Map>;

// P on the selection functions' outputs (the low nibble of each lane), rotated left by one to match
// the rotated halves the rounds work on.
constexpr std::uint64_t PRotated(std::uint64_t lanes) {
  std::uint64_t s = 0;
  for (unsigned box = 0; box < 8; ++box) {
    s |= ((lanes >> (8 * LaneOf(box))) & 0xF) << (28 - 4 * box);
  }
  return Rotl(static_cast<std::uint32_t>(Permute(s, 32, t::kP)), 1);
}
constexpr bit_moves::Map kPMap = bit_moves::Probe(PRotated, 64);
using PermuteP = bit_moves::Permutation<kPMap>;

// Entries v and v + 32 of all eight tables side by side, as the leaves of the selection tree: in
// each box's lane S(box+1)'s value for the group v in the low nibble, for v + 32 in the high one.
using Leaves = std::array<std::uint64_t, 32>;
constexpr Leaves MakeLeaves() {
  Leaves leaves{};
  for (unsigned v = 0; v < 64; ++v) {
    const unsigned row = ((v >> 4) & 2) | (v & 1);
    const unsigned col = (v >> 1) & 0xF;
    for (unsigned box = 0; box < 8; ++box) {
      leaves[v % 32] |= std::uint64_t{t::kS[box][row][col]} << (8 * LaneOf(box) + 4 * (v / 32));
    }
  }
  return leaves;
}

// The first level of the tree with its constants folded: leaf 2j, and what bit 0 of the group
// changes in it.
struct FirstLevel {
  std::array<std::uint64_t, 16> even;
  std::array<std::uint64_t, 16> flip;
};
constexpr FirstLevel MakeFirstLevel() {
  constexpr Leaves leaves = MakeLeaves();
  FirstLevel f{};
  for (unsigned j = 0; j < 16; ++j) {
    f.even[j] = leaves[2 * j];
    f.flip[j] = leaves[2 * j] ^ leaves[2 * j + 1];
  }
  return f;
}
constexpr FirstLevel kFirstLevel = MakeFirstLevel();

constexpr std::uint64_t kLaneOnes = 0x0101010101010101ull;

// Bit `bit` of each lane's group as a mask over the whole lane.
[[gnu::always_inline]] inline std::uint64_t LaneMask(std::uint64_t groups, unsigned bit) {
  const std::uint64_t bits = (groups >> bit) & kLaneOnes;
  return (bits << 8) - bits;
}

// The eight selection functions at once on the groups in their lanes; each lane's low nibble comes
// back holding its function's value (the high nibble is left over). Each table is a tree of
// selections between halves, decided by one bit of the group after another with masks, so the group
// never becomes an index or a branch. Group bits 0 to 4 narrow both halves of the table at once,
// one in each nibble; bit 5 then picks the nibble.
[[gnu::always_inline]] inline std::uint64_t Select(std::uint64_t groups) {
  std::array<std::uint64_t, 16> level;
  const std::uint64_t first = LaneMask(groups, 0);
  for (unsigned j = 0; j < 16; ++j) {
    level[j] = kFirstLevel.even[j] ^ (kFirstLevel.flip[j] & first);
  }
  for (unsigned bit = 1, n = 8; bit < 5; ++bit, n /= 2) {
    const std::uint64_t m = LaneMask(groups, bit);
    for (unsigned j = 0; j < n; ++j) {
      level[j] = level[2 * j] ^ ((level[2 * j] ^ level[2 * j + 1]) & m);
    }
  }
  const std::uint64_t w = level[0];
  return w ^ ((w ^ (w >> 4)) & LaneMask(groups, 5) & 0x0F0F0F0F0F0F0F0Full);
}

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
  const std::uint64_t groups = std::uint64_t{u & 0x3F3F3F3F} << 32 | (w & 0x3F3F3F3F);
  return static_cast<std::uint32_t>(PermuteP::Apply(Select(groups)));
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
  const std::uint64_t cd = Pc1::Apply(key);
  std::uint32_t c = static_cast<std::uint32_t>(cd >> 28);
  std::uint32_t d = static_cast<std::uint32_t>(cd) & 0x0FFFFFFF;
  for (unsigned i = 0; i < 16; ++i) {
    const unsigned s = t::kShifts[i];
    c = ((c << s) | (c >> (28 - s))) & 0x0FFFFFFF;
    d = ((d << s) | (d >> (28 - s))) & 0x0FFFFFFF;
    const std::uint64_t k = Pc2::Apply(std::uint64_t{c} << 28 | d);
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
  // Always three passes: E(K1) D(K1) E(K1) is E(K1), so a key with equal halves gives single DES,
  // and choosing a shorter path for it would tell by the time taken that the halves are equal.
  // K1 serves the first and third pass in the same order, so one schedule holds it for both.
  Schedule outer, inner;
  BuildSchedule(Load64(key), forward, outer);
  BuildSchedule(Load64(key + 8), !forward, inner);
  Run(Triple{outer, inner, outer}, in, n / 8, out, chaining);
  common::Wipe(outer);
  common::Wipe(inner);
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
