// How the DESFire card's frames travel: commands chained from the host, the session's
// protection of commands and answers, and answers cut into 0xAF frames.
//
// EV1 session (0x1A, 0xAA): the card runs a CMAC over every plain or MACed command (all its
// frames joined, without the 0xAF bytes) and over every status-0 answer's data and status, the
// IV always the last CMAC; a MACed command ends in the first 8 bytes of its CMAC, every status-0
// answer too. Enciphered data are E(data || CRC32 || zeros), CBC on from the IV, which becomes the
// last cipher block; the CRC32 of a command covers its code and parameters, that of an answer the
// data and status. An answer with an error status carries no CMAC and ends the session.
//
// Legacy session (0x0A): only the data commands on MACed or enciphered files are protected: a
// 4-byte CBC-MAC of the data, or data || CRC_A || zeros enciphered as the legacy card does
// (recovered by enciphering on the way in, CBC encryption from a zero IV on the way out).
#include <algorithm>

#include "desfire/commands.h"
#include "desfire/desfire_card.h"
#include "desfire/status.h"

namespace vorlex::sim::desfire {

using namespace status;

namespace {

// The command byte followed by [begin, end): what the CMAC and the CRC32 cover. Built at its full
// size up front (GCC 12 misreads an insert behind a one-byte vector as an overflow).
template <class It>
Bytes Covered(uint8_t command, It begin, It end) {
  Bytes bytes(1 + static_cast<size_t>(end - begin));
  bytes[0] = command;
  std::copy(begin, end, bytes.begin() + 1);
  return bytes;
}

bool IsData(const File& f) { return f.type == FileType::kStdData || f.type == FileType::kBackupData; }
bool IsRecord(const File& f) {
  return f.type == FileType::kLinearRecord || f.type == FileType::kCyclicRecord;
}
bool IsValue(const File& f) { return f.type == FileType::kValue; }

size_t RoundUp(size_t n, size_t block) { return (n + block - 1) / block * block; }

void PutCrc32(Bytes& out, uint32_t crc) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(crc >> (8 * i)));
}

bool AllZero(Bytes::const_iterator from, Bytes::const_iterator to) {
  return std::all_of(from, to, [](uint8_t b) { return b == 0; });
}

bool IsError(uint8_t status) { return status != kOk && status != kAdditionalFrame; }

}  // namespace

Bytes DesfireCard::Process(const Bytes& inf) {
  if (inf.empty()) return Finish(Status(kLengthError));
  const uint8_t command = inf[0];
  const Params p(inf.begin() + 1, inf.end());
  if (command == kContinue) return Finish(Continue(p));
  // Another command while the card still had frames to send or to receive ends that exchange.
  if (!more_out_.empty() || more_in_ || auth_key_ || ev2_handshake_) {
    more_out_.clear();
    more_in_.reset();
    if (auth_key_ || ev2_handshake_) Deauthenticate();
    return Finish(Status(kCommandAborted));
  }
  if (command == kAuthenticate || command == kAuthenticateIso || command == kAuthenticateAes) {
    if (command != kAuthenticate && !ev1_) return Finish(Status(kIllegalCommand));
    if (ev3_ && !ev1_authentication_) {
      Deauthenticate();
      return Finish(Status(kPermissionDenied));
    }
    return Finish(Authenticate(command, p));
  }
  if (command == kAuthenticateEv2First || command == kAuthenticateEv2NonFirst) {
    if (!ev3_) return Finish(Status(kIllegalCommand));
    return Finish(AuthenticateEv2(command, p));
  }
  if (command == kWriteData || command == kWriteRecord) return Finish(StartWrite(command, p));
  return Finish(Secure(command, p));
}

std::optional<Bytes> DesfireCard::RefuseBlock(size_t size) {
  static constexpr size_t kSizes[] = {16, 24, 32, 40, 48, 64, 96, 128, 256};
  if (!ev1_ || size <= kSizes[std::min<size_t>(ats_[1] & 0x0F, 8)]) return std::nullopt;
  more_out_.clear();
  more_in_.reset();
  if (auth_key_) Deauthenticate();
  return Finish(Status(kLengthError));
}

