// A reader whose field holds one ISO14443-4 card, served on a pseudo-terminal, with the card taken
// through the ISO14443A activation; and the blocks the library handed to the card, read back from
// the transparent-command frames the emulator recorded.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/reader.h"
#include "core/type_a_card.h"
#include "iso14443a/family.h"
#include "support/sim_fixture.h"
#include "support/type_a_activation.h"
#include "vorlex.h"

namespace vorlex::test {

// One block as the library handed it to the transparent command.
struct SentBlock {
  sim::Bytes block;
  int resp_len = -1;  // the expected answer length sent with it
  bool transparent = false;
};

inline SentBlock BlockOf(const sim::Bytes& frame) {
  // [len, adr, 0x89, 0x10, Option1, Option2, DataLen, RespLen, block..., crc lo, crc hi]
  SentBlock s;
  if (frame.size() < 10 || frame[2] != 0x89 || frame[3] != 0x10 || frame[4] != 0xCF || frame[5] != 0x0F ||
      frame[6] + 10u != frame.size())
    return s;
  s.transparent = true;
  s.resp_len = frame[7];
  s.block.assign(frame.begin() + 8, frame.end() - 2);
  return s;
}

class ActivatedCard {
 public:
  ActivatedCard(int com, std::shared_ptr<sim::TypeACard> card) : r(com, Field(std::move(card))) {}

  // Opens the port and runs ChangeTo14443A, WUPA, anticollision and select over the cascade levels.
  // Returns the card's SAK, or -1 when a step failed.
  int Activate() {
    if (r.Open() != RESULT_OK || ChangeTo14443A(&r.adr, r.port()) != RESULT_OK) return -1;
    unsigned char err = 0;
    const int sak = ActivateTypeA(&r.adr, r.port(), 0x52, &err);
    if (sak < 0) return -1;
    r.TakeRequests();
    return sak;
  }

  // The blocks sent since the last call (frames that are no transparent command come out empty).
  std::vector<SentBlock> Sent() {
    std::vector<SentBlock> blocks;
    for (const sim::Bytes& frame : r.TakeRequests()) blocks.push_back(BlockOf(frame));
    return blocks;
  }

  // The one block the last call sent, or an empty block when it sent none or several.
  SentBlock Last() {
    const auto blocks = Sent();
    return blocks.size() == 1 ? blocks[0] : SentBlock{};
  }

  // Runs f while holding the emulator's lock, for looking at or changing the card.
  template <class F>
  auto WithCard(F&& f) {
    std::lock_guard<std::mutex> lock(r.reader().mutex());
    return f();
  }

  SerialReader r;

 private:
  static std::shared_ptr<sim::Reader> Field(std::shared_ptr<sim::TypeACard> card) {
    auto reader = std::make_shared<sim::Reader>();
    sim::Iso14443A(*reader).AddCard(std::move(card));
    return reader;
  }
};

}  // namespace vorlex::test
