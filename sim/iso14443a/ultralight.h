// Mifare Ultralight: a 7-byte UID and 16 pages of 4 bytes, no keys. Pages 0-1 hold the UID, page 2
// its second check byte and the two lock bytes, page 3 the one-time-programmable bits, pages 4-15
// user data. A read returns four pages; a write sets one page.
#pragma once

#include "iso14443a/mifare_card.h"

namespace vorlex::sim::iso14443a {

class Ultralight : public MifareCard {
 public:
  static constexpr size_t kPages = 16;
  using Page = std::array<uint8_t, 4>;

  // Pages 0-2 from the UID (with its check bytes), everything else zero: nothing locked.
  explicit Ultralight(Bytes uid);

  Bytes uid() const override { return uid_; }
  std::array<uint8_t, 2> atqa() const override { return {0x44, 0x00}; }
  uint8_t sak() const override { return 0x00; }

  ErrorCode Authenticate(KeyType, uint8_t, const Key&) override { return kNotSupported; }
  // Four pages from `page` on, rolling over from page 15 to page 0.
  ErrorCode Read(uint8_t page, Block& out) override;
  // The compatibility write: the first four bytes go to the page.
  ErrorCode Write(uint8_t page, const Block& data) override;
  // Pages 0-1 never change; page 2 takes only its lock bytes and page 3 its bits, both ORed in;
  // a page whose lock bit is set refuses (kAccessDenied).
  ErrorCode WritePage(uint8_t page, const Page& data) override;

  // Raw memory, for decks and tests.
  Page& page(size_t n) { return pages_.at(n); }

 private:
  bool Locked(size_t page) const;

  Bytes uid_;
  std::array<Page, kPages> pages_{};
};

}  // namespace vorlex::sim::iso14443a
