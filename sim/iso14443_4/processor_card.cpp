#include "iso14443_4/processor_card.h"

#include <stdexcept>

#include "desfire/cipher.h"

namespace vorlex::sim::iso14443_4 {
namespace {

constexpr uint16_t kMasterFile = 0x3F00;
constexpr uint8_t kPinReference = 0x01;

enum Instruction : uint8_t {
  kVerify = 0x20,
  kGetChallenge = 0x84,
  kSelect = 0xA4,
  kReadBinary = 0xB0,
  kUpdateBinary = 0xD6,
};

Bytes Status(uint16_t sw, Bytes data = {}) {
  data.push_back(static_cast<uint8_t>(sw >> 8));
  data.push_back(static_cast<uint8_t>(sw & 0xFF));
  return data;
}

constexpr uint16_t kOk = 0x9000, kEndReached = 0x6282, kWrongLength = 0x6700, kSecurity = 0x6982,
                   kBlocked = 0x6983, kNoCurrentEf = 0x6986, kNotFound = 0x6A82, kBadP1P2 = 0x6A86,
                   kNoSuchData = 0x6A88, kOutOfFile = 0x6B00, kBadInstruction = 0x6D00, kBadClass = 0x6E00;

uint16_t Offset(const Bytes& apdu) { return static_cast<uint16_t>((apdu[2] & 0x7F) << 8 | apdu[3]); }

}  // namespace

ProcessorCard::ProcessorCard(Bytes uid, Bytes pin) : uid_(std::move(uid)), pin_(std::move(pin)) {
  if (pin_.empty() || pin_.size() > 8) throw std::runtime_error("\"pin\": expected 1 to 8 bytes");
  files_[0x0001] = ElementaryFile{Bytes(64, 0x00), Access::kAlways, Access::kPin};
  files_[0x0002] = ElementaryFile{Bytes(16, 0x00), Access::kPin, Access::kNever};
}

ProcessorCard::ElementaryFile* ProcessorCard::file(uint16_t fid) {
  auto it = files_.find(fid);
  return it == files_.end() ? nullptr : &it->second;
}

// TL, T0 (TA, TB, TC present; FSCI 8: 256-byte frames), TA (106-847 kbit/s both ways),
// TB (FWI 8, SFGI 1), TC (CID supported, no NAD), then historical bytes.
Bytes ProcessorCard::Ats() const { return {0x0A, 0x78, 0x77, 0x81, 0x02, 0x56, 0x58, 0x34, 0x50, 0x43}; }

int ProcessorCard::WaitingTimeFor(const Bytes& apdu) {
  return apdu.size() >= 2 && apdu[1] == kUpdateBinary ? update_waiting_time_ : 0;
}

void ProcessorCard::Deactivated() {
  current_.reset();
  pin_verified_ = false;
}

Bytes ProcessorCard::Process(const Bytes& apdu) {
  if (apdu.size() < 4) return Status(kWrongLength);
  if (apdu[0] != 0x00) return Status(kBadClass);
  switch (apdu[1]) {
    case kSelect:
      return Select(apdu);
    case kGetChallenge:
      return GetChallenge(apdu);
    case kReadBinary:
      return ReadBinary(apdu);
    case kUpdateBinary:
      return UpdateBinary(apdu);
    case kVerify:
      return Verify(apdu);
    default:
      return Status(kBadInstruction);
  }
}

bool ProcessorCard::Allowed(Access access) const {
  return access == Access::kAlways || (access == Access::kPin && pin_verified_);
}

Bytes ProcessorCard::Select(const Bytes& apdu) {
  if (apdu[2] != 0x00 || (apdu[3] != 0x00 && apdu[3] != 0x0C)) return Status(kBadP1P2);
  // Lc 2 and the FID, an optional Le after it.
  if (apdu.size() < 7 || apdu[4] != 2 || apdu.size() > 8) return Status(kWrongLength);
  const uint16_t fid = static_cast<uint16_t>(apdu[5] << 8 | apdu[6]);
  if (fid == kMasterFile) {
    current_.reset();
    return Status(kOk);
  }
  if (file(fid) == nullptr) return Status(kNotFound);
  current_ = fid;
  return Status(kOk);
}

Bytes ProcessorCard::GetChallenge(const Bytes& apdu) {
  if (apdu[2] != 0 || apdu[3] != 0) return Status(kBadP1P2);
  if (apdu.size() != 5 || (apdu[4] != 4 && apdu[4] != 8)) return Status(kWrongLength);
  Bytes challenge(apdu[4]);
  desfire::RandomBytes(challenge.data(), challenge.size());
  return Status(kOk, std::move(challenge));
}

Bytes ProcessorCard::ReadBinary(const Bytes& apdu) {
  if (apdu.size() != 5) return Status(kWrongLength);
  if (!current_) return Status(kNoCurrentEf);
  ElementaryFile& ef = *file(*current_);
  if (!Allowed(ef.read)) return Status(kSecurity);
  const size_t offset = Offset(apdu);
  if (offset > ef.data.size()) return Status(kOutOfFile);
  const size_t available = ef.data.size() - offset;
  const size_t wanted = apdu[4] == 0 ? available : apdu[4];
  const size_t n = std::min(wanted, available);
  Bytes data(ef.data.begin() + static_cast<std::ptrdiff_t>(offset),
             ef.data.begin() + static_cast<std::ptrdiff_t>(offset + n));
  return Status(n < wanted ? kEndReached : kOk, std::move(data));
}

Bytes ProcessorCard::UpdateBinary(const Bytes& apdu) {
  if (apdu.size() < 5 || apdu[4] == 0 || apdu.size() != 5u + apdu[4]) return Status(kWrongLength);
  if (!current_) return Status(kNoCurrentEf);
  ElementaryFile& ef = *file(*current_);
  if (!Allowed(ef.update)) return Status(kSecurity);
  const size_t offset = Offset(apdu);
  if (offset + apdu[4] > ef.data.size()) return Status(kOutOfFile);
  std::copy(apdu.begin() + 5, apdu.end(), ef.data.begin() + static_cast<std::ptrdiff_t>(offset));
  return Status(kOk);
}

Bytes ProcessorCard::Verify(const Bytes& apdu) {
  if (apdu[2] != 0x00) return Status(kBadP1P2);
  if (apdu[3] != kPinReference) return Status(kNoSuchData);
  if (pin_tries_left_ == 0) return Status(kBlocked);
  // No data: how many tries are left.
  if (apdu.size() == 4 || (apdu.size() == 5 && apdu[4] == 0))
    return Status(pin_verified_ ? kOk : static_cast<uint16_t>(0x63C0 | pin_tries_left_));
  if (apdu.size() != 5u + apdu[4]) return Status(kWrongLength);
  if (Bytes(apdu.begin() + 5, apdu.end()) == pin_) {
    pin_tries_left_ = 3;
    pin_verified_ = true;
    return Status(kOk);
  }
  pin_verified_ = false;
  --pin_tries_left_;
  return Status(pin_tries_left_ == 0 ? kBlocked : static_cast<uint16_t>(0x63C0 | pin_tries_left_));
}

}  // namespace vorlex::sim::iso14443_4
