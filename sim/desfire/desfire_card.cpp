// The DESFire card: dispatch, keys, applications, version and formatting. Authentication is in
// desfire_authentication.cpp, the session's protection of frames in desfire_session.cpp, the EV1
// card commands in desfire_configuration.cpp, files and their contents in desfire_files.cpp.
#include "desfire/desfire_card.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>

#include "desfire/commands.h"
#include "desfire/status.h"

namespace vorlex::sim::desfire {

using namespace status;

namespace {

constexpr size_t kMaxApplications = 28, kMaxKeys = 14;
// The key count byte of CreateApplication: the count, ISO file IDs, the key type.
constexpr uint8_t kKeyCountMask = 0x0F, kIsoFileIds = 0x20, kType3K3Des = 0x40, kTypeAes = 0x80;

Aid AidOf(const Bytes& p) { return Aid{p[0], p[1], p[2]}; }

bool CrcMatches(const uint8_t* data, size_t n, const uint8_t* crc) {
  const uint16_t c = CrcA(data, n);
  return crc[0] == (c & 0xFF) && crc[1] == (c >> 8);
}

std::optional<KeyType> TypeOfBits(uint8_t bits) {
  switch (bits & 0xC0) {
    case 0x00:
      return KeyType::k2K3Des;
    case kType3K3Des:
      return KeyType::k3K3Des;
    case kTypeAes:
      return KeyType::kAes;
    default:
      return std::nullopt;
  }
}

uint8_t BitsOfType(KeyType type) {
  return type == KeyType::k3K3Des ? kType3K3Des : type == KeyType::kAes ? kTypeAes : 0;
}

bool IsEv1Command(uint8_t command) {
  switch (command) {
    case kAuthenticateIso:
    case kAuthenticateAes:
    case kGetCardUid:
    case kSetConfiguration:
    case kGetIsoFileIds:
    case kGetDfNames:
    case kGetFreeMemory:
      return true;
    default:
      return false;
  }
}

}  // namespace

size_t KeyLength(KeyType type) { return type == KeyType::k3K3Des ? 24 : 16; }

Cipher CipherOf(KeyType type) {
  return type == KeyType::k3K3Des ? Cipher::kTdes3 : type == KeyType::kAes ? Cipher::kAes : Cipher::kTdes2;
}

CardKey::CardKey(const Key& key) { std::copy(key.begin(), key.end(), bytes.begin()); }

void File::Drop() {
  pending_data.reset();
  pending_value.reset();
  pending_debits = 0;
  pending_credit = false;
  pending_record.reset();
  pending_clear = false;
}

// TL, T0 (TA, TB, TC; FSCI 5: 64-byte frames), TA (up to 847 kbit/s both ways), TB (FWI 8,
// SFGI 1), TC (CID supported), one historical byte.
DesfireCard::DesfireCard(Bytes uid, const Key& picc_key, uint8_t picc_key_settings)
    : uid_(std::move(uid)), ats_{0x06, 0x75, 0x77, 0x81, 0x02, 0x80} {
  if (uid_.size() != 7) throw std::runtime_error("\"uid\": a DESFire card has a 7-byte UID");
  picc_.key_settings = picc_key_settings;
  picc_.keys = {picc_key};
}

void DesfireCard::set_fsci(uint8_t fsci) {
  if (fsci > 8) throw std::runtime_error("\"fsci\": expected 0-8");
  ats_[1] = static_cast<uint8_t>((ats_[1] & 0xF0) | fsci);
}

int DesfireCard::WaitingTimeFor(const Bytes& inf) {
  return !inf.empty() && inf[0] == kFormatPicc ? format_waiting_time_ : 0;
}

void DesfireCard::Deactivated() {
  DropTransaction();
  selected_.reset();
  Deauthenticate();
  more_out_.clear();
  more_in_.reset();
  if (!random_uid_.empty()) {
    random_uid_.assign(4, 0x08);  // a random ID starts with 08
    RandomBytes(random_uid_.data() + 1, 3);
  }
}

void DesfireCard::Deauthenticate() {
  if (authenticated_ || auth_key_ || ev2_handshake_) ++session_serial_;
  authenticated_.reset();
  ev1_session_ = false;
  auth_key_.reset();
  Wipe(session_key_.data(), session_key_.size());
  session_key_.clear();
  iv_.clear();
  Wipe(rnd_b_.data(), rnd_b_.size());
  rnd_b_.clear();
  auth_iv_.clear();
  ev2_.reset();
  ev2_handshake_.reset();
}

void DesfireCard::DropTransaction() {
  for (auto& [no, file] : picc_.files) file.Drop();
  for (auto& [aid, app] : applications_)
    for (auto& [no, file] : app.files) file.Drop();
}

Bytes DesfireCard::Run(uint8_t command, const Params& p) {
  if (IsEv1Command(command) && !ev1_) return Status(kIllegalCommand);
  switch (command) {
    case kChangeKeySettings:
      return ChangeKeySettings(p);
    case kGetKeySettings:
      return GetKeySettings(p);
    case kChangeKey:
      return ev2_ ? ChangeKeyEv2(p) : ev1_session() ? ChangeKeyEv1(p) : ChangeKey(p);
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
    case kGetCardUid:
      return GetCardUid(p);
    case kGetFreeMemory:
      return GetFreeMemory(p);
    case kSetConfiguration:
      return SetConfiguration(p);
    case kGetIsoFileIds:
      return GetIsoFileIds(p);
    case kGetDfNames:
      return GetDfNames(p);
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

Bytes DesfireCard::Answer(Bytes data) const {
  data.insert(data.begin(), kOk);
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
  if (current().key_settings & setting_bit) return kOk;
  return AuthenticatedWith(0) ? kOk : kAuthenticationError;
}

CardKey DesfireCard::NewKey(KeyType type) const {
  CardKey key;
  std::copy(default_key_.begin(), default_key_.begin() + static_cast<std::ptrdiff_t>(KeyLength(type)),
            key.bytes.begin());
  if (type == KeyType::kAes) key.aes_version = default_key_version_;
  return key;
}

// ---- keys ----

Bytes DesfireCard::ChangeKeySettings(const Params& p) {
  if (p.size() != WireLength(Comm::kEnciphered, 1)) return Status(kLengthError);
  if (!AuthenticatedWith(0)) return Status(kAuthenticationError);
  if (!(current().key_settings & kConfigurationChangeable)) return Status(kPermissionDenied);
  const std::optional<Bytes> plain = Decipher(kChangeKeySettings, p, 0, 1);
  if (!plain) return Status(kIntegrityError);
  current().key_settings = (*plain)[0];
  return Status(kOk);
}

Bytes DesfireCard::GetKeySettings(const Params& p) {
  if (!p.empty()) return Status(kLengthError);
  if (const uint8_t s = MasterKeyUnless(kFreeDirectory)) return Status(s);
  const uint8_t count = static_cast<uint8_t>(current().keys.size() | BitsOfType(current().key_type));
  return Answer({current().key_settings, count});
}

uint8_t DesfireCard::MayChangeKey(const Application& app, uint8_t key_no) const {
  if (!authenticated_) return kAuthenticationError;
  if (key_no >= app.keys.size()) return kNoSuchKey;
  // Who may change which key: the master key itself when the settings allow it; the others as
  // the application's change-key nibble says (a key number, 0xE the key itself, 0xF frozen).
  if (key_no == 0) {
    if (!(app.key_settings & kMasterKeyChangeable)) return kPermissionDenied;
    if (!AuthenticatedWith(0)) return kAuthenticationError;
  } else {
    const uint8_t right = app.key_settings >> 4;
    if (right == 0x0F) return kPermissionDenied;
    if (!AuthenticatedWith(right == 0x0E ? key_no : right)) return kAuthenticationError;
  }
  return kOk;
}

Bytes DesfireCard::ChangeKey(const Params& p) {
  if (p.size() != 25) return Status(kLengthError);
  Application& app = current();
  const uint8_t key_no = p[0];
  if (const uint8_t s = MayChangeKey(app, key_no)) return Status(s);
  Key session = LegacyKey();
  Bytes plain = Recover(session, p.data() + 1, 24);
  Wipe(session.data(), session.size());
  CardKey new_key;
  // Changing the key authenticated with: the new key itself; any other: XORed with the old one,
  // and the new key's own CRC_A behind.
  if (!CrcMatches(plain.data(), 16, plain.data() + 16)) return Status(kIntegrityError);
  if (AuthenticatedWith(key_no)) {
    std::copy(plain.begin(), plain.begin() + 16, new_key.bytes.begin());
  } else {
    for (size_t i = 0; i < 16; ++i) new_key.bytes[i] = plain[i] ^ app.keys[key_no].bytes[i];
    if (!CrcMatches(new_key.bytes.data(), 16, plain.data() + 18)) return Status(kIntegrityError);
  }
  Wipe(plain.data(), plain.size());
  app.keys[key_no] = new_key;
  Wipe(new_key.bytes.data(), new_key.bytes.size());
  if (AuthenticatedWith(key_no)) Deauthenticate();
  return Status(kOk);
}

// The EV1 forms: the key authenticated with: E(new key || [AES version] || CRC32(C4, key number,
// new key, [version]) || 0...); another: E(new XOR old || [version] || CRC32(C4, key number,
// new XOR old, [version]) || CRC32(new key) || 0...). At the PICC level the key number byte
// carries the new key's type.
Bytes DesfireCard::ChangeKeyEv1(const Params& p) {
  if (p.size() < 2) return Status(kLengthError);
  Application& app = current();
  const uint8_t key_no = p[0] & 0x0F;
  const std::optional<KeyType> type = at_picc() ? TypeOfBits(p[0]) : std::optional<KeyType>(app.key_type);
  if (!type || (at_picc() && (p[0] & 0x30))) return Status(kParameterError);
  if (const uint8_t s = MayChangeKey(app, key_no)) return Status(s);
  const bool same = AuthenticatedWith(key_no);
  const size_t length = KeyLength(*type), body = length + (*type == KeyType::kAes ? 1 : 0);
  const size_t bs = BlockSize(session_cipher_), need = body + 4 + (same ? 0 : 4);
  if (p.size() - 1 != (need + bs - 1) / bs * bs) return Status(kLengthError);
  Bytes cipher(p.begin() + 1, p.end());
  Bytes plain = CbcDecrypt(session_cipher_, session_key_.data(), iv_, cipher);
  Bytes signed_part{kChangeKey, p[0]};
  signed_part.insert(signed_part.end(), plain.begin(), plain.begin() + static_cast<std::ptrdiff_t>(body));
  const uint32_t crc = Crc32(signed_part.data(), signed_part.size());
  CardKey new_key;
  for (size_t i = 0; i < length; ++i) new_key.bytes[i] = plain[i] ^ (same ? 0 : app.keys[key_no].bytes[i]);
  if (*type == KeyType::kAes) new_key.aes_version = plain[length];
  const uint32_t key_crc = Crc32(new_key.bytes.data(), length);
  auto crc_at = [&](size_t at, uint32_t value) {
    for (size_t i = 0; i < 4; ++i)
      if (plain[at + i] != static_cast<uint8_t>(value >> (8 * i))) return false;
    return true;
  };
  const bool ok = crc_at(body, crc) && (same || crc_at(body + 4, key_crc)) &&
                  std::all_of(plain.begin() + static_cast<std::ptrdiff_t>(need), plain.end(),
                              [](uint8_t b) { return b == 0; });
  Wipe(plain.data(), plain.size());
  Wipe(signed_part.data(), signed_part.size());
  if (!ok) {
    Wipe(new_key.bytes.data(), new_key.bytes.size());
    return Status(kIntegrityError);
  }
  app.keys[key_no] = new_key;
  if (at_picc()) app.key_type = *type;
  Wipe(new_key.bytes.data(), new_key.bytes.size());
  if (same) Deauthenticate();
  return Status(kOk);
}

Bytes DesfireCard::GetKeyVersion(const Params& p) {
  if (p.size() != 1) return Status(kLengthError);
  const uint8_t key_no = p[0] & 0x0F;
  if ((p[0] & 0xF0) || key_no >= current().keys.size()) return Status(kNoSuchKey);
  const CardKey& key = current().keys[key_no];
  return Answer({current().key_type == KeyType::kAes ? key.aes_version : KeyVersion(key.bytes.data())});
}

// ---- applications ----

Bytes DesfireCard::CreateApplication(const Params& p) {
  if (p.size() < 5 || (!ev1_ && p.size() != 5)) return Status(kLengthError);
  if (!at_picc()) return Status(kIllegalCommand);
  if (const uint8_t s = MasterKeyUnless(kFreeCreateDelete)) return Status(s);
  const Aid aid = AidOf(p);
  // The legacy card takes a plain key count; the EV1 card reads type and ISO bits in it too.
  const uint8_t count_byte = p[4];
  const uint8_t key_count = ev1_ ? count_byte & kKeyCountMask : count_byte;
  const std::optional<KeyType> type = ev1_ ? TypeOfBits(count_byte) : KeyType::k2K3Des;
  const bool iso = ev1_ && (count_byte & kIsoFileIds);
  if (aid == Aid{} || key_count == 0 || key_count > kMaxKeys || !type || (ev1_ && (count_byte & 0x10)))
    return Status(kParameterError);
  Application app;
  if (iso) {
    // ISO file ID (least significant first), then the DF name, both optional in that order.
    if (p.size() == 6 || p.size() > 7 + 16) return Status(kLengthError);
    if (p.size() >= 7) app.iso_fid = static_cast<uint16_t>(p[5] | p[6] << 8);
    if (p.size() > 7) app.df_name.assign(p.begin() + 7, p.end());
  } else if (p.size() != 5) {
    return Status(kLengthError);
  }
  if (applications_.count(aid)) return Status(kDuplicateError);
  for (const auto& [other_aid, other] : applications_)
    if ((app.iso_fid && other.iso_fid == app.iso_fid) ||
        (!app.df_name.empty() && other.df_name == app.df_name))
      return Status(kDuplicateError);
  if (applications_.size() == kMaxApplications) return Status(kCountError);
  if (TakeMemoryFault()) return Status(kMemoryError);
  app.aid = aid;
  app.key_settings = p[3];
  app.key_type = *type;
  app.iso_file_ids = iso;
  app.keys.assign(key_count, NewKey(*type));  // new keys are the default key (all zero at first)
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
  if (format_disabled_) return Status(kPermissionDenied);
  if (TakeMemoryFault()) return Status(kMemoryError);
  applications_.clear();
  picc_.files.clear();
  return Status(kOk);
}

Bytes DesfireCard::GetVersion(const Params& p) {
  if (!p.empty()) return Status(kLengthError);
  // Hardware (vendor NXP, type DESFire, subtype, version 0.2 or, for EV1, 1.0, 4 KB, ISO14443-2
  // and -3), software, then UID, batch number and production week and year (BCD): three frames.
  static constexpr uint8_t kLegacy[14] = {0x04, 0x01, 0x01, 0x00, 0x02, 0x18, 0x05,
                                          0x04, 0x01, 0x01, 0x00, 0x06, 0x18, 0x05};
  static constexpr uint8_t kEv1[14] = {0x04, 0x01, 0x01, 0x01, 0x00, 0x18, 0x05,
                                       0x04, 0x01, 0x01, 0x01, 0x04, 0x18, 0x05};
  // EV3: hardware and software version 3.0.
  static constexpr uint8_t kEv3[14] = {0x04, 0x01, 0x01, 0x33, 0x00, 0x18, 0x05,
                                       0x04, 0x01, 0x01, 0x03, 0x00, 0x18, 0x05};
  static constexpr uint8_t kProduction[7] = {0xB5, 0x28, 0x41, 0x06, 0x90, 0x21, 0x24};
  const uint8_t* version = ev3_ ? kEv3 : ev1_ ? kEv1 : kLegacy;
  Bytes data(version, version + 14);
  for (uint8_t b : uid_) data.push_back(b);
  for (uint8_t b : kProduction) data.push_back(b);
  answer_cuts_ = {7, 14};
  return Answer(std::move(data));
}

bool DesfireCard::TakeMemoryFault() {
  const bool fault = fail_next_write_;
  fail_next_write_ = false;
  return fault;
}

}  // namespace vorlex::sim::desfire
