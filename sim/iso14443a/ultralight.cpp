/*
 * Keeps a 16-page memory in which written bits can be set but not cleared in the lock and OTP
 * pages. The constructor fills pages 0-2 from the UID; Write passes its first four bytes to
 * WritePage, which asks Locked before it touches a page.
 */
#include "iso14443a/ultralight.h"

#include <stdexcept>

namespace vorlex::sim::iso14443a {
namespace {

constexpr uint8_t kCascadeTag = 0x88;
constexpr size_t kLockPage = 2, kOtpPage = 3;

}  // namespace

Ultralight::Ultralight(Bytes uid) : uid_(std::move(uid)) {
  if (uid_.size() != 7) throw std::runtime_error("an Ultralight UID has 7 bytes");
  const Bytes& u = uid_;
  pages_[0] = {u[0], u[1], u[2], static_cast<uint8_t>(kCascadeTag ^ u[0] ^ u[1] ^ u[2])};
  pages_[1] = {u[3], u[4], u[5], u[6]};
  pages_[2] = {static_cast<uint8_t>(u[3] ^ u[4] ^ u[5] ^ u[6]), 0x48, 0x00, 0x00};
}

// Page 2 is reported as unlocked because WritePage filters it bit by bit.
bool Ultralight::Locked(size_t page) const {
  const uint8_t lock0 = pages_[kLockPage][2], lock1 = pages_[kLockPage][3];
  if (page < kOtpPage) return page < kLockPage;  // the UID pages are read-only; page 2 has its own rule
  if (page < 8) return (lock0 >> page) & 1;      // lock byte 0, bits 3-7: pages 3-7
  return (lock1 >> (page - 8)) & 1;              // lock byte 1: pages 8-15
}

ErrorCode Ultralight::Read(uint8_t page, Block& out) {
  if (page >= kPages) return kBadBlock;
  for (size_t i = 0; i < 4; ++i) {
    // The index wraps, so a read at page 14 returns pages 14, 15, 0 and 1.
    const Page& p = pages_[(page + i) % kPages];
    std::copy(p.begin(), p.end(), out.begin() + static_cast<std::ptrdiff_t>(4 * i));
  }
  return kOk;
}

ErrorCode Ultralight::Write(uint8_t page, const Block& data) {
  return WritePage(page, {data[0], data[1], data[2], data[3]});
}

ErrorCode Ultralight::WritePage(uint8_t page, const Page& data) {
  if (page >= kPages) return kBadBlock;
  if (Locked(page)) return kAccessDenied;
  Page& p = pages_[page];
  if (page == kLockPage) {
    // Block-lock bits freeze lock bits: lock0 bit 0 freezes bit 3, bit 1 bits 4-7 and lock1 bits
    // 0-1, bit 2 lock1 bits 2-7.
    const uint8_t bl = p[2];
    // The masks come from the block-lock bits held before this write, so bits set by the same
    // write do not limit it. With lock0 at 0x01, writing 0x18 adds only 0x10: page 4 becomes
    // locked, page 3 stays writable.
    uint8_t mask0 = 0xFF, mask1 = 0xFF;
    if (bl & 0x01) mask0 &= static_cast<uint8_t>(~0x08);
    if (bl & 0x02) {
      mask0 &= static_cast<uint8_t>(~0xF0);
      mask1 &= static_cast<uint8_t>(~0x03);
    }
    if (bl & 0x04) mask1 &= static_cast<uint8_t>(~0xFC);
    p[2] |= data[2] & mask0;
    p[3] |= data[3] & mask1;
    return kOk;
  }
  if (page == kOtpPage) {
    for (size_t i = 0; i < 4; ++i) p[i] |= data[i];
    return kOk;
  }
  p = data;
  return kOk;
}

}  // namespace vorlex::sim::iso14443a
