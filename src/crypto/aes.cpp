// The portable AES-128. The state's 16 bytes ride in two 64-bit words, one byte per 8-bit lane (lane
// k = byte k of the column-major state, so each word holds two columns). SubBytes is computed, not
// looked up: x^254 in GF(2^8) (the inverse, 0 for 0) by multiplications made of shifts and masks,
// then the affine map. Nothing branches on or indexes by key or data.
#include "crypto/aes.h"

#include <array>

#include "common/wipe.h"
#include "crypto/aes_hw.h"

namespace vorlex::crypto {
namespace {

using Word = std::uint64_t;

constexpr Word kOnes = 0x0101010101010101ull;
constexpr Word Broadcast(std::uint8_t v) { return kOnes * v; }

// Lanes holding 0 or 1 become 0x00 or 0xFF.
inline Word Spread(Word bits) { return (bits << 8) - bits; }

// Each lane times x, reduced by the AES polynomial x^8 + x^4 + x^3 + x + 1.
inline Word Xtime(Word a) {
  return ((a & Broadcast(0x7F)) << 1) ^ (Spread((a >> 7) & kOnes) & Broadcast(0x1B));
}

// Lane-wise product in GF(2^8).
inline Word Mul(Word a, Word b) {
  Word r = 0;
  for (int i = 0; i < 8; ++i) {
    r ^= Spread((b >> i) & kOnes) & a;
    a = Xtime(a);
  }
  return r;
}

// Raising to a power of two is linear over GF(2): a^(2^k) is the XOR of the columns (x^i)^(2^k) for
// the set bits i of a, so k squarings cost what one does.
using Columns = std::array<Word, 8>;

constexpr unsigned GfMul(unsigned a, unsigned b) {
  unsigned r = 0;
  for (int i = 0; i < 8; ++i) {
    if (b & (1u << i)) {
      r ^= a;
    }
    a = (a << 1) ^ ((a & 0x80) ? 0x11B : 0);
  }
  return r & 0xFF;
}

template <int k>
constexpr Columns MakeFrobenius() {
  Columns cols{};
  for (int i = 0; i < 8; ++i) {
    unsigned v = 1u << i;
    for (int j = 0; j < k; ++j) {
      v = GfMul(v, v);
    }
    cols[i] = Broadcast(static_cast<std::uint8_t>(v));
  }
  return cols;
}

template <int k>
inline Word PowerOfTwo(Word a) {
  static constexpr Columns kCols = MakeFrobenius<k>();
  Word r = 0;
  for (int i = 0; i < 8; ++i) {
    r ^= Spread((a >> i) & kOnes) & kCols[i];
  }
  return r;
}

// a^254 = a^-1 (and 0 for 0) through a^2, a^3, a^12, a^15, a^240, a^252.
inline Word Invert(Word a) {
  const Word a2 = PowerOfTwo<1>(a);
  const Word a3 = Mul(a2, a);
  const Word a12 = PowerOfTwo<2>(a3);
  const Word a15 = Mul(a12, a3);
  return Mul(Mul(PowerOfTwo<4>(a15), a12), a2);
}

// Each lane rotated left by n bits.
template <int n>
inline Word RotlLanes(Word a) {
  return ((a << n) & Broadcast(static_cast<std::uint8_t>(0xFF << n))) |
         ((a >> (8 - n)) & Broadcast(static_cast<std::uint8_t>((1 << n) - 1)));
}

inline Word SubBytes(Word a) {
  const Word x = Invert(a);
  return x ^ RotlLanes<1>(x) ^ RotlLanes<2>(x) ^ RotlLanes<3>(x) ^ RotlLanes<4>(x) ^ Broadcast(0x63);
}

inline Word InvSubBytes(Word a) {
  return Invert(RotlLanes<1>(a) ^ RotlLanes<3>(a) ^ RotlLanes<6>(a) ^ Broadcast(0x05));
}

// Within each 32-bit column, lane r takes lane r+1 (mod 4), or lane r+2.
inline Word ColumnNext(Word w) {
  return ((w >> 8) & 0x00FFFFFF00FFFFFFull) | ((w << 24) & 0xFF000000FF000000ull);
}
inline Word ColumnOpposite(Word w) {
  return ((w >> 16) & 0x0000FFFF0000FFFFull) | ((w << 16) & 0xFFFF0000FFFF0000ull);
}

// out_r = 2 a_r + 3 a_(r+1) + a_(r+2) + a_(r+3).
inline Word MixColumns(Word w) {
  const Word n1 = ColumnNext(w), n2 = ColumnOpposite(w);
  return Xtime(w ^ n1) ^ n1 ^ n2 ^ ColumnNext(n2);
}

// The inverse is MixColumns after adding 4 (a_r + a_(r+2)) to each lane.
inline Word InvMixColumns(Word w) { return MixColumns(w ^ Xtime(Xtime(w ^ ColumnOpposite(w)))); }

struct State {
  Word lo, hi;  // bytes 0-7 (columns 0, 1) and 8-15 (columns 2, 3)
};

inline Word Load(const std::uint8_t* p) {
  Word w = 0;
  for (int i = 7; i >= 0; --i) {
    w = w << 8 | p[i];
  }
  return w;
}
inline void Store(std::uint8_t* p, Word w) {
  for (int i = 0; i < 8; ++i) {
    p[i] = static_cast<std::uint8_t>(w >> (8 * i));
  }
}
inline State LoadState(const std::uint8_t* p) { return {Load(p), Load(p + 8)}; }
inline void StoreState(std::uint8_t* p, const State& s) {
  Store(p, s.lo);
  Store(p + 8, s.hi);
}

// Row r moves r columns left (ShiftRows) or right (its inverse): a fixed byte permutation.
inline State ShiftRows(const State& s, bool inverse) {
  std::uint8_t in[16], out[16];
  StoreState(in, s);
  for (int c = 0; c < 4; ++c) {
    for (int r = 0; r < 4; ++r) {
      const int from = 4 * ((c + (inverse ? 4 - r : r)) % 4) + r;
      out[4 * c + r] = in[from];
    }
  }
  return LoadState(out);
}

inline void AddRoundKey(State& s, const std::uint8_t* rk) {
  s.lo ^= Load(rk);
  s.hi ^= Load(rk + 8);
}

void PortableExpand(const std::uint8_t key[16], std::uint8_t enc[176]) {
  for (int i = 0; i < 16; ++i) {
    enc[i] = key[i];
  }
  std::uint8_t rcon = 1;
  for (int i = 4; i < 44; ++i) {
    std::uint8_t t[4] = {enc[4 * i - 4], enc[4 * i - 3], enc[4 * i - 2], enc[4 * i - 1]};
    if (i % 4 == 0) {
      // RotWord, then SubWord through the lane-wise S-box, then the round constant.
      const Word w = SubBytes(Word{t[1]} | Word{t[2]} << 8 | Word{t[3]} << 16 | Word{t[0]} << 24);
      for (int j = 0; j < 4; ++j) {
        t[j] = static_cast<std::uint8_t>(w >> (8 * j));
      }
      t[0] ^= rcon;
      rcon = static_cast<std::uint8_t>(rcon << 1 ^ (rcon >> 7) * 0x1B);
    }
    for (int j = 0; j < 4; ++j) {
      enc[4 * i + j] = enc[4 * i - 16 + j] ^ t[j];
    }
    common::Wipe(t);
  }
}

void PortableEncrypt(const std::uint8_t enc[176], const std::uint8_t* in, std::uint8_t* out) {
  State s = LoadState(in);
  AddRoundKey(s, enc);
  for (int r = 1; r <= 10; ++r) {
    s = ShiftRows(s, false);  // commutes with SubBytes, which works lane by lane
    s.lo = SubBytes(s.lo);
    s.hi = SubBytes(s.hi);
    if (r < 10) {
      s.lo = MixColumns(s.lo);
      s.hi = MixColumns(s.hi);
    }
    AddRoundKey(s, enc + 16 * r);
  }
  StoreState(out, s);
}

void PortableDecrypt(const std::uint8_t enc[176], const std::uint8_t* in, std::uint8_t* out) {
  State s = LoadState(in);
  AddRoundKey(s, enc + 160);
  for (int r = 9; r >= 0; --r) {
    s = ShiftRows(s, true);
    s.lo = InvSubBytes(s.lo);
    s.hi = InvSubBytes(s.hi);
    AddRoundKey(s, enc + 16 * r);
    if (r > 0) {
      s.lo = InvMixColumns(s.lo);
      s.hi = InvMixColumns(s.hi);
    }
  }
  StoreState(out, s);
}

}  // namespace

bool Aes128::HardwareAvailable() { return aes_hw::Available(); }

Aes128::Aes128(const uint8_t key[16], Engine engine)
    : hardware_(engine == Engine::kAuto && aes_hw::Available()), enc_{}, dec_{} {
  if (hardware_) {
    aes_hw::ExpandKey(key, enc_, dec_);
  } else {
    PortableExpand(key, enc_);
  }
}

Aes128::~Aes128() {
  common::Wipe(enc_);
  common::Wipe(dec_);
}

void Aes128::EncryptBlock(const uint8_t* in, uint8_t* out) const {
  if (hardware_) {
    aes_hw::Encrypt(enc_, in, out);
  } else {
    PortableEncrypt(enc_, in, out);
  }
}

void Aes128::DecryptBlock(const uint8_t* in, uint8_t* out) const {
  if (hardware_) {
    aes_hw::Decrypt(dec_, in, out);
  } else {
    PortableDecrypt(enc_, in, out);
  }
}

}  // namespace vorlex::crypto

namespace vorlex::crypto {

// The instructions keep the round keys in registers across the chain.
void Aes128::CbcEncryptBlocks(uint8_t* iv, const uint8_t* in, uint8_t* out, size_t n) const {
  if (hardware_) {
    aes_hw::CbcEncrypt(enc_, iv, in, out, n);
  } else {
    BlockCipher::CbcEncryptBlocks(iv, in, out, n);
  }
}

}  // namespace vorlex::crypto
