// The card and application commands that came with EV1: the real UID, free memory, the card's
// configuration, ISO file identifiers and DF names, and applications with key types, ISO FIDs and
// DF names.
#include <cstring>

#include "desfire/native.h"
#include "desfire/secure_command.h"
#include "desfire/secure_messaging.h"
#include "desfire/wipe.h"
#include "vorlex.h"

using namespace vorlex::desfire;

namespace {

enum Command : uint8_t {
  kGetCardUid = 0x51,
  kSetConfiguration = 0x5C,
  kGetIsoFileIds = 0x61,
  kGetDfNames = 0x6D,
  kGetFreeMemory = 0x6E,
  kCreateApplication = 0xCA,
};

constexpr size_t kUidSize = 7, kFreeMemorySize = 3, kMaxDfName = 16, kMaxConfiguration = 64;
constexpr uint8_t kDefaultKeyOption = 0x01;
// The key-count byte of CreateApplication: ISO file identifiers given, and the keys' type.
constexpr uint8_t kWithIsoFileIds = 0x20, kAppKeys3K3Des = 0x40, kAppKeysAes = 0x80;

}  // namespace

int Desfire_GetCardUID(unsigned char* ComAdr, int CID, unsigned char* UID, unsigned char* ErrorCode,
                       int port) {
  if (ComAdr == nullptr || UID == nullptr) return RESULT_BAD_PARAM;
  Native native(ComAdr, CID, ErrorCode, port);
  // The card sends its real UID only enciphered, under an EV1 session.
  if (!native.session().ev1()) return RESULT_BAD_PARAM;
  size_t n = 0;
  return SecureRead(native, kGetCardUid, nullptr, 0, kCommEnciphered, kUidSize, UID, kUidSize, &n);
}

int Desfire_GetFreeMemory(unsigned char* ComAdr, int CID, unsigned int* Bytes, unsigned char* ErrorCode,
                          int port) {
  if (ComAdr == nullptr || Bytes == nullptr) return RESULT_BAD_PARAM;
  Native native(ComAdr, CID, ErrorCode, port);
  uint8_t size[kFreeMemorySize] = {};
  size_t n = 0;
  const int r = SecureRead(native, kGetFreeMemory, nullptr, 0, kCommPlain, -1, size, sizeof size, &n);
  if (r != RESULT_OK || native.failed()) return r;
  if (n != kFreeMemorySize) return native.Refuse(RESULT_BAD_RESPONSE);
  *Bytes = static_cast<unsigned int>(size[0]) | static_cast<unsigned int>(size[1]) << 8 |
           static_cast<unsigned int>(size[2]) << 16;
  return r;
}

int Desfire_SetConfiguration(unsigned char* ComAdr, int CID, int Option, unsigned char* Data, int DataLen,
                             unsigned char* ErrorCode, int port) {
  if (ComAdr == nullptr || DataLen < 0 || static_cast<size_t>(DataLen) > kMaxConfiguration ||
      (Data == nullptr && DataLen > 0))
    return RESULT_BAD_PARAM;
  Native native(ComAdr, CID, ErrorCode, port);
  const CardSession& s = native.session();
  const uint8_t option = static_cast<uint8_t>(Option & 0xFF);
  const size_t n = static_cast<size_t>(DataLen);
  // The default key's option carries a key for every application made from then on.
  const bool key = option == kDefaultKeyOption;
  if (s.ev1()) return SendEnciphered(native, kSetConfiguration, &option, 1, Data, n, nullptr, 0, true, key);
  if (s.kind != SessionKind::kLegacy) return RESULT_BAD_PARAM;
  // Option, then data || CRC_A under the legacy cipher.
  uint8_t body[1 + kMaxConfiguration + 16];
  body[0] = option;
  const size_t c = LegacyEncipher(s.legacy_key, Data, n, body + 1);
  SecretBytes answer(kBlockSize);
  const int r = native.Transact(kSetConfiguration, body, 1 + c, answer, nullptr, key ? 1 : Native::kNoSecret);
  Wipe(body, sizeof body);
  return r;
}

int Desfire_GetISOFileIDs(unsigned char* ComAdr, int CID, unsigned char* IDs, unsigned int IDsSize,
                          unsigned int* IDsLen, unsigned char* ErrorCode, int port) {
  if (ComAdr == nullptr || IDsLen == nullptr || (IDs == nullptr && IDsSize > 0)) return RESULT_BAD_PARAM;
  Native native(ComAdr, CID, ErrorCode, port);
  size_t n = 0;
  const int r = SecureRead(native, kGetIsoFileIds, nullptr, 0, kCommPlain, -1, IDs, IDsSize, &n);
  if (r == RESULT_OK && !native.failed()) *IDsLen = static_cast<unsigned int>(n);
  return r;
}

int Desfire_GetDFNames(unsigned char* ComAdr, int CID, unsigned char* Names, unsigned int NamesSize,
                       unsigned int* NamesLen, unsigned char* ErrorCode, int port) {
  if (ComAdr == nullptr || NamesLen == nullptr || (Names == nullptr && NamesSize > 0))
    return RESULT_BAD_PARAM;
  Native native(ComAdr, CID, ErrorCode, port);
  size_t n = 0;
  const int r = ReadFramedRecords(native, kGetDfNames, Names, NamesSize, &n);
  if (r == RESULT_OK && !native.failed()) *NamesLen = static_cast<unsigned int>(n);
  return r;
}

int Desfire_CreateApplicationEx(unsigned char* ComAdr, int CID, unsigned char* AID, int KeySettings,
                                int KeyCount, int KeyType, int IsoFileId, unsigned char* DFName,
                                int DFNameLen, unsigned char* ErrorCode, int port) {
  if (ComAdr == nullptr || AID == nullptr || KeyCount < 0 || KeyCount > 14 || KeyType < kKey2K3Des ||
      KeyType > kKeyAes || IsoFileId < -1 || IsoFileId > 0xFFFF || DFNameLen < 0 ||
      static_cast<size_t>(DFNameLen) > kMaxDfName || (DFName == nullptr && DFNameLen > 0))
    return RESULT_BAD_PARAM;
  uint8_t params[3 + 2 + 2 + kMaxDfName];
  size_t n = 0;
  std::memcpy(params, AID, 3);
  n = 3;
  params[n++] = static_cast<uint8_t>(KeySettings & 0xFF);
  params[n++] = static_cast<uint8_t>(KeyCount | (IsoFileId >= 0 ? kWithIsoFileIds : 0) |
                                     (KeyType == kKeyAes      ? kAppKeysAes
                                      : KeyType == kKey3K3Des ? kAppKeys3K3Des
                                                              : 0));
  if (IsoFileId >= 0) {
    params[n++] = static_cast<uint8_t>(IsoFileId);
    params[n++] = static_cast<uint8_t>(IsoFileId >> 8);
  }
  if (DFNameLen > 0) std::memcpy(params + n, DFName, static_cast<size_t>(DFNameLen));
  n += static_cast<size_t>(DFNameLen);
  Native native(ComAdr, CID, ErrorCode, port);
  return SecureWrite(native, kCreateApplication, params, n, nullptr, 0, kCommPlain);
}
