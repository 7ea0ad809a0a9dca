// The card as a whole, its applications, and the keys and key settings of the selected one.
#include <cstring>

#include "desfire/crc_a.h"
#include "desfire/native.h"
#include "desfire/secure_command.h"
#include "desfire/session.h"
#include "desfire/wipe.h"
#include "vorlex.h"

using namespace vorlex::desfire;

namespace {

enum Command : uint8_t {
  kChangeKeySettings = 0x54,
  kGetKeySettings = 0x45,
  kGetKeyVersion = 0x64,
  kCreateApplication = 0xCA,
  kDeleteApplication = 0xDA,
  kSelectApplication = 0x5A,
  kGetApplicationIDs = 0x6A,
  kFormatPicc = 0xFC,
  kGetVersion = 0x60,
};

// Application lists are gathered into a 100-byte buffer.
constexpr size_t kGatherSize = 100;

}  // namespace

int Desfire_ChangeKeySettings(unsigned char* ComAdr, int CID, int KeySettings, unsigned char* ErrorCode,
                              int port) {
  Native native(ComAdr, CID, ErrorCode, port);
  unsigned char plain[8] = {static_cast<unsigned char>(KeySettings & 0xFF)};
  if (native.session().ev1())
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

int Desfire_CreateApplication(unsigned char* ComAdr, int CID, unsigned char* AID, int KeySettings,
                              int KeyCount, unsigned char* ErrorCode, int port) {
  if (AID == nullptr) return RESULT_BAD_PARAM;
  return Native(ComAdr, CID, ErrorCode, port)
      .Run(kCreateApplication, Params().Bytes(AID, 3).Byte(KeySettings).Byte(KeyCount));
}

int Desfire_DeleteApplication(unsigned char* ComAdr, int CID, unsigned char* AID, unsigned char* ErrorCode,
                              int port) {
  if (AID == nullptr) return RESULT_BAD_PARAM;
  Native native(ComAdr, CID, ErrorCode, port);
  CardSession& s = native.session();
  if (!s.Selected(AID) || s.card_level()) return native.Run(kDeleteApplication, Params().Bytes(AID, 3));
  // Deleting the selected application ends the session and leaves the card level selected; in an
  // EV1 session its answer carries no CMAC.
  if (!native.Command(kDeleteApplication, Params().Bytes(AID, 3), kStatusOnly)) return native.result();
  const unsigned char card_level[3] = {0, 0, 0};
  if (native.result() == RESULT_OK)
    s.Select(card_level);
  else
    s.EndEv1();
  return native.result();
}

int Desfire_SelectApplication(unsigned char* ComAdr, int CID, unsigned char* AID, unsigned char* ErrorCode,
                              int port) {
  if (AID == nullptr || ComAdr == nullptr) return RESULT_BAD_PARAM;
  Native native(ComAdr, CID, ErrorCode, port);
  // The card drops its authentication on any selection: the answer carries no CMAC.
  CardSession& s = native.session();
  s.EndEv1();
  const int r = native.Run(kSelectApplication, Params().Bytes(AID, 3));
  if (r == RESULT_OK) s.Select(AID);
  return r;
}

int Desfire_GetApplicationIDs(unsigned char* ComAdr, int CID, unsigned char* AIDList, unsigned char* AIDCount,
                              unsigned char* ErrorCode, int port) {
  if (AIDList == nullptr || AIDCount == nullptr) return RESULT_BAD_PARAM;
  Native native(ComAdr, CID, ErrorCode, port);
  // Two frames of up to 97 data bytes each, of which the list may use 100.
  unsigned char gathered[2 * kMaxParams] = {};
  size_t size = 0;
  bool listed = false;
  const int r = native.Gather(kGetApplicationIDs, Params(), {kStatusOnly, kStatusOnly},
                              [&](int i, const CardAnswer& a) {
                                // The first frame counts when it is the whole list or its start; a
                                // continuation only when final.
                                if (i == 0) listed = a.status() == kDone || a.status() == kAdditionalFrame;
                                if (!listed || (i == 1 && a.status() != kDone)) return;
                                std::memcpy(gathered + size, a.data(), a.data_size());
                                size += a.data_size();
                              });
  if (native.failed() || !listed) return r;
  if (size > kGatherSize) {
    native.ReportError(0);
    return RESULT_BAD_RESPONSE;
  }
  std::memcpy(AIDList, gathered, size);
  *AIDCount = static_cast<unsigned char>(size / 3);
  return r;
}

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
