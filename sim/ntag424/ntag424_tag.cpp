// The NTAG 424 DNA tag: the ISO/IEC 7816-4 framing, the EV2 session's protection of commands and
// answers, and the native commands.
#include "ntag424/ntag424_tag.h"

#include <algorithm>
#include <stdexcept>

#include "desfire/status.h"

namespace vorlex::sim::ntag424 {

using namespace desfire::status;

namespace {

enum Command : uint8_t {
  kReadSignature = 0x3C,
  kGetCardUid = 0x51,
  kChangeFileSettings = 0x5F,
  kGetVersion = 0x60,
  kGetKeyVersion = 0x64,
  kAuthenticateEv2First = 0x71,
  kAuthenticateEv2NonFirst = 0x77,
  kWriteData = 0x8D,
  kReadData = 0xAD,
  kContinue = 0xAF,
  kChangeKey = 0xC4,
  kGetFileSettings = 0xF5,
  kGetFileCounters = 0xF6,
};

constexpr uint8_t kIsoCla = 0x00, kNativeCla = 0x90;
constexpr uint8_t kNdefName[] = {0xD2, 0x76, 0x00, 0x00, 0x85, 0x01, 0x01};
constexpr uint16_t kApplicationFid = 0xE110, kMasterFileFid = 0x3F00;
constexpr uint8_t kNdefFile = 2;
constexpr uint8_t kSdmEnabled = 0x40;
constexpr uint32_t kCounterMax = 0xFFFFFF;

Bytes Sw(uint16_t sw, Bytes data = {}) {
  data.push_back(static_cast<uint8_t>(sw >> 8));
  data.push_back(static_cast<uint8_t>(sw));
  return data;
}

uint32_t U24(const uint8_t* p) { return p[0] | p[1] << 8 | static_cast<uint32_t>(p[2]) << 16; }
void Put24(Bytes& out, uint32_t v) {
  for (int i = 0; i < 3; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

Bytes Status(uint8_t status) { return Bytes{status}; }
Bytes Answer(Bytes data) {
  data.insert(data.begin(), kOk);
  return data;
}

bool IsError(uint8_t status) { return status != kOk && status != kAdditionalFrame; }

uint8_t ReadKey(const TagFile& f) { return f.access >> 12 & 0xF; }
uint8_t WriteKey(const TagFile& f) { return f.access >> 8 & 0xF; }
uint8_t ReadWriteKey(const TagFile& f) { return f.access >> 4 & 0xF; }
uint8_t ChangeKeyOf(const TagFile& f) { return f.access & 0xF; }

TagFile Factory(uint16_t fid, uint8_t comm, uint16_t access, Bytes data) {
  TagFile f;
  f.fid = fid;
  f.comm = comm;
  f.access = access;
  f.data = std::move(data);
  return f;
}

}  // namespace

// The ATS: FSCI 7 (128-byte frames), both ways up to 848 kbit/s, FWI 7 and SFGI 1, CID supported.
Bytes Ntag424Tag::Ats() const { return {0x06, 0x77, 0x77, 0x71, 0x02, 0x80}; }

Ntag424Tag::Ntag424Tag(Bytes uid) : uid_(std::move(uid)), signature_(56, 0) {
  if (uid_.size() != 7) throw std::runtime_error("\"uid\": an NTAG 424 DNA has a 7-byte UID");
  random_ = desfire::RandomBytes;
  // The capability container names the NDEF file (E104, 256 bytes, read and write free) and the
  // proprietary file (E105, 128 bytes, no access without a key).
  Bytes cc = {0x00, 0x17, 0x20, 0x01, 0x00, 0x00, 0xFF, 0x04, 0x06, 0xE1, 0x04, 0x01,
              0x00, 0x00, 0x00, 0x05, 0x06, 0xE1, 0x05, 0x00, 0x80, 0x82, 0x83, 0x00};
  cc.resize(32, 0);
  files_[1] = Factory(0xE103, 0, 0xE000, cc);
  files_[2] = Factory(0xE104, 0, 0xEEE0, Bytes(256, 0));
  files_[3] = Factory(0xE105, 3, 0x2330, Bytes(128, 0));
}

void Ntag424Tag::set_signature(Bytes signature) {
  if (signature.size() != 56) throw std::runtime_error("\"signature\": expected 56 hex bytes");
  signature_ = std::move(signature);
}

void Ntag424Tag::Deactivated() {
  Deauthenticate();
  application_ = false;
  current_ef_.reset();
  more_out_.clear();
}

void Ntag424Tag::Deauthenticate() {
  session_.reset();
  handshake_.reset();
}

bool Ntag424Tag::TakeTamper(Tamper what) {
  if (tamper_ != what) return false;
  tamper_ = Tamper::kNone;
  return true;
}

// ---- ISO/IEC 7816-4 framing ----

Bytes Ntag424Tag::Process(const Bytes& apdu) {
  if (apdu.size() < 4) return Sw(0x6700);
  if (apdu[0] == kIsoCla) {
    more_out_.clear();
    switch (apdu[1]) {
      case 0xA4:
        return Select(apdu);
      case 0xB0:
        return ReadBinary(apdu);
      case 0xD6:
        return UpdateBinary(apdu);
      default:
        return Sw(0x6D00);
    }
  }
  if (apdu[0] != kNativeCla) return Sw(0x6E00);
  if (apdu[2] != 0 || apdu[3] != 0) return Sw(0x6A86);
  // 90 INS 00 00 Le, or 90 INS 00 00 Lc data Le.
  Params p;
  if (apdu.size() != 5) {
    if (apdu.size() < 7 || apdu.size() != 6u + apdu[4]) return Sw(0x6700);
    p.assign(apdu.begin() + 5, apdu.end() - 1);
  }
  Bytes answer = Native(apdu[1], p);
  Bytes out(answer.begin() + 1, answer.end());
  out.push_back(0x91);
  out.push_back(answer[0]);
  return out;
}

Bytes Ntag424Tag::Select(const Bytes& apdu) {
  if (apdu.size() < 5 || apdu.size() < 5u + apdu[4]) return Sw(0x6700);
  const Bytes data(apdu.begin() + 5, apdu.begin() + 5 + apdu[4]);
  const uint8_t p1 = apdu[2];
  if (p1 == 0x04) {
    if (!std::equal(data.begin(), data.end(), std::begin(kNdefName), std::end(kNdefName))) return Sw(0x6A82);
    Deauthenticate();
    application_ = true;
    current_ef_.reset();
    return Sw(0x9000);
  }
  if ((p1 != 0x00 && p1 != 0x02) || data.size() != 2) return Sw(0x6A86);
  const uint16_t fid = static_cast<uint16_t>(data[0] << 8 | data[1]);
  if (fid == kApplicationFid || fid == kMasterFileFid) {
    Deauthenticate();
    application_ = fid == kApplicationFid;
    current_ef_.reset();
    return Sw(0x9000);
  }
  if (application_)
    for (const auto& [no, f] : files_)
      if (f.fid == fid) {
        current_ef_ = no;
        return Sw(0x9000);
      }
  return Sw(0x6A82);
}

Bytes Ntag424Tag::ReadBinary(const Bytes& apdu) {
  if (apdu.size() != 5) return Sw(0x6700);
  size_t offset = static_cast<size_t>(apdu[2] << 8 | apdu[3]);
  if (apdu[2] & 0x80) {  // a short file identifier names the file
    const uint8_t sfi = apdu[2] & 0x1F;
    if (!application_ || !files_.count(sfi)) return Sw(0x6A82);
    current_ef_ = sfi;
    offset = apdu[3];
  }
  if (!current_ef_) return Sw(0x6986);
  TagFile& f = files_.at(*current_ef_);
  if (offset >= f.data.size()) return Sw(0x6B00);
  if (ReadKey(f) != 0xE && ReadWriteKey(f) != 0xE) return Sw(0x6982);
  uint8_t s = 0;
  const std::optional<Bytes> data = UnauthenticatedRead(f, &s);
  if (!data) return Sw(0x6982);
  const size_t want = apdu[4] == 0 ? 256 : apdu[4], n = std::min(want, f.data.size() - offset);
  const auto from = data->begin() + static_cast<std::ptrdiff_t>(offset);
  return Sw(0x9000, Bytes(from, from + static_cast<std::ptrdiff_t>(n)));
}

Bytes Ntag424Tag::UpdateBinary(const Bytes& apdu) {
  if (apdu.size() < 6 || apdu.size() != 5u + apdu[4] || (apdu[2] & 0x80)) return Sw(0x6700);
  if (!current_ef_) return Sw(0x6986);
  TagFile& f = files_.at(*current_ef_);
  const size_t offset = static_cast<size_t>(apdu[2] << 8 | apdu[3]), n = apdu[4];
  if (offset + n > f.data.size()) return Sw(0x6B00);
  if (WriteKey(f) != 0xE && ReadWriteKey(f) != 0xE) return Sw(0x6982);
  std::copy(apdu.begin() + 5, apdu.end(), f.data.begin() + static_cast<std::ptrdiff_t>(offset));
  return Sw(0x9000);
}

// ---- native commands ----

Bytes Ntag424Tag::Native(uint8_t command, const Params& p) {
  if (handshake_) {
    if (command == kContinue) return AuthenticateProof(p);
    Deauthenticate();  // another command ends the authentication begun
  }
  if (command == kContinue) {
    if (more_out_.empty() || !p.empty()) return Status(kIllegalCommand);
    Bytes frame = std::move(more_out_.front());
    more_out_.erase(more_out_.begin());
    return frame;
  }
  more_out_.clear();
  if (command == kAuthenticateEv2First || command == kAuthenticateEv2NonFirst)
    return Authenticate(command, p);
  // Everything but GetVersion acts in the NDEF application.
  if (!application_ && command != kGetVersion) return Status(kIllegalCommand);
  Bytes answer = session_ ? Secure(command, p) : Run(command, p);
  if (command == kGetVersion && answer[0] == kOk && answer.size() > 15) {
    // Hardware, software, then production data (with the session's MAC): three frames.
    more_out_ = {Bytes(answer.begin() + 8, answer.begin() + 15), Bytes(answer.begin() + 15, answer.end())};
    more_out_[0].insert(more_out_[0].begin(), kAdditionalFrame);
    more_out_[1].insert(more_out_[1].begin(), kOk);
    answer.resize(8);
    answer[0] = kAdditionalFrame;
  }
  return answer;
}

Bytes Ntag424Tag::Authenticate(uint8_t command, const Params& p) {
  const bool first = command == kAuthenticateEv2First;
  // First: key number, capability length and that many capability bytes; NonFirst: the key number.
  if (first ? p.size() < 2 || p[1] > 6 || p.size() != 2u + p[1] : p.size() != 1) {
    Deauthenticate();
    return Status(kLengthError);
  }
  if (!application_) return Status(kIllegalCommand);
  if (p[0] >= keys_.size()) {
    Deauthenticate();
    return Status(kNoSuchKey);
  }
  if (first) session_.reset();
  if (!first && !session_) return Status(kAuthenticationError);
  handshake_.emplace();
  Bytes answer = handshake_->Challenge(p[0], keys_[p[0]].key, first, random_);
  answer.insert(answer.begin(), kAdditionalFrame);
  return answer;
}

Bytes Ntag424Tag::AuthenticateProof(const Params& p) {
  const uint8_t key_no = handshake_->key_no();
  std::optional<Bytes> proof = handshake_->Answer(keys_[key_no].key, p, random_, session_);
  handshake_.reset();
  if (!proof) {
    Deauthenticate();
    return Status(p.size() == 32 ? kAuthenticationError : kLengthError);
  }
  key_no_ = key_no;
  return Answer(std::move(*proof));
}

Ntag424Tag::Protection Ntag424Tag::ProtectionOf(uint8_t command, const Params& p) const {
  Protection pr{Mode::kMac, Mode::kMac, 0};
  auto file = [&]() -> const TagFile* {
    if (p.empty()) return nullptr;
    const auto it = files_.find(p[0]);
    return it == files_.end() ? nullptr : &it->second;
  };
  switch (command) {
    case kReadData:
    case kWriteData: {
      pr.header = 7;
      const TagFile* f = file();
      const Mode m = f == nullptr           ? Mode::kPlain
                     : command == kReadData ? FileMode(*f, {ReadKey(*f), ReadWriteKey(*f)})
                                            : FileMode(*f, {WriteKey(*f), ReadWriteKey(*f)});
      if (command == kReadData) {
        pr.command = m == Mode::kPlain ? Mode::kPlain : Mode::kMac;
        pr.answer = m;
      } else {
        pr.command = m;
        pr.answer = m == Mode::kPlain ? Mode::kPlain : Mode::kMac;
      }
      break;
    }
    case kChangeFileSettings:
    case kChangeKey:
      pr.command = Mode::kFull;
      pr.header = 1;
      break;
    case kGetCardUid:
    case kGetFileCounters:
    case kReadSignature:
      pr.answer = Mode::kFull;
      break;
    default:
      break;
  }
  return pr;
}

Bytes Ntag424Tag::Secure(uint8_t command, const Params& p) {
  if (session_->exhausted()) {
    // The counter cannot go on: the session is over.
    Deauthenticate();
    return Status(kIntegrityError);
  }
  const Protection pr = ProtectionOf(command, p);
  Params plain = p;
  if (pr.command != Mode::kPlain) {
    if (p.size() < pr.header + 8) {
      Deauthenticate();
      return Status(kLengthError);
    }
    const Bytes body(p.begin(), p.end() - 8), mac(p.end() - 8, p.end());
    if (session_->Mac(command, body) != mac) {
      Deauthenticate();
      return Status(kIntegrityError);
    }
    plain = body;
    if (pr.command == Mode::kFull && body.size() > pr.header) {
      const std::optional<Bytes> data =
          session_->DecipherCommand(Bytes(body.begin() + static_cast<std::ptrdiff_t>(pr.header), body.end()));
      if (!data) {
        Deauthenticate();
        return Status(kIntegrityError);
      }
      plain.resize(pr.header);
      plain.insert(plain.end(), data->begin(), data->end());
    }
  }
  Bytes answer = Run(command, plain);
  desfire::Wipe(plain.data(), plain.size());
  if (IsError(answer[0])) {
    Deauthenticate();  // an error answer carries no MAC and ends the session
    return answer;
  }
  if (!session_) return answer;  // the command ended the session (a new key 0)
  session_->Advance();
  Bytes data(answer.begin() + 1, answer.end());
  if (pr.answer == Mode::kFull && !data.empty()) {
    Bytes cipher = session_->EncipherAnswer(data);
    desfire::Wipe(data.data(), data.size());
    data = std::move(cipher);
    if (TakeTamper(Tamper::kCiphertext)) data[0] ^= 0x01;
  }
  if (pr.answer != Mode::kPlain) {
    Bytes mac = session_->Mac(answer[0], data);
    if (TakeTamper(Tamper::kMac)) mac.back() ^= 0x01;
    data.insert(data.end(), mac.begin(), mac.end());
  }
  data.insert(data.begin(), answer[0]);
  return data;
}

Bytes Ntag424Tag::Run(uint8_t command, const Params& p) {
  switch (command) {
    case kGetVersion:
      return GetVersion(p);
    case kReadData:
      return ReadData(p);
    case kWriteData:
      return WriteData(p);
    case kGetFileSettings:
      return GetFileSettings(p);
    case kChangeFileSettings:
      return ChangeFileSettings(p);
    case kGetFileCounters:
      return GetFileCounters(p);
    case kChangeKey:
      return ChangeKey(p);
    case kGetKeyVersion:
      return GetKeyVersion(p);
    case kGetCardUid:
      return GetCardUid(p);
    case kReadSignature:
      return ReadSignature(p);
    default:
      return Status(kIllegalCommand);
  }
}

TagFile* Ntag424Tag::FindFile(uint8_t no, uint8_t* status) {
  const auto it = files_.find(no);
  *status = it == files_.end() ? kFileNotFound : kOk;
  return it == files_.end() ? nullptr : &it->second;
}

uint8_t Ntag424Tag::Permit(std::initializer_list<uint8_t> rights) const {
  for (uint8_t r : rights)
    if (r == 0xE || AuthenticatedWith(r)) return kOk;
  for (uint8_t r : rights)
    if (r < 0xE) return kAuthenticationError;
  return kPermissionDenied;
}

Ntag424Tag::Mode Ntag424Tag::FileMode(const TagFile& f, std::initializer_list<uint8_t> rights) const {
  // Free access needs no session, and its data travel in the clear.
  for (uint8_t r : rights)
    if (r == 0xE) return Mode::kPlain;
  return f.comm == 1 ? Mode::kMac : f.comm == 3 ? Mode::kFull : Mode::kPlain;
}

std::optional<Bytes> Ntag424Tag::UnauthenticatedRead(TagFile& f, uint8_t* status) {
  *status = kOk;
  if (!f.sdm || session_) return f.data;
  if (f.read_counter == kCounterMax ||
      (f.sdm->counter_limit && f.read_counter >= f.sdm->counter_limit_value)) {
    *status = kPermissionDenied;  // no more reads the counter could tell apart
    return std::nullopt;
  }
  ++f.read_counter;
  Bytes padding(16);
  random_(padding.data(), padding.size());
  Key keys[5];
  for (size_t i = 0; i < 5; ++i) keys[i] = keys_[i].key;
  Bytes data = Mirror(f.data, *f.sdm, keys, uid_, f.read_counter, padding);
  desfire::Wipe(keys, sizeof keys);
  return data;
}

Bytes Ntag424Tag::GetVersion(const Params& p) {
  if (!p.empty()) return Status(kLengthError);
  // Vendor NXP, type NTAG, subtype, version 3.0 / 1.2, 416 bytes, ISO14443-4; then UID, batch
  // number and production week and year.
  Bytes data = {0x04, 0x04, 0x02, 0x30, 0x00, 0x11, 0x05, 0x04, 0x04, 0x02, 0x01, 0x02, 0x11, 0x05};
  data.insert(data.end(), uid_.begin(), uid_.end());
  data.insert(data.end(), {0xCF, 0x39, 0x41, 0xB2, 0x10, 0x21, 0x24});
  return Answer(std::move(data));
}

Bytes Ntag424Tag::ReadData(const Params& p) {
  if (p.size() != 7) return Status(kLengthError);
  uint8_t s = 0;
  TagFile* f = FindFile(p[0], &s);
  if (f == nullptr) return Status(s);
  const size_t offset = U24(p.data() + 1), size = f->data.size();
  size_t length = U24(p.data() + 4);
  if (offset >= size || offset + length > size) return Status(kBoundaryError);
  if (length == 0) length = size - offset;
  if ((s = Permit({ReadKey(*f), ReadWriteKey(*f)}))) return Status(s);
  const std::optional<Bytes> data = UnauthenticatedRead(*f, &s);
  if (!data) return Status(s);
  const auto from = data->begin() + static_cast<std::ptrdiff_t>(offset);
  return Answer(Bytes(from, from + static_cast<std::ptrdiff_t>(length)));
}

Bytes Ntag424Tag::WriteData(const Params& p) {
  if (p.size() < 7 || p.size() != 7 + U24(p.data() + 4) || p.size() == 7) return Status(kLengthError);
  uint8_t s = 0;
  TagFile* f = FindFile(p[0], &s);
  if (f == nullptr) return Status(s);
  const size_t offset = U24(p.data() + 1), length = U24(p.data() + 4);
  if (offset + length > f->data.size()) return Status(kBoundaryError);
  if ((s = Permit({WriteKey(*f), ReadWriteKey(*f)}))) return Status(s);
  std::copy(p.begin() + 7, p.end(), f->data.begin() + static_cast<std::ptrdiff_t>(offset));
  return Status(kOk);
}

Bytes Ntag424Tag::GetFileSettings(const Params& p) {
  if (p.size() != 1) return Status(kLengthError);
  uint8_t s = 0;
  const TagFile* f = FindFile(p[0], &s);
  if (f == nullptr) return Status(s);
  // Type (standard data), option, access rights and size, least significant byte first.
  Bytes out{0x00, static_cast<uint8_t>(f->comm | (f->sdm ? kSdmEnabled : 0)), static_cast<uint8_t>(f->access),
            static_cast<uint8_t>(f->access >> 8)};
  Put24(out, static_cast<uint32_t>(f->data.size()));
  if (f->sdm) {
    const Bytes sdm = EncodeSdm(*f->sdm);
    out.insert(out.end(), sdm.begin(), sdm.end());
  }
  return Answer(std::move(out));
}

Bytes Ntag424Tag::ChangeFileSettings(const Params& p) {
  if (p.size() < 4) return Status(kLengthError);
  uint8_t s = 0;
  TagFile* f = FindFile(p[0], &s);
  if (f == nullptr) return Status(s);
  if ((s = Permit({ChangeKeyOf(*f)}))) return Status(s);
  const uint8_t option = p[1], comm = option & 0x03;
  if ((option & ~(kSdmEnabled | 0x03)) || comm == 2) return Status(kParameterError);
  const uint16_t access = static_cast<uint16_t>(p[2] | p[3] << 8);
  std::optional<SdmSettings> sdm;
  if (option & kSdmEnabled) {
    if (p[0] != kNdefFile) return Status(kParameterError);  // only the NDEF file mirrors
    size_t taken = 0;
    bool too_short = false;
    sdm = DecodeSdm(Bytes(p.begin() + 4, p.end()), f->data.size(), &taken, &too_short);
    if (too_short) return Status(kLengthError);
    if (!sdm) return Status(kParameterError);
    if (4 + taken != p.size()) return Status(kLengthError);
  } else if (p.size() != 4) {
    return Status(kLengthError);
  }
  // The counter starts again when SDM is switched on (not when its settings change: a counter
  // that went back would let old messages pass again).
  if (sdm && !f->sdm) f->read_counter = 0;
  f->comm = comm;
  f->access = access;
  f->sdm = sdm;
  return Status(kOk);
}

Bytes Ntag424Tag::GetFileCounters(const Params& p) {
  if (p.size() != 1) return Status(kLengthError);
  uint8_t s = 0;
  const TagFile* f = FindFile(p[0], &s);
  if (f == nullptr) return Status(s);
  if (!f->sdm) return Status(kPermissionDenied);
  if ((s = Permit({f->sdm->counter_access}))) return Status(s);
  Bytes out;
  Put24(out, f->read_counter);
  out.insert(out.end(), {0x00, 0x00});
  return Answer(std::move(out));
}

// Key 0 (the key authenticated with): new key || version; another key: (new XOR old) || version
// || CRC32 of the new key.
Bytes Ntag424Tag::ChangeKey(const Params& p) {
  if (p.empty()) return Status(kLengthError);
  const uint8_t key_no = p[0];
  if (key_no >= keys_.size()) return Status(kNoSuchKey);
  if (!AuthenticatedWith(0)) return Status(kAuthenticationError);
  if (p.size() != (key_no == 0 ? 18u : 22u)) return Status(kLengthError);
  TagKey k;
  for (size_t i = 0; i < 16; ++i)
    k.key[i] = static_cast<uint8_t>(p[1 + i] ^ (key_no == 0 ? 0 : keys_[key_no].key[i]));
  k.version = p[17];
  if (key_no != 0) {
    const uint32_t crc = desfire::Crc32(k.key.data(), k.key.size());
    for (size_t i = 0; i < 4; ++i)
      if (p[18 + i] != static_cast<uint8_t>(crc >> (8 * i))) {
        desfire::Wipe(k.key.data(), k.key.size());
        return Status(kIntegrityError);
      }
  }
  keys_[key_no] = k;
  desfire::Wipe(k.key.data(), k.key.size());
  if (key_no == 0) Deauthenticate();
  return Status(kOk);
}

Bytes Ntag424Tag::GetKeyVersion(const Params& p) {
  if (p.size() != 1) return Status(kLengthError);
  if (p[0] >= keys_.size()) return Status(kNoSuchKey);
  return Answer({keys_[p[0]].version});
}

Bytes Ntag424Tag::GetCardUid(const Params& p) {
  if (!p.empty()) return Status(kLengthError);
  if (!session_) return Status(kAuthenticationError);
  return Answer(uid_);  // enciphered on the way out
}

Bytes Ntag424Tag::ReadSignature(const Params& p) {
  if (p.size() != 1) return Status(kLengthError);
  if (p[0] != 0) return Status(kParameterError);
  return Answer(signature_);
}

}  // namespace vorlex::sim::ntag424
