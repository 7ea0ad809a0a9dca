// Changing a key of the selected application (or the card's master key). In a legacy session the
// new key goes with its CRC_A under the legacy cipher; in an EV1 session with CRC32 under the
// session cipher. The key in use is sent itself; any other key XORed with its old value, with the
// new key's own check value behind, so that the card can tell the caller knew the old one.
#include <cstring>

#include "common/wipe.h"
#include "crypto/crc32.h"
#include "desfire/crc_a.h"
#include "desfire/ev2_command.h"
#include "desfire/native.h"
#include "desfire/secure_command.h"
#include "desfire/session.h"
#include "vorlex.h"

using namespace vorlex::desfire;

namespace {

constexpr uint8_t kChangeKey = 0xC4;
// Type bits of the card master key's number: they give the key its new type.
constexpr uint8_t kCardKey3K3Des = 0x40, kCardKeyAes = 0x80;

// Key numbers whose new key Desfire_ChangeKey sends as it is; any other key number sends it XORed
// with the old.
bool PlainKeyForm(int KeyNo) { return (KeyNo & 0xFF) == 0x00 || (KeyNo & 0xFF) == 0x0E; }

size_t KeyLength(int type) { return type == kKey3K3Des ? 24 : 16; }

// The legacy cryptogram's plain block: the new key (or its difference from the old one) with its
// check values, zero-padded to 24 bytes.
void LegacyKeyBlock(bool same_key, const unsigned char* new_key, const unsigned char* old_key,
                    unsigned char plain[24]) {
  unsigned char key[18] = {};
  std::memcpy(key, new_key, 16);
  std::memset(plain, 0, 24);
  if (same_key) {
    std::memcpy(plain, key, 16);
    GetCRC_A(plain, 16);
  } else {
    for (int i = 0; i < 16; ++i) plain[i] = static_cast<unsigned char>(old_key[i] ^ key[i]);
    GetCRC_A(plain, 16);
    GetCRC_A(key, 16);
    plain[18] = key[16];
    plain[19] = key[17];
  }
  vorlex::common::Wipe(key);
}

int LegacyChangeKey(Native& native, int KeyNo, bool same_key, const unsigned char* new_key,
                    const unsigned char* old_key) {
  unsigned char plain[24];
  LegacyKeyBlock(same_key, new_key, old_key, plain);
  SessionCryptogram(native.session().legacy_key, plain, 24, plain);
  const int r = native.Run(kChangeKey, Params().Byte(KeyNo).Secret(plain, 24));
  vorlex::common::Wipe(plain);
  // The card drops the authentication whose key changed.
  CardSession& s = native.session();
  if (r == RESULT_OK && !native.failed() && (KeyNo & 0x0F) == (s.key_no & 0x0F)) s.End();
  return r;
}

// A DES key's version lives in the low (parity) bits of its first 8 bytes, most significant first;
// both halves carry it so that a single-DES key stays one.
void SetDesKeyVersion(unsigned char* key, int version) {
  for (int i = 0; i < 16; ++i)
    key[i] = static_cast<unsigned char>((key[i] & 0xFE) | ((version >> (7 - i % 8)) & 1));
}

// version: the new key's version, or -1 to send a DES key as given (an AES key then gets 0).
int Ev1ChangeKey(Native& native, int KeyNo, int KeyType, const unsigned char* NewKey, int version,
                 const unsigned char* OldKey) {
  CardSession& s = native.session();
  const size_t len = KeyLength(KeyType);
  const bool same_key = (KeyNo & 0x0F) == (s.key_no & 0x0F);
  if (!same_key && OldKey == nullptr) return RESULT_BAD_PARAM;
  uint8_t key_no = static_cast<uint8_t>(KeyNo & 0x0F);
  if (s.card_level()) key_no |= KeyType == kKeyAes ? kCardKeyAes : KeyType == kKey3K3Des ? kCardKey3K3Des : 0;
  struct Secrets {
    unsigned char key[24];
    unsigned char data[25];
    ~Secrets() { vorlex::common::Wipe(this, sizeof *this); }
  } k{};
  std::memcpy(k.key, NewKey, len);
  if (KeyType != kKeyAes && version >= 0) SetDesKeyVersion(k.key, version);
  for (size_t i = 0; i < len; ++i)
    k.data[i] = same_key ? k.key[i] : static_cast<unsigned char>(k.key[i] ^ OldKey[i]);
  size_t n = len;
  if (KeyType == kKeyAes) k.data[n++] = static_cast<unsigned char>(version >= 0 ? version : 0);
  // The other-key form carries the new key's own CRC32 behind the cryptogram's.
  uint8_t key_crc[4];
  const uint32_t crc = vorlex::crypto::DesfireCrc32(k.key, len);
  for (int i = 0; i < 4; ++i) key_crc[i] = static_cast<uint8_t>(crc >> (8 * i));
  // Changing the key in use ends the session: its answer carries no CMAC.
  const int r = SendEnciphered(native, kChangeKey, &key_no, 1, k.data, n, same_key ? nullptr : key_crc,
                               same_key ? 0 : sizeof key_crc, !same_key, true);
  vorlex::common::Wipe(key_crc);
  return r;
}

// An EV2 session changes AES keys only; the card master key's number carries the AES type bit.
int Ev2ChangeKeyOf(Native& native, int KeyNo, const unsigned char* NewKey, int version,
                   const unsigned char* OldKey) {
  const CardSession& s = native.session();
  const bool same_key = (KeyNo & 0x0F) == (s.key_no & 0x0F);
  if (!same_key && OldKey == nullptr) return RESULT_BAD_PARAM;
  uint8_t key_no = static_cast<uint8_t>(KeyNo & 0x0F);
  if (s.card_level()) key_no |= kCardKeyAes;
  return Ev2ChangeKey(native, key_no, same_key, NewKey, OldKey, static_cast<uint8_t>(version));
}

}  // namespace