Bytes DesfireCard::Continue(const Params& p) {
  if (ev2_handshake_) return Ev2Proof(p);
  if (auth_key_) return AuthenticateProof(p);
  if (more_in_) {
    more_in_->params.insert(more_in_->params.end(), p.begin(), p.end());
    if (more_in_->params.size() > more_in_->length) {
      more_in_.reset();
      return Status(kLengthError);
    }
    if (more_in_->params.size() < more_in_->length) return Status(kAdditionalFrame);
    const PendingCommand whole = std::move(*more_in_);
    more_in_.reset();
    return Secure(whole.command, whole.params);
  }
  if (more_out_.empty() || !p.empty()) return Status(kIllegalCommand);
  Bytes frame = std::move(more_out_.front());
  more_out_.pop_front();
  return frame;
}

Bytes DesfireCard::StartWrite(uint8_t command, const Params& p) {
  if (p.size() < 7) return Status(kLengthError);
  uint8_t s = 0;
  if (WritableFile(command, p, &s) == nullptr) return Status(s);
  const Modes m = ModesFor(command, p);
  const size_t whole = 7 + WireLength(m.command, m.data);
  if (p.size() > whole) return Status(kLengthError);
  // The rest of the data may follow in further frames.
  if (p.size() < whole) {
    more_in_ = PendingCommand{command, p, whole};
    return Status(kAdditionalFrame);
  }
  return Secure(command, p);
}

DesfireCard::Modes DesfireCard::ModesFor(uint8_t command, const Params& p) {
  Modes m;
  switch (command) {
    case kChangeKey:
    case kChangeKeySettings:
    case kSetConfiguration:
      m.own_cryptogram = true;
      break;
    case kChangeFileSettings: {
      uint8_t s = 0;
      const File* f = p.empty() ? nullptr : FindFile(p, &s);
      m.own_cryptogram = f != nullptr && (f->access & 0x0F) != 0x0E;  // free to change: in the clear
      break;
    }
    case kGetCardUid:
      m.answer = Comm::kEnciphered;
      break;
    case kReadData:
      m.answer = FileComm(p, IsData, kReadRight | kReadWriteRight);
      break;
    case kReadRecords:
      m.answer = FileComm(p, IsRecord, kReadRight | kReadWriteRight);
      break;
    case kGetValue:
      m.answer = FileComm(p, IsValue, kReadRight | kWriteRight | kReadWriteRight);
      break;
    case kWriteData:
    case kWriteRecord:
      m.command = FileComm(p, command == kWriteRecord ? IsRecord : IsData, kWriteRight | kReadWriteRight);
      m.header = 7;
      m.data = p.size() >= 7 ? U24(p.data() + 4) : 0;
      break;
    case kCredit:
    case kDebit:
    case kLimitedCredit:
      // The rights ChangeValue asks for; a refused command goes on in the clear to be refused there.
      m.command = FileComm(p, IsValue,
                           command == kCredit  ? kReadWriteRight
                           : command == kDebit ? kReadRight | kWriteRight | kReadWriteRight
                                               : kWriteRight | kReadWriteRight);
      m.header = 1;
      m.data = 4;
      break;
    default:
      break;
  }
  return m;
}

Comm DesfireCard::FileComm(const Params& p, bool (*kind)(const File&), uint8_t rights) {
  uint8_t s = 0;
  const File* f = p.empty() ? nullptr : FileFor(p, kind, rights, &s);
  if (f == nullptr || !authenticated_) return Comm::kPlain;
  // Free access needs no session, and its data travel in the clear.
  const uint16_t a = f->access;
  if (((rights & kReadRight) && (a >> 12 & 0xF) == 0xE) ||
      ((rights & kWriteRight) && (a >> 8 & 0xF) == 0xE) ||
      ((rights & kReadWriteRight) && (a >> 4 & 0xF) == 0xE))
    return Comm::kPlain;
  return f->comm == 1 ? Comm::kMaced : f->comm == 3 ? Comm::kEnciphered : Comm::kPlain;
}

size_t DesfireCard::WireLength(Comm comm, size_t n) const {
  // EV2: a MAC of 8 bytes after the data, which full mode enciphers with padding to whole blocks;
  // inside the command its data are plain already.
  if (ev2_) {
    if (ev2_unwrapped_ || comm == Comm::kPlain) return n;
    return (comm == Comm::kEnciphered ? RoundUp(n + 1, 16) : n) + 8;
  }
  switch (comm) {
    case Comm::kMaced:
      return n + (ev1_session() ? 8 : 4);
    case Comm::kEnciphered:
      return ev1_session() ? RoundUp(n + 4, BlockSize(session_cipher_)) : RoundUp(n + 2, 8);
    default:
      return n;
  }
}

