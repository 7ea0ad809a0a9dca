// Secure dynamic messages read offline: what a server does with the URL an NTAG 424 DNA wrote on a
// tap, with no reader and no connection. The PICC data are one AES block under the meta-read key
// (zero vector): a tag byte saying what is mirrored, the UID and the 24-bit read counter. The SDM
// session keys come from the file-read key by AES-CMAC over C3 3C (enciphering) or 3C C3 (MAC),
// 00 01 00 80, UID and counter; the MAC is the odd half of a CMAC over the ASCII the settings
// name, the file data CBC from E(counter || 0...). Everything that depends on a key or a MAC is
// computed and compared in fixed time, and every derived byte is wiped.
#include <cstring>

#include "common/constant_time.h"
#include "common/wipe.h"
#include "crypto/aes.h"
#include "crypto/block_modes.h"
#include "crypto/cmac.h"
#include "desfire/ev2_channel.h"
#include "vorlex.h"

using vorlex::common::Wipe;

namespace {

constexpr int kUidSize = 7, kBlock = 16, kMaxEncData = 0x10000;
constexpr unsigned int kMaxCounter = 0xFFFFFF;
// The tag byte: bit 7 the UID mirrored, bit 6 the counter, bits 3-0 the UID length.
constexpr uint8_t kUidMirrored = 0x80, kCounterMirrored = 0x40;

// The SDM session key under the file-read key for the vector that begins `first, second`.
void SdmSessionKey(const unsigned char* key, uint8_t first, uint8_t second, const unsigned char* uid,
                   int uid_len, unsigned int counter, uint8_t out[16]) {
  uint8_t sv[16] = {first, second, 0x00, 0x01, 0x00, 0x80};
  size_t n = 6;
  if (uid_len > 0) std::memcpy(sv + n, uid, kUidSize), n += kUidSize;
  for (int i = 0; i < 3; ++i) sv[n++] = static_cast<uint8_t>(counter >> (8 * i));
  // Vectors shorter than a block (no UID) are zero-padded to one.
  const vorlex::crypto::Aes128 aes(key);
  const vorlex::crypto::Cmac cmac(aes);
  cmac.Compute(sv, uid_len > 0 ? sizeof sv : kBlock, out);
  Wipe(sv);
}

bool BadUid(const unsigned char* Uid, int UidLen) {
  return (UidLen != kUidSize && UidLen != 0) || (UidLen > 0 && Uid == nullptr);
}

// 0xFF when a == b, else 0, with no branch.
uint8_t MaskEqual(uint8_t a, uint8_t b) {
  const unsigned x = static_cast<unsigned>(a ^ b);
  return static_cast<uint8_t>(((x - 1) >> 8) & 0xFF);
}

}  // namespace

int Ntag424_DecryptPiccData(const unsigned char* MetaReadKey, const unsigned char* PiccData, int PiccDataLen,
                            unsigned char* Uid, int* UidLen, unsigned int* ReadCounter) {
  if (MetaReadKey == nullptr || PiccData == nullptr || PiccDataLen != kBlock || Uid == nullptr ||
      UidLen == nullptr || ReadCounter == nullptr)
    return RESULT_BAD_PARAM;
  uint8_t plain[kBlock];
  {
    const vorlex::crypto::Aes128 aes(MetaReadKey);
    aes.DecryptBlock(PiccData, plain);
  }
  // Which layout the tag byte names, found without branching on it: UID and counter, the UID
  // alone, or the counter alone (its length nibble then 0 or 7); bits 5-4 are never set.
  const uint8_t tag = plain[0];
  const uint8_t uid_on = static_cast<uint8_t>(0 - ((tag & kUidMirrored) >> 7));
  const uint8_t ctr_on = static_cast<uint8_t>(0 - ((tag & kCounterMirrored) >> 6));
  const uint8_t len = static_cast<uint8_t>(tag & 0x0F);
  const uint8_t len_ok = static_cast<uint8_t>((uid_on & MaskEqual(len, kUidSize)) |
                                              (~uid_on & (MaskEqual(len, kUidSize) | MaskEqual(len, 0))));
  const uint8_t valid = static_cast<uint8_t>(MaskEqual(tag & 0x30, 0) & (uid_on | ctr_on) & len_ok);
  // The counter follows the UID when there is one, least significant byte first.
  unsigned int counter = 0;
  for (int i = 0; i < 3; ++i) {
    const uint8_t b = static_cast<uint8_t>((plain[1 + i] & ~uid_on) | (plain[1 + kUidSize + i] & uid_on));
    counter |= static_cast<unsigned int>(b) << (8 * i);
  }
  const bool ok = valid == 0xFF;
  if (ok) {
    if (uid_on != 0) std::memcpy(Uid, plain + 1, kUidSize);
    *UidLen = uid_on != 0 ? kUidSize : 0;
    *ReadCounter = ctr_on != 0 ? counter : 0xFFFFFFFFu;
  }
  Wipe(plain);
  counter = 0;
  return ok ? RESULT_OK : RESULT_INTEGRITY_ERROR;
}

int Ntag424_CheckSdmMac(const unsigned char* FileReadKey, const unsigned char* Uid, int UidLen,
                        unsigned int ReadCounter, const unsigned char* MacInput, int MacInputLen,
                        const unsigned char* Mac) {
  if (FileReadKey == nullptr || BadUid(Uid, UidLen) || ReadCounter > kMaxCounter || MacInputLen < 0 ||
      (MacInput == nullptr && MacInputLen > 0) || Mac == nullptr)
    return RESULT_BAD_PARAM;
  uint8_t key[16], full[16], mac[8];
  SdmSessionKey(FileReadKey, 0x3C, 0xC3, Uid, UidLen, ReadCounter, key);
  {
    const vorlex::crypto::Aes128 aes(key);
    const vorlex::crypto::Cmac cmac(aes);
    cmac.Compute(MacInput, static_cast<size_t>(MacInputLen), full);
  }
  vorlex::desfire::TruncateMac(full, mac);
  const bool same = vorlex::common::ConstantTimeEqual(mac, Mac, sizeof mac);
  Wipe(key);
  Wipe(full);
  Wipe(mac);
  return same ? RESULT_OK : RESULT_INTEGRITY_ERROR;
}

int Ntag424_DecryptFileData(const unsigned char* FileReadKey, const unsigned char* Uid, int UidLen,
                            unsigned int ReadCounter, const unsigned char* EncData, int EncLen,
                            unsigned char* Data) {
  if (FileReadKey == nullptr || BadUid(Uid, UidLen) || ReadCounter > kMaxCounter || EncData == nullptr ||
      Data == nullptr || EncLen <= 0 || EncLen % kBlock != 0 || EncLen > kMaxEncData)
    return RESULT_BAD_PARAM;
  uint8_t key[16], iv[16] = {};
  SdmSessionKey(FileReadKey, 0xC3, 0x3C, Uid, UidLen, ReadCounter, key);
  {
    const vorlex::crypto::Aes128 aes(key);
    for (int i = 0; i < 3; ++i) iv[i] = static_cast<uint8_t>(ReadCounter >> (8 * i));
    aes.EncryptBlock(iv, iv);
    if (Data != EncData) std::memmove(Data, EncData, static_cast<size_t>(EncLen));
    vorlex::crypto::CbcDecrypt(aes, iv, Data, Data, static_cast<size_t>(EncLen));
  }
  Wipe(key);
  Wipe(iv);
  return RESULT_OK;
}
