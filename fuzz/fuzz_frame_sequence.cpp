// Fuzzes the completion test of the multi-frame receive over any bytes a reader may send: it must
// read nothing outside what was received, and agree with a plain walk of the same frames.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "link/multi_frame.h"

namespace {

// The same rule written the slow, obvious way: walk the frames; the sequence is complete when a
// frame ends exactly at the last byte and carries no "more frames" status (or no status at all).
bool Reference(const std::vector<unsigned char>& b) {
  size_t at = 0;
  while (at < b.size()) {
    const size_t len = static_cast<size_t>(b[at]) + 1;
    if (b.size() - at < len) return false;
    if (at + len == b.size()) {
      if (len < 3) return true;
      const unsigned char status = b[at + 2];
      return status != vorlex::link::kMoreFrames && status != vorlex::link::kMoreFramesToo;
    }
    at += len;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 8000) return 0;
  // An exact-size copy, so that AddressSanitizer sees any read past the received bytes.
  std::vector<unsigned char> bytes(data, data + size);
  const bool complete = vorlex::link::FrameSequenceComplete(bytes.data(), static_cast<int>(bytes.size()));
  if (complete != Reference(bytes)) std::abort();
  return 0;
}
