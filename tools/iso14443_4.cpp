#include "iso14443_4.h"

#include <algorithm>

#include "result.h"
#include "vorlex.h"

namespace cli {

namespace {

constexpr int kOption1 = 0xCF, kOption2 = 0x0F;  // the reader's channel options for block traffic
constexpr unsigned char kIBlock = 0x0A, kRAck = 0xAA, kWtx = 0xFA;  // with the CID byte
constexpr unsigned char kCid = 0x00, kChaining = 0x10;
constexpr int kMaxWaits = 200, kMaxBlocks = 64;
constexpr std::size_t kFrameSizes[] = {16, 24, 32, 40, 48, 64, 96, 128, 256};

bool IsWaitingTimeRequest(const std::vector<unsigned char>& a) { return !a.empty() && (a[0] & 0xF7) == 0xF2; }
bool IsIBlock(const std::vector<unsigned char>& a) { return !a.empty() && (a[0] & 0xE2) == 0x02; }

}  // namespace

int BlockChannel::Transceive(const std::vector<unsigned char>& block, std::vector<unsigned char>& answer,
                             const std::string& what) {
  unsigned char response[251], length = 251, error = 0;
  std::vector<unsigned char> data = block;
  const int r = ISO14443ATransparentCmd(link_.adr(), kOption1, kOption2, static_cast<int>(data.size()),
                                        &length, data.data(), response, &error, link_.port());
  if (r != RESULT_OK) return Fail(what, r, kIso14443AError, error);
  answer.assign(response, response + length);
  return kExitOk;
}

int BlockChannel::Rats(std::vector<unsigned char>& ats) {
  // FSDI 5: the card may send blocks of up to 64 bytes; CID 0.
  if (const int e = Transceive({0xE0, 0x50}, ats, "RATS")) return e;
  if (ats.size() >= 2 && (ats[0] > 1) && (ats[1] & 0x0F) < std::size(kFrameSizes))
    card_frame_ = kFrameSizes[ats[1] & 0x0F];
  block_number_ = 0;
  return kExitOk;
}

int BlockChannel::Exchange(const std::vector<unsigned char>& data, std::vector<unsigned char>& answer,
                           const std::string& what) {
  // PCB, CID and the CRC of the frame take 4 bytes of the card's frame.
  if (data.size() + 4 > card_frame_) {
    Note("the command has " + std::to_string(data.size()) + " bytes; the card takes " +
         std::to_string(card_frame_ - 4) + " in one block");
    return kExitFailure;
  }
  std::vector<unsigned char> block(data.size() + 2);
  block[0] = static_cast<unsigned char>(kIBlock | block_number_);
  block[1] = kCid;
  std::copy(data.begin(), data.end(), block.begin() + 2);
  answer.clear();
  int waits = 0;
  for (int blocks = 0; blocks < kMaxBlocks;) {
    std::vector<unsigned char> got;
    if (const int e = Transceive(block, got, what)) return e;
    if (IsWaitingTimeRequest(got)) {  // the card needs longer: grant what it asks for
      if (++waits > kMaxWaits) break;
      ++wtx_;
      block = {kWtx, kCid, static_cast<unsigned char>(got.back() & 0x3F)};
      continue;
    }
    if (!IsIBlock(got)) {
      Note(what + ": the card answered with a block that is no I-block (" + std::to_string(got.size()) +
           " bytes)");
      return kExitFailure;
    }
    block_number_ ^= 1;
    const std::size_t start = (got[0] & 0x08) != 0 ? 2 : 1;
    if (got.size() > start)
      answer.insert(answer.end(), got.begin() + static_cast<std::ptrdiff_t>(start), got.end());
    if ((got[0] & kChaining) == 0) return kExitOk;
    block = {static_cast<unsigned char>(kRAck | block_number_), kCid};  // more to come: acknowledge
    ++blocks;
  }
  Note(what + ": the card's answer did not end");
  return kExitFailure;
}

}  // namespace cli
