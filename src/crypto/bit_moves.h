// Fixed bit permutations done as a few rotations and masks, worked out at compile time from a
// reference form that moves one bit at a time. Every step is the same whatever the value, so a
// key or block passed through one takes the same time and touches no memory by its bits.
#ifndef VORLEX_CRYPTO_BIT_MOVES_H
#define VORLEX_CRYPTO_BIT_MOVES_H

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

namespace vorlex::crypto::bit_moves {

// Where each input bit goes: kFrom[out] is the input bit (0 = least significant) that lands in
// output bit out, or -1 for an output bit that stays zero.
using Map = std::array<int, 64>;

// The map of a bit permutation `move`, found by moving each input bit alone.
template <typename Move>
constexpr Map Probe(Move move, unsigned in_width) {
  Map map{};
  map.fill(-1);
  for (unsigned in = 0; in < in_width; ++in) {
    const std::uint64_t out = move(std::uint64_t{1} << in);
    for (unsigned o = 0; o < 64; ++o) {
      if ((out >> o) & 1) {
        map[o] = static_cast<int>(in);
      }
    }
  }
  return map;
}

struct Step {
  int rotation;  // left, by 0 to 63
  std::uint64_t mask;
};

// The output bits each left rotation brings into place, by rotation.
constexpr std::array<std::uint64_t, 64> MasksByRotation(const Map& map) {
  std::array<std::uint64_t, 64> masks{};
  for (unsigned o = 0; o < 64; ++o) {
    if (map[o] >= 0) {
      masks[(o + 64 - static_cast<unsigned>(map[o])) % 64] |= std::uint64_t{1} << o;
    }
  }
  return masks;
}

constexpr std::size_t CountSteps(const Map& map) {
  std::size_t n = 0;
  for (std::uint64_t m : MasksByRotation(map)) {
    n += m != 0;
  }
  return n;
}

template <std::size_t N>
constexpr std::array<Step, N> Steps(const Map& map) {
  std::array<Step, N> steps{};
  const auto masks = MasksByRotation(map);
  std::size_t n = 0;
  for (int r = 0; r < 64; ++r) {
    if (masks[r] != 0) {
      steps[n++] = Step{r, masks[r]};
    }
  }
  return steps;
}

// The permutation of kMap as one rotation and mask per distinct distance.
template <const Map& kMap>
struct Permutation {
  static constexpr std::size_t kCount = CountSteps(kMap);
  static constexpr std::array<Step, kCount> kSteps = Steps<kCount>(kMap);

  [[gnu::always_inline]] static inline std::uint64_t Apply(std::uint64_t in) {
    std::uint64_t out = 0;
    for (const Step& s : kSteps) {
      out |= std::rotl(in, s.rotation) & s.mask;
    }
    return out;
  }
};

}  // namespace vorlex::crypto::bit_moves

#endif  // VORLEX_CRYPTO_BIT_MOVES_H
