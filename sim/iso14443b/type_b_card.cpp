/*
 * Simulates one ISO14443B card whose state moves from Idle through Ready to Active or Halt. Only
 * Answers checks the state; the caller must do so before the other calls.
 */
#include "iso14443b/type_b_card.h"

namespace vorlex::sim {

bool TypeBCard::Answers(uint8_t afi, bool wake) const {
  if (state_ == State::Active || (state_ == State::Halt && !wake)) return false;
  const uint8_t own = config_.app_data[0];
  if (afi == 0) return true;
  // AFI 0x20 reaches a card with 0x21, but AFI 0x21 does not reach one with 0x20.
  if ((afi & 0x0F) == 0 && (afi >> 4) != 0)
    return (own >> 4) == (afi >> 4);  // every sub-family of one family
  return own == afi;
}

Bytes TypeBCard::Atqb() {
  state_ = State::Ready;
  Bytes atqb(config_.pupi.begin(), config_.pupi.end());
  atqb.insert(atqb.end(), config_.app_data.begin(), config_.app_data.end());
  atqb.insert(atqb.end(), config_.prot_info.begin(), config_.prot_info.end());
  return atqb;
}

uint8_t TypeBCard::Attrib(uint8_t param4) {
  state_ = State::Active;
  const uint8_t cid = takes_cid() ? (param4 & 0x0F) : 0;
  // MBLI 2 and param4 0x15 give 0x25.
  return static_cast<uint8_t>(config_.mbli << 4 | cid);
}

Bytes TypeBCard::Transceive(const Bytes& data) const {
  Bytes answer = data;
  answer.push_back(0x90);
  answer.push_back(0x00);
  return answer;
}

}  // namespace vorlex::sim
