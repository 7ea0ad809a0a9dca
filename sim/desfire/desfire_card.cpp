// The DESFire card: native frames, authentication, keys, applications, version and formatting.
// Files and their contents are in desfire_files.cpp.
#include "desfire/desfire_card.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <algorithm>
#include <stdexcept>

#include "desfire/status.h"

namespace vorlex::sim::desfire {

using namespace status;

namespace {

enum Command : uint8_t {
  kAuthenticate = 0x0A,
  kCredit = 0x0C,
  kLimitedCredit = 0x1C,
  kWriteRecord = 0x3B,
  kWriteData = 0x3D,
  kGetKeySettings = 0x45,
  kChangeKeySettings = 0x54,
  kSelectApplication = 0x5A,
  kChangeFileSettings = 0x5F,
  kGetVersion = 0x60,
  kGetKeyVersion = 0x64,
  kGetApplicationIds = 0x6A,
  kGetValue = 0x6C,
  kGetFileIds = 0x6F,
  kAbortTransaction = 0xA7,
  kContinue = 0xAF,
  kReadRecords = 0xBB,
  kReadData = 0xBD,
  kCreateCyclicRecordFile = 0xC0,
  kCreateLinearRecordFile = 0xC1,
  kChangeKey = 0xC4,
  kCommitTransaction = 0xC7,
  kCreateApplication = 0xCA,
  kCreateBackupDataFile = 0xCB,
  kCreateValueFile = 0xCC,
  kCreateStdDataFile = 0xCD,
  kDeleteApplication = 0xDA,
  kDebit = 0xDC,
  kDeleteFile = 0xDF,
  kClearRecordFile = 0xEB,
  kGetFileSettings = 0xF5,
  kFormatPicc = 0xFC,
};

// Key settings bits (of the PICC and of each application).
constexpr uint8_t kMasterKeyChangeable = 0x01, kFreeDirectory = 0x02, kFreeCreateDelete = 0x04,
                  kConfigurationChangeable = 0x08;
constexpr size_t kMaxApplications = 28, kMaxKeys = 14;

Block RotateLeft(const Block& b) {
  Block r;
  std::copy(b.begin() + 1, b.end(), r.begin());
  r[7] = b[0];
  return r;
}

bool SingleDes(const Key& key) { return std::equal(key.begin(), key.begin() + 8, key.begin() + 8); }

bool CrcMatches(const uint8_t* data, size_t n, const uint8_t* crc) {
  const uint16_t c = CrcA(data, n);
  return crc[0] == (c & 0xFF) && crc[1] == (c >> 8);
}

Aid AidOf(const Bytes& p) { return Aid{p[0], p[1], p[2]}; }

}  // namespace

void File::Drop() {
  pending_data.reset();
  pending_value.reset();
  pending_debits = 0;
  pending_credit = false;
  pending_record.reset();
  pending_clear = false;
}

DesfireCard::DesfireCard(Bytes uid, const Key& picc_key, uint8_t picc_key_settings) : uid_(std::move(uid)) {
  if (uid_.size() != 7) throw std::runtime_error("\"uid\": a DESFire card has a 7-byte UID");
  picc_.key_settings = picc_key_settings;
  picc_.keys = {picc_key};
}

// TL, T0 (TA, TB, TC; FSCI 5: 64-byte frames), TA (up to 847 kbit/s both ways), TB (FWI 8,
// SFGI 1), TC (CID supported), one historical byte.
Bytes DesfireCard::Ats() const { return {0x06, 0x75, 0x77, 0x81, 0x02, 0x80}; }

int DesfireCard::WaitingTimeFor(const Bytes& inf) {
  return !inf.empty() && inf[0] == kFormatPicc ? format_waiting_time_ : 0;
}

void DesfireCard::Deactivated() {
  DropTransaction();
  selected_.reset();
  Deauthenticate();
  more_out_.clear();
  more_in_.reset();
}

void DesfireCard::Deauthenticate() {
  authenticated_.reset();
  auth_key_.reset();
  OPENSSL_cleanse(session_key_.data(), session_key_.size());
  OPENSSL_cleanse(rnd_b_.data(), rnd_b_.size());
}

void DesfireCard::DropTransaction() {
  for (auto& [no, file] : picc_.files) file.Drop();
  for (auto& [aid, app] : applications_)
    for (auto& [no, file] : app.files) file.Drop();
}

Bytes DesfireCard::Process(const Bytes& inf) {
  if (inf.empty()) return Status(kLengthError);
  const uint8_t command = inf[0];
  const Params p(inf.begin() + 1, inf.end());
  if (command == kContinue) return Continue(p);
  // Another command while the card still had frames to send or to receive ends that exchange.
  if (!more_out_.empty() || more_in_ || auth_key_) {
    more_out_.clear();
    more_in_.reset();
    if (auth_key_) Deauthenticate();
    return Status(kCommandAborted);
  }
  return Run(command, p);
}

Bytes DesfireCard::Run(uint8_t command, const Params& p) {
  switch (command) {
    case kAuthenticate:
      return Authenticate(p);
    case kChangeKeySettings:
      return ChangeKeySettings(p);
    case kGetKeySettings:
      return GetKeySettings(p);
    case kChangeKey:
      return ChangeKey(p);
    case kGetKeyVersion:
      return GetKeyVersion(p);
    case kCreateApplication:
      return CreateApplication(p);
    case kDeleteApplication:
      return DeleteApplication(p);
    case kSelectApplication:
      return SelectApplication(p);
    case kGetApplicationIds:
      return GetApplicationIds(p);
    case kFormatPicc:
      return FormatPicc(p);
    case kGetVersion:
      return GetVersion(p);
    case kGetFileIds:
      return GetFileIds(p);
    case kGetFileSettings:
      return GetFileSettings(p);
    case kChangeFileSettings:
      return ChangeFileSettings(p);
    case kCreateStdDataFile:
      return CreateDataFile(FileType::kStdData, p);
    case kCreateBackupDataFile:
      return CreateDataFile(FileType::kBackupData, p);
    case kCreateValueFile:
      return CreateValueFile(p);
    case kCreateLinearRecordFile:
      return CreateRecordFile(FileType::kLinearRecord, p);
    case kCreateCyclicRecordFile:
      return CreateRecordFile(FileType::kCyclicRecord, p);
    case kDeleteFile:
      return DeleteFile(p);
    case kReadData:
      return ReadData(p);
    case kWriteData:
    case kWriteRecord:
      return WriteData(command, p);
    case kGetValue:
      return GetValue(p);
    case kCredit:
    case kDebit:
    case kLimitedCredit:
      return ChangeValue(command, p);
    case kReadRecords:
      return ReadRecords(p);
    case kClearRecordFile:
      return ClearRecordFile(p);
    case kCommitTransaction:
      return Commit(p);
    case kAbortTransaction:
      return Abort(p);
    default:
      return Status(kIllegalCommand);
  }
}

Bytes DesfireCard::Continue(const Params& p) {
  if (auth_key_) return AuthenticateProof(p);
  if (more_in_) {
    more_in_->data.insert(more_in_->data.end(), p.begin(), p.end());
    if (more_in_->data.size() > more_in_->length) {
      more_in_.reset();
      return Status(kLengthError);
    }
    if (more_in_->data.size() < more_in_->length) return Status(kAdditionalFrame);
    return FinishWrite();
  }
  if (more_out_.empty() || !p.empty()) return Status(kIllegalCommand);
  Bytes frame = std::move(more_out_.front());
  more_out_.pop_front();
  frame.insert(frame.begin(), more_out_.empty() ? kOk : kAdditionalFrame);
  return frame;
}

Bytes DesfireCard::Answer(Bytes data) {
  // Control byte, CID, status and CRC_A around the data in a frame the reader takes.
  const size_t room = frame_size() - 5;
  more_out_.clear();
  for (size_t at = room; at < data.size(); at += room)
    more_out_.emplace_back(data.begin() + static_cast<std::ptrdiff_t>(at),
                           data.begin() + static_cast<std::ptrdiff_t>(std::min(data.size(), at + room)));
  if (data.size() > room) data.resize(room);
  data.insert(data.begin(), more_out_.empty() ? kOk : kAdditionalFrame);
  return data;
}

uint8_t DesfireCard::Permit(std::span<const uint8_t> rights) const {
  for (uint8_t r : rights)
    if (r == 0x0E) return kOk;
  for (uint8_t r : rights)
    if (r < 0x0E && AuthenticatedWith(r)) return kOk;
  for (uint8_t r : rights)
    if (r < 0x0E) return kAuthenticationError;
  return kPermissionDenied;
}

uint8_t DesfireCard::MasterKeyUnless(uint8_t setting_bit) const {
  const Application& app = selected_ ? applications_.at(*selected_) : picc_;
  if (app.key_settings & setting_bit) return kOk;
  return AuthenticatedWith(0) ? kOk : kAuthenticationError;
}

// ---- authentication ----

Bytes DesfireCard::Authenticate(const Params& p) {
  Deauthenticate();
  if (p.size() != 1) return Status(kLengthError);
  if (p[0] >= current().keys.size()) return Status(kNoSuchKey);
  if (RAND_bytes(rnd_b_.data(), static_cast<int>(rnd_b_.size())) != 1)
    throw std::runtime_error("no random bytes");
  auth_key_ = p[0];
  const Block challenge = Encipher(current().keys[p[0]], rnd_b_.data());
  Bytes answer{kAdditionalFrame};
  answer.insert(answer.end(), challenge.begin(), challenge.end());
  return answer;
}

Bytes DesfireCard::AuthenticateProof(const Params& p) {
  const uint8_t key_no = *auth_key_;
  auth_key_.reset();
  if (p.size() != 16) {
    Deauthenticate();
    return Status(kLengthError);
  }
  const Key& key = current().keys[key_no];
  Bytes plain = Recover(key, p.data(), 16);
  Block rnd_a, rnd_b_rotated;
  std::copy(plain.begin(), plain.begin() + 8, rnd_a.begin());
  std::copy(plain.begin() + 8, plain.end(), rnd_b_rotated.begin());
  OPENSSL_cleanse(plain.data(), plain.size());
  if (rnd_b_rotated != RotateLeft(rnd_b_)) {
    Deauthenticate();
    return Status(kAuthenticationError);
  }
  const bool single = SingleDes(key);
  std::copy(rnd_a.begin(), rnd_a.begin() + 4, session_key_.begin());
  std::copy(rnd_b_.begin(), rnd_b_.begin() + 4, session_key_.begin() + 4);
  std::copy(rnd_a.begin() + (single ? 0 : 4), rnd_a.begin() + (single ? 4 : 8), session_key_.begin() + 8);
  std::copy(rnd_b_.begin() + (single ? 0 : 4), rnd_b_.begin() + (single ? 4 : 8), session_key_.begin() + 12);
  authenticated_ = key_no;
  const Block proof = Encipher(key, RotateLeft(rnd_a).data());
  OPENSSL_cleanse(rnd_a.data(), rnd_a.size());
  Bytes answer{kOk};
  answer.insert(answer.end(), proof.begin(), proof.end());
  return answer;
}

// ---- keys ----

Bytes DesfireCard::ChangeKeySettings(const Params& p) {
  if (p.size() != 8) return Status(kLengthError);
  if (!AuthenticatedWith(0)) return Status(kAuthenticationError);
  if (!(current().key_settings & kConfigurationChangeable)) return Status(kPermissionDenied);
  const Bytes plain = Recover(session_key_, p.data(), 8);
  if (!CrcMatches(plain.data(), 1, plain.data() + 1)) return Status(kIntegrityError);
  current().key_settings = plain[0];
  return Status(kOk);
}

Bytes DesfireCard::GetKeySettings(const Params& p) {
  if (!p.empty()) return Status(kLengthError);
  if (const uint8_t s = MasterKeyUnless(kFreeDirectory)) return Status(s);
  return Answer({current().key_settings, static_cast<uint8_t>(current().keys.size())});
}

Bytes DesfireCard::ChangeKey(const Params& p) {
  if (p.size() != 25) return Status(kLengthError);
  if (!authenticated_) return Status(kAuthenticationError);
  Application& app = current();
  const uint8_t key_no = p[0];
  if (key_no >= app.keys.size()) return Status(kNoSuchKey);
  // Who may change which key: the master key itself when the settings allow it; the others as
  // the application's change-key nibble says (a key number, 0xE the key itself, 0xF frozen).
  if (key_no == 0) {
    if (!(app.key_settings & kMasterKeyChangeable)) return Status(kPermissionDenied);
    if (!AuthenticatedWith(0)) return Status(kAuthenticationError);
  } else {
    const uint8_t right = app.key_settings >> 4;
    if (right == 0x0F) return Status(kPermissionDenied);
    if (!AuthenticatedWith(right == 0x0E ? key_no : right)) return Status(kAuthenticationError);
  }
  Bytes plain = Recover(session_key_, p.data() + 1, 24);
  Key new_key;
  // Changing the key authenticated with: the new key itself; any other: XORed with the old one,
  // and the new key's own CRC_A behind.
  if (AuthenticatedWith(key_no)) {
    if (!CrcMatches(plain.data(), 16, plain.data() + 16)) return Status(kIntegrityError);
    std::copy(plain.begin(), plain.begin() + 16, new_key.begin());
  } else {
    if (!CrcMatches(plain.data(), 16, plain.data() + 16)) return Status(kIntegrityError);
    for (size_t i = 0; i < 16; ++i) new_key[i] = plain[i] ^ app.keys[key_no][i];
    if (!CrcMatches(new_key.data(), 16, plain.data() + 18)) return Status(kIntegrityError);
  }
  OPENSSL_cleanse(plain.data(), plain.size());
  app.keys[key_no] = new_key;
  OPENSSL_cleanse(new_key.data(), new_key.size());
  if (AuthenticatedWith(key_no)) Deauthenticate();
  return Status(kOk);
}

Bytes DesfireCard::GetKeyVersion(const Params& p) {
  if (p.size() != 1) return Status(kLengthError);
  if (p[0] >= current().keys.size()) return Status(kNoSuchKey);
  return Answer({KeyVersion(current().keys[p[0]])});
}

// ---- applications ----

Bytes DesfireCard::CreateApplication(const Params& p) {
  if (p.size() != 5) return Status(kLengthError);
  if (!at_picc()) return Status(kIllegalCommand);
  if (const uint8_t s = MasterKeyUnless(kFreeCreateDelete)) return Status(s);
  const Aid aid = AidOf(p);
  const uint8_t key_count = p[4];
  if (aid == Aid{} || key_count == 0 || key_count > kMaxKeys) return Status(kParameterError);
  if (applications_.count(aid)) return Status(kDuplicateError);
  if (applications_.size() == kMaxApplications) return Status(kCountError);
  if (TakeMemoryFault()) return Status(kMemoryError);
  Application app;
  app.aid = aid;
  app.key_settings = p[3];
  app.keys.assign(key_count, Key{});  // new keys are all zero, single DES
  applications_[aid] = std::move(app);
  return Status(kOk);
}

Bytes DesfireCard::DeleteApplication(const Params& p) {
  if (p.size() != 3) return Status(kLengthError);
  const Aid aid = AidOf(p);
  if (!applications_.count(aid)) return Status(kApplicationNotFound);
  // The PICC master key, or the application's own master key while it is selected.
  const bool own_master = selected_ && *selected_ == aid && AuthenticatedWith(0);
  if (!own_master && !(at_picc() && AuthenticatedWith(0))) return Status(kAuthenticationError);
  applications_.erase(aid);
  if (selected_ && *selected_ == aid) {
    selected_.reset();
    Deauthenticate();
  }
  return Status(kOk);
}

Bytes DesfireCard::SelectApplication(const Params& p) {
  if (p.size() != 3) return Status(kLengthError);
  const Aid aid = AidOf(p);
  if (aid != Aid{} && !applications_.count(aid)) return Status(kApplicationNotFound);
  DropTransaction();
  Deauthenticate();
  if (aid == Aid{})
    selected_.reset();
  else
    selected_ = aid;
  return Status(kOk);
}

Bytes DesfireCard::GetApplicationIds(const Params& p) {
  if (!p.empty()) return Status(kLengthError);
  if (!at_picc()) return Status(kIllegalCommand);
  if (const uint8_t s = MasterKeyUnless(kFreeDirectory)) return Status(s);
  Bytes list;
  for (const auto& [aid, app] : applications_) list.insert(list.end(), aid.begin(), aid.end());
  return Answer(std::move(list));
}

Bytes DesfireCard::FormatPicc(const Params& p) {
  if (!p.empty()) return Status(kLengthError);
  if (!at_picc() || !AuthenticatedWith(0)) return Status(kAuthenticationError);
  if (TakeMemoryFault()) return Status(kMemoryError);
  applications_.clear();
  picc_.files.clear();
  return Status(kOk);
}

Bytes DesfireCard::GetVersion(const Params& p) {
  if (!p.empty()) return Status(kLengthError);
  // Hardware (vendor NXP, type DESFire, subtype, version 0.2, 4 KB, ISO14443-2 and -3), software,
  // then UID, batch number and production week and year (BCD).
  const Bytes hardware{0x04, 0x01, 0x01, 0x00, 0x02, 0x18, 0x05};
  const Bytes software{0x04, 0x01, 0x01, 0x00, 0x06, 0x18, 0x05};
  Bytes production = uid_;
  production.insert(production.end(), {0xB5, 0x28, 0x41, 0x06, 0x90, 0x21, 0x24});
  more_out_ = {software, production};
  Bytes answer{kAdditionalFrame};
  answer.insert(answer.end(), hardware.begin(), hardware.end());
  return answer;
}

bool DesfireCard::TakeMemoryFault() {
  const bool fault = fail_next_write_;
  fail_next_write_ = false;
  return fault;
}

}  // namespace vorlex::sim::desfire
