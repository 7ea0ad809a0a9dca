// The card's applications: creating (also with key types, an ISO file identifier and a DF name),
// deleting, selecting, and listing them by AID and by DF name.
#include <cstring>

#include "desfire/native.h"
#include "desfire/secure_command.h"
#include "vorlex.h"

using namespace vorlex::desfire;

namespace {

enum Command : uint8_t {
  kCreateApplication = 0xCA,
  kDeleteApplication = 0xDA,
  kSelectApplication = 0x5A,
  kGetApplicationIDs = 0x6A,
  kGetDfNames = 0x6D,
};

// Application lists are gathered into a 100-byte buffer.
constexpr size_t kGatherSize = 100;
constexpr size_t kMaxDfName = 16;
// A DF name record: AID and ISO file identifier before the name; one frame for each of the card's
// applications, of which it holds at most 28.
constexpr ChainRule kDfNameFrames{3 + 2, 28};
// The key-count byte of CreateApplication: ISO file identifiers given, and the keys' type.
constexpr uint8_t kWithIsoFileIds = 0x20, kAppKeys3K3Des = 0x40, kAppKeysAes = 0x80;

}  // namespace

int Desfire_CreateApplication(unsigned char* ComAdr, int CID, unsigned char* AID, int KeySettings,
                              int KeyCount, unsigned char* ErrorCode, int port) {
  if (AID == nullptr) return RESULT_BAD_PARAM;
  return Native(ComAdr, CID, ErrorCode, port)
      .Run(kCreateApplication, Params().Bytes(AID, 3).Byte(KeySettings).Byte(KeyCount));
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

int Desfire_GetDFNames(unsigned char* ComAdr, int CID, unsigned char* Names, unsigned int NamesSize,
                       unsigned int* NamesLen, unsigned char* ErrorCode, int port) {
  if (ComAdr == nullptr || NamesLen == nullptr || (Names == nullptr && NamesSize > 0))
    return RESULT_BAD_PARAM;
  Native native(ComAdr, CID, ErrorCode, port);
  size_t n = 0;
  const int r = ReadFramedRecords(native, kGetDfNames, kDfNameFrames, Names, NamesSize, &n);
  if (r == RESULT_OK && !native.failed()) *NamesLen = static_cast<unsigned int>(n);
  return r;
}
