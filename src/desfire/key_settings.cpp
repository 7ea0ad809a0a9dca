// The key settings of the selected application (or the card) and the versions of its keys.
#include "desfire/crc_a.h"
#include "desfire/native.h"
#include "desfire/secure_command.h"
#include "desfire/session.h"
#include "vorlex.h"

using namespace vorlex::desfire;

namespace {

enum Command : uint8_t {
  kChangeKeySettings = 0x54,
  kGetKeySettings = 0x45,
  kGetKeyVersion = 0x64,
};

}  // namespace

int Desfire_ChangeKeySettings(unsigned char* ComAdr, int CID, int KeySettings, unsigned char* ErrorCode,
                              int port) {
  Native native(ComAdr, CID, ErrorCode, port);
  unsigned char plain[8] = {static_cast<unsigned char>(KeySettings & 0xFF)};
  if (native.session().chained())
    return SendEnciphered(native, kChangeKeySettings, nullptr, 0, plain, 1, nullptr, 0, true);
  GetCRC_A(plain, 1);
  SessionCryptogram(native.session().legacy_key, plain, 8, plain);
  return native.Run(kChangeKeySettings, Params().Bytes(plain, 8));
}

int Desfire_GetKeySettings(unsigned char* ComAdr, int CID, unsigned char* KeySettings,
                           unsigned char* KeyCount, unsigned char* ErrorCode, int port) {
  if (KeySettings == nullptr || KeyCount == nullptr) return RESULT_BAD_PARAM;
  return Native(ComAdr, CID, ErrorCode, port).Run(kGetKeySettings, Params(), 5, 2, [&](const CardAnswer& a) {
    *KeySettings = a.data()[0];
    *KeyCount = a.data()[1];
  });
}

int Desfire_GetKeyVersion(unsigned char* ComAdr, int CID, int KeyNo, unsigned char* KeyVersion,
                          unsigned char* ErrorCode, int port) {
  if (KeyVersion == nullptr) return RESULT_BAD_PARAM;
  return Native(ComAdr, CID, ErrorCode, port)
      .Run(kGetKeyVersion, Params().Byte(KeyNo), 4, 1,
           [&](const CardAnswer& a) { *KeyVersion = a.data()[0]; });
}
