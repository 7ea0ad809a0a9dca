// The EV3 card's EV2 authentication and secure messaging. In an EV2 session a command travels in
// one of three modes: plain (a plain file's data, SelectApplication), MAC (its MAC after the
// parameters, and after the answer's data: every other command) or full (the data after the
// header enciphered, then the MAC: the key and settings changes, and MACed or enciphered files'
// data; GetCardUID's and enciphered reads' answers). An error answer carries no MAC and ends the
// session; so does a wrong MAC, padding or length, and a counter that cannot go on.
#include <algorithm>

#include "desfire/commands.h"
#include "desfire/desfire_card.h"
#include "desfire/status.h"

namespace vorlex::sim::desfire {

using namespace status;

namespace {

enum class Mode : uint8_t { kPlain, kMac, kFull };

Mode ModeOf(Comm comm) {
  return comm == Comm::kMaced ? Mode::kMac : comm == Comm::kEnciphered ? Mode::kFull : Mode::kPlain;
}

bool IsError(uint8_t status) { return status != kOk && status != kAdditionalFrame; }

}  // namespace

Bytes DesfireCard::AuthenticateEv2(uint8_t command, const Params& p) {
  const bool first = command == kAuthenticateEv2First;
  if (first ? p.size() < 2 || p[1] > 6 || p.size() != 2u + p[1] : p.size() != 1) {
    Deauthenticate();
    return Status(kLengthError);
  }
  if (!first && !ev2_) return Status(kAuthenticationError);
  if (first) Deauthenticate();
  if (p[0] >= current().keys.size()) {
    Deauthenticate();
    return Status(kNoSuchKey);
  }
  if (current().key_type != KeyType::kAes) {
    Deauthenticate();
    return Status(kAuthenticationError);  // EV2 authentication takes AES keys only
  }
  Key key{};
  std::copy(current().keys[p[0]].bytes.begin(), current().keys[p[0]].bytes.begin() + 16, key.begin());
  ev2_handshake_.emplace();
  Bytes answer = ev2_handshake_->Challenge(p[0], key, first, random_);
  Wipe(key.data(), key.size());
  answer.insert(answer.begin(), kAdditionalFrame);
  return answer;
}

Bytes DesfireCard::Ev2Proof(const Params& p) {
  const uint8_t key_no = ev2_handshake_->key_no();
  Key key{};
  std::copy(current().keys[key_no].bytes.begin(), current().keys[key_no].bytes.begin() + 16, key.begin());
  std::optional<Bytes> proof = ev2_handshake_->Answer(key, p, random_, ev2_);
  Wipe(key.data(), key.size());
  ev2_handshake_.reset();
  if (!proof) {
    Deauthenticate();
    return Status(p.size() == 32 ? kAuthenticationError : kLengthError);
  }
  ++session_serial_;
  authenticated_ = key_no;
  ev1_session_ = false;
  session_key_.assign(ev2_->enc_key().begin(), ev2_->enc_key().end());
  return Answer(std::move(*proof));
}

Bytes DesfireCard::SecureEv2(uint8_t command, const Params& p) {
  if (ev2_->exhausted()) {
    Deauthenticate();  // the counter cannot go on: the session is over
    return Status(kIntegrityError);
  }
  const unsigned serial = session_serial_;
  const Modes m = ModesFor(command, p);
  Mode in = Mode::kMac, out = Mode::kMac;
  size_t header = 0;
  switch (command) {
    case kSelectApplication:
      in = out = Mode::kPlain;
      break;
    case kReadData:
    case kReadRecords:
    case kGetValue:
      out = ModeOf(m.answer);
      in = out == Mode::kPlain ? Mode::kPlain : Mode::kMac;
      break;
    case kWriteData:
    case kWriteRecord:
    case kCredit:
    case kDebit:
    case kLimitedCredit:
      in = ModeOf(m.command);
      out = in == Mode::kPlain ? Mode::kPlain : Mode::kMac;
      header = m.header;
      break;
    case kGetCardUid:
      out = Mode::kFull;
      break;
    default:
      if (m.own_cryptogram) {
        in = Mode::kFull;
        header = command == kChangeKeySettings ? 0 : 1;
      }
      break;
  }
  Params plain = p;
  if (in != Mode::kPlain) {
    if (p.size() < header + 8) return Status(kLengthError);
    const Bytes body(p.begin(), p.end() - 8), mac(p.end() - 8, p.end());
    if (ev2_->Mac(command, body) != mac) return Status(kIntegrityError);
    plain = body;
    if (in == Mode::kFull && body.size() > header) {
      const std::optional<Bytes> data =
          ev2_->DecipherCommand(Bytes(body.begin() + static_cast<std::ptrdiff_t>(header), body.end()));
      if (!data) return Status(kIntegrityError);
      plain.resize(header);
      plain.insert(plain.end(), data->begin(), data->end());
    }
  }
  ev2_unwrapped_ = true;
  Bytes answer = Run(command, plain);
  ev2_unwrapped_ = false;
  Wipe(plain.data(), plain.size());
  // An error ends the session in Finish; a command that ended it answers in the clear.
  if (IsError(answer[0]) || serial != session_serial_ || !ev2_) return answer;
  ev2_->Advance();
  Bytes data(answer.begin() + 1, answer.end());
  if (out == Mode::kFull && !data.empty()) {
    Bytes cipher = ev2_->EncipherAnswer(data);
    Wipe(data.data(), data.size());
    data = std::move(cipher);
    if (TakeTamper(Tamper::kCiphertext)) data[0] ^= 0x01;
  }
  if (out != Mode::kPlain) {
    Bytes mac = ev2_->Mac(answer[0], data);
    if (TakeTamper(Tamper::kMac)) mac.back() ^= 0x01;
    data.insert(data.end(), mac.begin(), mac.end());
  }
  data.insert(data.begin(), answer[0]);
  return data;
}

// The key authenticated with: new key || version; another: (new XOR old) || version || CRC32 of
// the new key. At the PICC level the key number byte carries the new key's type.
Bytes DesfireCard::ChangeKeyEv2(const Params& p) {
  if (p.empty()) return Status(kLengthError);
  Application& app = current();
  const uint8_t key_no = p[0] & 0x0F;
  if (at_picc() ? (p[0] & 0x30) || (p[0] & 0xC0) != 0x80 : (p[0] & 0xF0)) return Status(kParameterError);
  if (const uint8_t s = MayChangeKey(app, key_no)) return Status(s);
  const bool same = AuthenticatedWith(key_no);
  if (p.size() != 1 + 17 + (same ? 0 : 4)) return Status(kLengthError);
  CardKey new_key;
  for (size_t i = 0; i < 16; ++i)
    new_key.bytes[i] = static_cast<uint8_t>(p[1 + i] ^ (same ? 0 : app.keys[key_no].bytes[i]));
  new_key.aes_version = p[17];
  if (!same) {
    const uint32_t crc = Crc32(new_key.bytes.data(), 16);
    for (size_t i = 0; i < 4; ++i)
      if (p[18 + i] != static_cast<uint8_t>(crc >> (8 * i))) {
        Wipe(new_key.bytes.data(), new_key.bytes.size());
        return Status(kIntegrityError);
      }
  }
  app.keys[key_no] = new_key;
  if (at_picc()) app.key_type = KeyType::kAes;
  Wipe(new_key.bytes.data(), new_key.bytes.size());
  if (same) Deauthenticate();
  return Status(kOk);
}

}  // namespace vorlex::sim::desfire
