// A byte buffer for secret data of unknown length (the plain data of a secure exchange), wiped as
// it grows and when it goes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>

#include "common/wipe.h"

namespace vorlex::common {

// A byte buffer for the plain data of a secure exchange, holding at most `limit` bytes. It grows
// by copying into a larger buffer and wiping the old one, so no copy of its bytes is left behind,
// and it is wiped when it goes.
class SecretBytes {
 public:
  explicit SecretBytes(size_t limit) : limit_(limit) {}
  ~SecretBytes() { Wipe(bytes_.get(), capacity_); }
  SecretBytes(const SecretBytes&) = delete;
  SecretBytes& operator=(const SecretBytes&) = delete;

  uint8_t* data() { return bytes_.get(); }
  const uint8_t* data() const { return bytes_.get(); }
  size_t size() const { return size_; }
  // False, with nothing added, when the bytes would pass the limit.
  bool Append(const uint8_t* bytes, size_t n) {
    if (n > limit_ - size_) return false;
    if (size_ + n > capacity_) Grow(size_ + n);
    if (n > 0) std::memcpy(bytes_.get() + size_, bytes, n);
    size_ += n;
    return true;
  }
  bool Append(uint8_t byte) { return Append(&byte, 1); }
  // Makes the buffer n bytes long, any new bytes zero; false, with nothing changed, past the limit.
  bool Resize(size_t n) {
    if (n > limit_) return false;
    if (n > capacity_) Grow(n);
    if (n > size_) std::memset(bytes_.get() + size_, 0, n - size_);
    size_ = n;
    return true;
  }

 private:
  void Grow(size_t needed) {
    size_t capacity = capacity_ > 0 ? capacity_ : 64;
    while (capacity < needed) capacity *= 2;
    if (capacity > limit_) capacity = limit_;
    std::unique_ptr<uint8_t[]> bigger(new uint8_t[capacity]());
    if (size_ > 0) std::memcpy(bigger.get(), bytes_.get(), size_);
    Wipe(bytes_.get(), capacity_);
    bytes_ = std::move(bigger);
    capacity_ = capacity;
  }

  std::unique_ptr<uint8_t[]> bytes_;
  size_t capacity_ = 0;
  size_t limit_;
  size_t size_ = 0;
};

}  // namespace vorlex::common