Bytes DesfireCard::Secure(uint8_t command, const Params& p) {
  if (ev2_) return SecureEv2(command, p);
  const bool ev1 = ev1_session();
  const unsigned serial = session_serial_;
  const Modes m = ModesFor(command, p);
  Params plain = p;
  if (m.command != Comm::kPlain) {
    if (const uint8_t s = Unwrap(command, p, m, &plain)) return Status(s);
  } else if (ev1 && !m.own_cryptogram) {
    Chain(Covered(command, p.begin(), p.end()));
  }
  Bytes answer = Run(command, plain);
  // An answer after the session ended in the command (a new key, another application) is plain.
  if (answer[0] != kOk || serial != session_serial_ || !authenticated_) return answer;
  if (ev1)
    WrapEv1(answer, m.answer);
  else
    WrapLegacy(answer, m.answer);
  return answer;
}

uint8_t DesfireCard::Unwrap(uint8_t command, const Params& p, const Modes& m, Params* plain) {
  if (p.size() != m.header + WireLength(m.command, m.data)) return kLengthError;
  const auto data = p.begin() + static_cast<std::ptrdiff_t>(m.header);
  const auto end_of_data = data + static_cast<std::ptrdiff_t>(m.data);
  plain->assign(p.begin(), end_of_data);
  if (m.command == Comm::kEnciphered) {
    const std::optional<Bytes> d = Decipher(command, p, m.header, m.data);
    if (!d) return kIntegrityError;
    std::copy(d->begin(), d->end(), plain->begin() + static_cast<std::ptrdiff_t>(m.header));
    return kOk;
  }
  Bytes mac;
  if (ev1_session()) {
    mac = Chain(Covered(command, p.begin(), end_of_data));
    mac.resize(8);
  } else {
    Key key = LegacyKey();
    mac = LegacyMac(key, Bytes(data, end_of_data));
    Wipe(key.data(), key.size());
  }
  return std::equal(mac.begin(), mac.end(), end_of_data) ? kOk : kIntegrityError;
}

std::optional<Bytes> DesfireCard::Decipher(uint8_t command, const Params& p, size_t header, size_t n) {
  return Decipher(command, p, header, [n](const Bytes&) { return n; });
}

std::optional<Bytes> DesfireCard::Decipher(uint8_t command, const Params& p, size_t header,
                                           const std::function<size_t(const Bytes&)>& length) {
  if (!authenticated_ || p.size() < header) return std::nullopt;
  if (ev2_) {
    // Deciphered and checked before the command ran: the plain part is all there is.
    const Bytes plain(p.begin() + static_cast<std::ptrdiff_t>(header), p.end());
    if (plain.empty() || length(plain) != plain.size()) return std::nullopt;
    return plain;
  }
  const Bytes cipher(p.begin() + static_cast<std::ptrdiff_t>(header), p.end());
  const bool ev1 = ev1_session();
  Bytes plain;
  if (ev1) {
    if (cipher.empty() || cipher.size() % BlockSize(session_cipher_)) return std::nullopt;
    plain = CbcDecrypt(session_cipher_, session_key_.data(), iv_, cipher);
  } else {
    if (cipher.empty() || cipher.size() % 8) return std::nullopt;
    Key key = LegacyKey();
    plain = Recover(key, cipher.data(), cipher.size());
    Wipe(key.data(), key.size());
  }
  const size_t n = length(plain), crc_size = ev1 ? 4 : 2;
  bool ok = n + crc_size <= plain.size();
  if (ok) {
    const auto crc_at = plain.begin() + static_cast<std::ptrdiff_t>(n);
    if (ev1) {
      Bytes covered = Covered(command, p.begin(), p.begin() + static_cast<std::ptrdiff_t>(header));
      covered.insert(covered.end(), plain.begin(), crc_at);
      Bytes crc;
      PutCrc32(crc, Crc32(covered.data(), covered.size()));
      Wipe(covered.data(), covered.size());
      ok = std::equal(crc.begin(), crc.end(), crc_at);
    } else {
      const uint16_t crc = CrcA(plain.data(), n);
      ok = crc_at[0] == (crc & 0xFF) && crc_at[1] == (crc >> 8);
    }
    ok = ok && AllZero(crc_at + static_cast<std::ptrdiff_t>(crc_size), plain.end());
  }
  if (!ok) {
    Wipe(plain.data(), plain.size());
    return std::nullopt;
  }
  plain.resize(n);
  return plain;
}

