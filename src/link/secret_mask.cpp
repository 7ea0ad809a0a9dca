#include "link/secret_mask.h"

namespace vorlex::link {

namespace {

constexpr unsigned char kIso14443A = 0x10;
constexpr unsigned char kLoadKey = 0x4C, kAuthKey = 0x73, kWrite = 0x47, kCheckWrite = 0x53;
constexpr size_t kKeyBytes = 6;
// Within a trailer's 16 bytes: key A, then the access bits and the user byte, then key B.
constexpr size_t kKeyA = 0, kKeyB = 10;

bool IsSectorTrailer(unsigned block) { return block < 128 ? block % 4 == 3 : block % 16 == 15; }

}  // namespace

SecretMask KeyBytesOf(const unsigned char* frame, int size) {
  SecretMask mask;
  if (frame == nullptr || size < 5 || frame[3] != kIso14443A) return mask;
  // Positions of the frame: 0 length, 1 address, 2 command, 3 family, 4.. parameters.
  size_t data = 0;
  switch (frame[2]) {
    case kLoadKey:
    case kAuthKey:
      mask.Mark(6, kKeyBytes);
      break;
    case kWrite:  // block, 16 bytes
      if (!IsSectorTrailer(frame[4])) return mask;
      data = 5;
      break;
    case kCheckWrite:  // 4 UID bytes, key type, block, 16 bytes
      if (size < 10 || !IsSectorTrailer(frame[9])) return mask;
      data = 10;
      break;
    default:
      return mask;
  }
  if (data > 0) mask.Mark(data + kKeyA, kKeyBytes).Mark(data + kKeyB, kKeyBytes);
  return mask;
}

}  // namespace vorlex::link
