// The DESFire card's authentications. 0x0A (legacy, DES and two-key Triple DES keys): the card
// sends E(RndB) and E(RndA rotated), recovering the host's token by enciphering. 0x1A (two- and
// three-key Triple DES) and 0xAA (AES): real CBC both ways, each side's first IV the last cipher
// block the other sent, and an EV1 session with its CMAC chain from a zero IV.
#include <algorithm>

#include "desfire/commands.h"
#include "desfire/desfire_card.h"
#include "desfire/status.h"

namespace vorlex::sim::desfire {

using namespace status;

namespace {

Bytes RotateLeft(const Bytes& b) {
  Bytes r(b.begin() + 1, b.end());
  r.push_back(b[0]);
  return r;
}

// The EV1 session key from RndA and RndB (A0-3 B0-3, then per key type the parts below).
Bytes SessionKey(KeyType type, const CardKey& key, const Bytes& a, const Bytes& b) {
  auto take = [](Bytes& out, const Bytes& from, size_t at) { out.insert(out.end(), from.begin() + at, from.begin() + at + 4); };
  Bytes k;
  take(k, a, 0);
  take(k, b, 0);
  switch (type) {
    case KeyType::k2K3Des:
      // A key of equal halves is single DES, and so is its session.
      if (std::equal(key.bytes.begin(), key.bytes.begin() + 8, key.bytes.begin() + 8)) {
        take(k, a, 0);
        take(k, b, 0);
      } else {
        take(k, a, 4);
        take(k, b, 4);
      }
      break;
    case KeyType::k3K3Des:
      take(k, a, 6);
      take(k, b, 6);
      take(k, a, 12);
      take(k, b, 12);
      break;
    case KeyType::kAes:
      take(k, a, 12);
      take(k, b, 12);
      break;
  }
  return k;
}

}  // namespace

Bytes DesfireCard::Authenticate(uint8_t command, const Params& p) {
  Deauthenticate();
  if (p.size() != 1) return Status(kLengthError);
  if (p[0] >= current().keys.size()) return Status(kNoSuchKey);
  const KeyType type = current().key_type;
  const bool fits = command == kAuthenticate      ? type == KeyType::k2K3Des
                    : command == kAuthenticateIso ? type != KeyType::kAes
                                                  : type == KeyType::kAes;
  if (!fits) return Status(kAuthenticationError);
  rnd_b_.assign(command == kAuthenticate || type == KeyType::k2K3Des ? 8 : 16, 0);
  RandomBytes(rnd_b_.data(), rnd_b_.size());
  auth_key_ = p[0];
  auth_command_ = command;
  const CardKey& key = current().keys[p[0]];
  Bytes answer{kAdditionalFrame};
  if (command == kAuthenticate) {
    Key legacy{};
    std::copy(key.bytes.begin(), key.bytes.begin() + 16, legacy.begin());
    const Block challenge = Encipher(legacy, rnd_b_.data());
    Wipe(legacy.data(), legacy.size());
    answer.insert(answer.end(), challenge.begin(), challenge.end());
  } else {
    auth_iv_.assign(BlockSize(CipherOf(type)), 0);
    const Bytes challenge = CbcEncrypt(CipherOf(type), key.bytes.data(), auth_iv_, rnd_b_);
    answer.insert(answer.end(), challenge.begin(), challenge.end());
  }
  return answer;
}

Bytes DesfireCard::AuthenticateProof(const Params& p) {
  if (auth_command_ != kAuthenticate) return Ev1Proof(p);
  const uint8_t key_no = *auth_key_;
  auth_key_.reset();
  if (p.size() != 16) {
    Deauthenticate();
    return Status(kLengthError);
  }
  Key key{};
  std::copy(current().keys[key_no].bytes.begin(), current().keys[key_no].bytes.begin() + 16, key.begin());
  Bytes plain = Recover(key, p.data(), 16);
  const Bytes rnd_a(plain.begin(), plain.begin() + 8), rnd_b_rotated(plain.begin() + 8, plain.end());
  Wipe(plain.data(), plain.size());
  if (rnd_b_rotated != RotateLeft(rnd_b_)) {
    Deauthenticate();
    return Status(kAuthenticationError);
  }
  const bool single = std::equal(key.begin(), key.begin() + 8, key.begin() + 8);
  Bytes session;
  session.insert(session.end(), rnd_a.begin(), rnd_a.begin() + 4);
  session.insert(session.end(), rnd_b_.begin(), rnd_b_.begin() + 4);
  session.insert(session.end(), rnd_a.begin() + (single ? 0 : 4), rnd_a.begin() + (single ? 4 : 8));
  session.insert(session.end(), rnd_b_.begin() + (single ? 0 : 4), rnd_b_.begin() + (single ? 4 : 8));
  const Block proof = Encipher(key, RotateLeft(rnd_a).data());
  Wipe(key.data(), key.size());
  StartSession(key_no, false, Cipher::kTdes2, std::move(session));
  Bytes answer{kOk};
  answer.insert(answer.end(), proof.begin(), proof.end());
  return answer;
}

Bytes DesfireCard::Ev1Proof(const Params& p) {
  const uint8_t key_no = *auth_key_;
  auth_key_.reset();
  const size_t n = rnd_b_.size();
  if (p.size() != 2 * n) {
    Deauthenticate();
    return Status(kLengthError);
  }
  const KeyType type = current().key_type;
  const Cipher cipher = CipherOf(type);
  const CardKey& key = current().keys[key_no];
  Bytes iv = auth_iv_;
  Bytes plain = CbcDecrypt(cipher, key.bytes.data(), iv, p);
  const Bytes rnd_a(plain.begin(), plain.begin() + static_cast<std::ptrdiff_t>(n));
  const bool match = std::equal(plain.begin() + static_cast<std::ptrdiff_t>(n), plain.end(), RotateLeft(rnd_b_).begin());
  Wipe(plain.data(), plain.size());
  if (!match) {
    Deauthenticate();
    return Status(kAuthenticationError);
  }
  // The card's proof chains on from the last block the host sent.
  const Bytes proof = CbcEncrypt(cipher, key.bytes.data(), iv, RotateLeft(rnd_a));
  StartSession(key_no, true, cipher, SessionKey(type, key, rnd_a, rnd_b_));
  Bytes answer{kOk};
  answer.insert(answer.end(), proof.begin(), proof.end());
  return answer;
}

void DesfireCard::StartSession(uint8_t key_no, bool ev1, Cipher cipher, Bytes key) {
  Wipe(rnd_b_.data(), rnd_b_.size());
  rnd_b_.clear();
  auth_iv_.clear();
  ++session_serial_;
  authenticated_ = key_no;
  ev1_session_ = ev1;
  session_cipher_ = cipher;
  session_key_ = std::move(key);
  iv_.assign(BlockSize(cipher), 0);
}

}  // namespace vorlex::sim::desfire