bool DesfireCard::TakeTamper(Tamper what) {
  if (tamper_ != what) return false;
  tamper_ = Tamper::kNone;
  return true;
}

Key DesfireCard::LegacyKey() const {
  Key key{};
  std::copy(session_key_.begin(),
            session_key_.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(16, session_key_.size())),
            key.begin());
  return key;
}

Bytes DesfireCard::Chain(const Bytes& message) {
  iv_ = Cmac(session_cipher_, session_key_.data(), iv_, message);
  return iv_;
}

void DesfireCard::WrapEv1(Bytes& answer, Comm comm) {
  Bytes covered(answer.begin() + 1, answer.end());
  covered.push_back(answer[0]);
  if (comm == Comm::kEnciphered) {
    Bytes plain(answer.begin() + 1, answer.end());
    PutCrc32(plain, Crc32(covered.data(), covered.size()));
    if (TakeTamper(Tamper::kCrc)) plain.back() ^= 0x01;
    plain.resize(RoundUp(plain.size(), BlockSize(session_cipher_)), 0);
    Bytes cipher = CbcEncrypt(session_cipher_, session_key_.data(), iv_, plain);
    Wipe(plain.data(), plain.size());
    if (TakeTamper(Tamper::kCiphertext)) cipher[0] ^= 0x01;
    answer.resize(1);
    answer.insert(answer.end(), cipher.begin(), cipher.end());
    return;
  }
  Bytes mac = Chain(covered);
  mac.resize(8);
  if (TakeTamper(Tamper::kMac)) mac.back() ^= 0x01;
  answer.insert(answer.end(), mac.begin(), mac.end());
}

void DesfireCard::WrapLegacy(Bytes& answer, Comm comm) {
  if (comm == Comm::kPlain) return;
  Key key = LegacyKey();
  Bytes data(answer.begin() + 1, answer.end());
  answer.resize(1);
  if (comm == Comm::kMaced) {
    Bytes mac = LegacyMac(key, data);
    if (TakeTamper(Tamper::kMac)) mac.back() ^= 0x01;
    answer.insert(answer.end(), data.begin(), data.end());
    answer.insert(answer.end(), mac.begin(), mac.end());
  } else {
    const uint16_t crc = CrcA(data.data(), data.size());
    data.push_back(static_cast<uint8_t>(crc & 0xFF));
    data.push_back(static_cast<uint8_t>(crc >> 8));
    if (TakeTamper(Tamper::kCrc)) data.back() ^= 0x01;
    data.resize(RoundUp(data.size(), 8), 0);
    uint8_t iv[8] = {};
    Bytes cipher = CbcEncrypt(Cipher::kTdes2, key.data(), iv, data);
    if (TakeTamper(Tamper::kCiphertext)) cipher[0] ^= 0x01;
    answer.insert(answer.end(), cipher.begin(), cipher.end());
  }
  Wipe(data.data(), data.size());
  Wipe(key.data(), key.size());
}

Bytes DesfireCard::Finish(Bytes answer) {
  const std::vector<size_t> cuts = std::move(answer_cuts_);
  answer_cuts_.clear();
  const uint8_t status = answer[0];
  if (IsError(status)) {
    // A real EV1 or EV2 card drops its authentication on any error; the legacy session keeps it.
    if (ev1_session() || ev2_) Deauthenticate();
    return answer;
  }
  // Control byte, CID, status and CRC_A around the data in a frame the reader takes; or where
  // the command cuts its answer.
  const size_t room = frame_size() - 5, size = answer.size() - 1;
  std::vector<size_t> starts{0};
  if (!cuts.empty()) {
    for (size_t c : cuts)
      if (c < size) starts.push_back(c);
  } else {
    for (size_t at = room; at < size; at += room) starts.push_back(at);
  }
  if (starts.size() == 1) return answer;
  more_out_.clear();
  Bytes first;
  for (size_t i = 0; i < starts.size(); ++i) {
    const size_t from = 1 + starts[i], to = i + 1 < starts.size() ? 1 + starts[i + 1] : answer.size();
    const bool last = i + 1 == starts.size();
    Bytes frame{last ? status : kAdditionalFrame};
    frame.insert(frame.end(), answer.begin() + static_cast<std::ptrdiff_t>(from),
                 answer.begin() + static_cast<std::ptrdiff_t>(to));
    if (i == 0)
      first = std::move(frame);
    else
      more_out_.push_back(std::move(frame));
  }
  return first;
}

}  // namespace vorlex::sim::desfire
