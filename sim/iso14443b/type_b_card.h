// An ISO14443B card: answers REQB/WUPB with its ATQB, ATTRIB with its MBLI and the CID given,
// HLTB, and, while active, whatever the reader passes through its transparent channel.
#pragma once

#include <array>
#include <cstdint>

#include "core/frame.h"

namespace vorlex::sim {

class TypeBCard {
 public:
  struct Config {
    std::array<uint8_t, 4> pupi{};
    std::array<uint8_t, 4> app_data{};   // byte 0 is the card's AFI
    std::array<uint8_t, 3> prot_info{};  // byte 2 bit 0: the card takes a CID
    uint8_t mbli = 0;                    // 0-15
  };
  enum class State { Idle, Ready, Active, Halt };

  explicit TypeBCard(Config config) : config_(config) {}

  const Config& config() const { return config_; }
  State state() const { return state_; }
  bool takes_cid() const { return (config_.prot_info[2] & 0x01) != 0; }

  // Whether it answers a REQB (or, with `wake`, a WUPB) for this AFI: 0 asks every card, X0 every
  // card of family X, any other value the cards with exactly that AFI.
  bool Answers(uint8_t afi, bool wake) const;
  // The ATQB after its first byte: PUPI, application data, protocol info. The card is ready.
  Bytes Atqb();
  // ATTRIB with ATTRIB parameters 1-4 (parameter 4 carries the CID): ready -> active; its answer
  // byte MBLI << 4 | CID (CID 0 when the card takes none).
  uint8_t Attrib(uint8_t param4);
  void Halt() { state_ = State::Halt; }
  // The transparent channel of an active card: it echoes what it got, then 90 00.
  Bytes Transceive(const Bytes& data) const;
  void Reset() { state_ = State::Idle; }

 private:
  Config config_;
  State state_ = State::Idle;
};

}  // namespace vorlex::sim
