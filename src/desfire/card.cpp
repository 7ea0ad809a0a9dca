// The card as a whole: formatting it, its version, its real UID, its free memory and its
// configuration.
#include <cstring>

#include "common/secret_bytes.h"
#include "common/wipe.h"
#include "desfire/native.h"
#include "desfire/secure_command.h"
#include "desfire/secure_messaging.h"
#include "vorlex.h"

using namespace vorlex::desfire;

namespace {

enum Command : uint8_t {
  kGetCardUid = 0x51,
  kSetConfiguration = 0x5C,
  kGetFreeMemory = 0x6E,
  kFormatPicc = 0xFC,
  kGetVersion = 0x60,
};

constexpr uint8_t kDefaultKeyOption = 0x01;
constexpr size_t kUidSize = 7, kFreeMemorySize = 3, kMaxConfiguration = 64;

}  // namespace

int Desfire_FormatPICC(unsigned char* ComAdr, int CID, unsigned char* ErrorCode, int port) {
  Native native(ComAdr, CID, ErrorCode, port);
  if (native.Command(kFormatPicc, Params(), kStatusOnly) && native.AnswerWaitingTime()) native.Settle();
  return native.result();
}

int Desfire_GetVersion(unsigned char* ComAdr, int CID, unsigned char* VersionData, unsigned char* ErrorCode,
                       int port) {
  if (VersionData == nullptr) return RESULT_BAD_PARAM;
  size_t size = 0;
  // Hardware, software, then production data, each frame copied whatever its status.
  return Native(ComAdr, CID, ErrorCode, port)
      .Gather(kGetVersion, Params(), {10, 10, 1}, [&](int, const CardAnswer& a) {
        std::memcpy(VersionData + size, a.data(), a.data_size());
        size += a.data_size();
      });
}

int Desfire_GetCardUID(unsigned char* ComAdr, int CID, unsigned char* UID, unsigned char* ErrorCode,
                       int port) {
  if (ComAdr == nullptr || UID == nullptr) return RESULT_BAD_PARAM;
  Native native(ComAdr, CID, ErrorCode, port);
  // The card sends its real UID only enciphered, under an EV1 or EV2 session.
  if (!native.session().chained()) return RESULT_BAD_PARAM;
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
  if (s.chained())
    return SendEnciphered(native, kSetConfiguration, &option, 1, Data, n, nullptr, 0, true, key);
  if (s.kind != SessionKind::kLegacy) return RESULT_BAD_PARAM;
  // Option, then data || CRC_A under the legacy cipher.
  uint8_t body[1 + kMaxConfiguration + 16];
  body[0] = option;
  const size_t c = LegacyEncipher(s.legacy_key, Data, n, body + 1);
  vorlex::common::SecretBytes answer(kBlockSize);
  const int r =
      native.Transact(kSetConfiguration, body, 1 + c, answer, nullptr, {}, key ? 1 : Native::kNoSecret);
  vorlex::common::Wipe(body, sizeof body);
  return r;
}
