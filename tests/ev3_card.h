// The DESFire EV3 card the EV2 suites run against: AES application 01 02 03 with key 0 all zero
// and key 1 2B7E1516 28AED2A6 ABF71588 09CF4F3C, and 64-byte files 1 (plain), 2 (MACed) and 3
// (enciphered), each read, written and read-written with key 1.
#pragma once

#include <cstring>
#include <memory>

#include "desfire/desfire_card.h"

namespace vorlex::test {

inline constexpr unsigned char kEv3Key1[16] = {0x2B, 0x7E, 0x15, 0x16, 0x28, 0xAE, 0xD2, 0xA6,
                                               0xAB, 0xF7, 0x15, 0x88, 0x09, 0xCF, 0x4F, 0x3C};

inline std::shared_ptr<sim::desfire::DesfireCard> MakeEv3Card() {
  namespace card = sim::desfire;
  auto c =
      std::make_shared<card::DesfireCard>(sim::Bytes{0x04, 0x5D, 0x21, 0x8A, 0x3C, 0x29, 0x80}, card::Key{});
  c->set_ev3(true);
  card::Application app;
  app.aid = {0x01, 0x02, 0x03};
  app.key_type = card::KeyType::kAes;
  card::CardKey k1;
  std::memcpy(k1.bytes.data(), kEv3Key1, 16);
  app.keys = {card::CardKey{}, k1};
  for (uint8_t no : {1, 2, 3}) {
    card::File f;
    f.comm = no == 1 ? 0 : no == 2 ? 1 : 3;
    f.access = 0x1110;
    f.data.assign(64, 0);
    app.files[no] = f;
  }
  c->applications()[app.aid] = app;
  return c;
}

}  // namespace vorlex::test