int Desfire_ChangeKey(unsigned char* ComAdr, int CID, int KeyNo, unsigned char* OldKey, unsigned char* NewKey,
                      unsigned char* ErrorCode, int port) {
  if (NewKey == nullptr) return RESULT_BAD_PARAM;
  Native native(ComAdr, CID, ErrorCode, port);
  const CardSession& s = native.session();
  if (s.ev2()) return ComAdr == nullptr ? RESULT_BAD_PARAM : Ev2ChangeKeyOf(native, KeyNo, NewKey, 0, OldKey);
  if (s.ev1()) {
    // The new key takes the session's type; a 16-byte key cannot be a three-key one.
    if (s.key_type == kKey3K3Des || ComAdr == nullptr) return RESULT_BAD_PARAM;
    return Ev1ChangeKey(native, KeyNo, s.key_type, NewKey, -1, OldKey);
  }
  if (!PlainKeyForm(KeyNo) && OldKey == nullptr) return RESULT_BAD_PARAM;
  return LegacyChangeKey(native, KeyNo, PlainKeyForm(KeyNo), NewKey, OldKey);
}

int Desfire_ChangeKeyEx(unsigned char* ComAdr, int CID, int KeyNo, int KeyType, unsigned char* NewKey,
                        int KeyVersion, unsigned char* OldKey, unsigned char* ErrorCode, int port) {
  if (ComAdr == nullptr || NewKey == nullptr || KeyType < kKey2K3Des || KeyType > kKeyAes)
    return RESULT_BAD_PARAM;
  if (KeyNo < 0 || KeyNo > 0x0D || KeyVersion < 0 || KeyVersion > 0xFF) return RESULT_BAD_PARAM;
  Native native(ComAdr, CID, ErrorCode, port);
  const CardSession& s = native.session();
  if (s.ev2())
    return KeyType != kKeyAes ? RESULT_BAD_PARAM : Ev2ChangeKeyOf(native, KeyNo, NewKey, KeyVersion, OldKey);
  if (s.ev1()) return Ev1ChangeKey(native, KeyNo, KeyType, NewKey, KeyVersion, OldKey);
  // A legacy session changes two-key Triple DES keys only, in its own form.
  if (s.kind != SessionKind::kLegacy || KeyType != kKey2K3Des) return RESULT_BAD_PARAM;
  const bool same_key = (KeyNo & 0x0F) == (s.key_no & 0x0F);
  if (!same_key && OldKey == nullptr) return RESULT_BAD_PARAM;
  unsigned char key[16];
  std::memcpy(key, NewKey, 16);
  SetDesKeyVersion(key, KeyVersion);
  const int r = LegacyChangeKey(native, KeyNo, same_key, key, OldKey);
  vorlex::common::Wipe(key);
  return r;
}
