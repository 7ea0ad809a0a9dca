// The NTAG 424 DNA's commands: the DESFire native commands it speaks, each wrapped in an ISO/IEC
// 7816-4 APDU (CLA 0x90), in its NDEF application, over EV2 secure messaging once authenticated.
// Its read and write commands have codes of their own (0xAD, 0x8D); the rest are DESFire's
// (ChangeKey, 0xC4, in its EV2 form).
#include <cstring>

#include "desfire/authenticate_ev2.h"
#include "desfire/ev2_command.h"
#include "desfire/file_access.h"
#include "desfire/native.h"
#include "desfire/secure_command.h"
#include "vorlex.h"

using namespace vorlex::desfire;

namespace {

enum Command : uint8_t {
  kGetFileSettings = 0xF5,
  kChangeFileSettings = 0x5F,
  kReadData = 0xAD,
  kWriteData = 0x8D,
  kGetCardUid = 0x51,
  kGetFileCounters = 0xF6,
  kReadSignature = 0x3C,
};

// ISO SELECT by DF name (P1 04, P2 0C: no answer data) of the NDEF application D2760000850101.
constexpr uint8_t kSelectNdefApplication[] = {0xA4, 0x04, 0x0C, 0x07, 0xD2, 0x76,
                                              0x00, 0x00, 0x85, 0x01, 0x01, 0x00};
constexpr uint8_t kIsoClass = 0x00, kIsoOk[2] = {0x90, 0x00};
// What the session records as selected: not the card level (the tag has none to change keys at).
constexpr uint8_t kNdefApplication[3] = {0xD2, 0x76, 0x00};

constexpr int kKeys = 5, kMaxSettings = 32;
constexpr size_t kUidSize = 7, kCountersSize = 5, kSignatureSize = 56;
constexpr unsigned int kMax24 = 0xFFFFFF;

// A command the tag answers only inside an EV2 session.
bool NeedsSession(Native& native) { return !native.usable() || !native.session().ev2(); }

}  // namespace

int Ntag424_SelectApplication(unsigned char* ComAdr, int CID, unsigned char* ErrorCode, int port) {
  if (ComAdr == nullptr) return RESULT_BAD_PARAM;
  Native native(ComAdr, CID, ErrorCode, port);
  // An ISO command: the class byte stands where a native command's code would.
  const bool sent = native.Exchange(
      kIsoClass, Params().Bytes(kSelectNdefApplication, sizeof kSelectNdefApplication), kStatusOnly + 1);
  // Whatever the answer, the tag has left its session.
  native.session().Select(kNdefApplication);
  if (!sent) return native.result();
  const CardAnswer& a = native.answer();
  if (a.size() != 4) return native.Refuse(RESULT_BAD_RESPONSE);
  if (a.bytes()[2] == kIsoOk[0] && a.bytes()[3] == kIsoOk[1]) return RESULT_OK;
  native.ReportError(a.bytes()[3]);
  return a.bytes()[2];
}

int Ntag424_AuthenticateEV2First(unsigned char* ComAdr, int CID, int KeyNo, unsigned char* Key,
                                 unsigned char* ErrorCode, int port) {
  if (KeyNo >= kKeys) return RESULT_BAD_PARAM;
  return AuthenticateEv2(ComAdr, CID, KeyNo, Key, ErrorCode, port, true, true, nullptr);
}

int Ntag424_AuthenticateEV2NonFirst(unsigned char* ComAdr, int CID, int KeyNo, unsigned char* Key,
                                    unsigned char* ErrorCode, int port) {
  if (KeyNo >= kKeys) return RESULT_BAD_PARAM;
  return AuthenticateEv2(ComAdr, CID, KeyNo, Key, ErrorCode, port, false, true, nullptr);
}

int Ntag424_GetFileSettings(unsigned char* ComAdr, int CID, int FileNo, unsigned char* Settings,
                            int SettingsSize, int* SettingsLen, unsigned char* ErrorCode, int port) {
  if (ComAdr == nullptr || Settings == nullptr || SettingsLen == nullptr || SettingsSize < 0)
    return RESULT_BAD_PARAM;
  Native native(ComAdr, CID, ErrorCode, port);
  native.WrapIso7816();
  const uint8_t file = static_cast<uint8_t>(FileNo & 0xFF);
  // MACed inside a session, plain outside.
  const int mode = native.session().ev2() ? kCommMaced : kCommPlain;
  size_t n = 0;
  const int r = SecureRead(native, kGetFileSettings, &file, 1, mode, -1, Settings,
                           static_cast<size_t>(SettingsSize), &n);
  if (r == RESULT_OK && !native.failed()) *SettingsLen = static_cast<int>(n);
  return r;
}

int Ntag424_ChangeFileSettings(unsigned char* ComAdr, int CID, int FileNo, unsigned char* Settings,
                               int SettingsLen, unsigned char* ErrorCode, int port) {
  if (Settings == nullptr || SettingsLen < 1 || SettingsLen > kMaxSettings) return RESULT_BAD_PARAM;
  Native native(ComAdr, CID, ErrorCode, port);
  native.WrapIso7816();
  if (NeedsSession(native)) return RESULT_BAD_PARAM;
  const uint8_t file = static_cast<uint8_t>(FileNo & 0xFF);
  return SendEnciphered(native, kChangeFileSettings, &file, 1, Settings, static_cast<size_t>(SettingsLen),
                        nullptr, 0, true);
}

int Ntag424_ReadData(unsigned char* ComAdr, int CID, int FileNo, int CommMode, unsigned int Offset,
                     unsigned int Length, unsigned char* Data, unsigned int DataSize, unsigned int* DataLen,
                     unsigned char* ErrorCode, int port) {
  if (ComAdr == nullptr || DataLen == nullptr || (Data == nullptr && DataSize > 0)) return RESULT_BAD_PARAM;
  if (Offset > kMax24 || Length > kMax24 || Length > DataSize) return RESULT_BAD_PARAM;
  Native native(ComAdr, CID, ErrorCode, port);
  native.WrapIso7816();
  if (!CommModeAllowed(native.session(), CommMode)) return RESULT_BAD_PARAM;
  const FileRange where(FileNo, Offset, Length);
  size_t n = 0;
  const int r = SecureRead(native, kReadData, where.bytes, sizeof where.bytes, CommMode,
                           Length > 0 ? static_cast<long>(Length) : -1, Data, DataSize, &n);
  if (r == RESULT_OK && !native.failed()) *DataLen = static_cast<unsigned int>(n);
  return r;
}

int Ntag424_WriteData(unsigned char* ComAdr, int CID, int FileNo, int CommMode, unsigned int Offset,
                      unsigned char* Data, unsigned int Length, unsigned char* ErrorCode, int port) {
  if (ComAdr == nullptr || (Data == nullptr && Length > 0) || Offset > kMax24 || Length > kMax24)
    return RESULT_BAD_PARAM;
  Native native(ComAdr, CID, ErrorCode, port);
  native.WrapIso7816();
  if (!CommModeAllowed(native.session(), CommMode)) return RESULT_BAD_PARAM;
  const FileRange where(FileNo, Offset, Length);
  return SecureWrite(native, kWriteData, where.bytes, sizeof where.bytes, Data, Length, CommMode);
}

int Ntag424_ChangeKey(unsigned char* ComAdr, int CID, int KeyNo, unsigned char* NewKey, int KeyVersion,
                      unsigned char* OldKey, unsigned char* ErrorCode, int port) {
  if (NewKey == nullptr || KeyNo < 0 || KeyNo >= kKeys || KeyVersion < 0 || KeyVersion > 0xFF)
    return RESULT_BAD_PARAM;
  Native native(ComAdr, CID, ErrorCode, port);
  native.WrapIso7816();
  if (NeedsSession(native)) return RESULT_BAD_PARAM;
  const bool key_in_use = KeyNo == native.session().key_no;
  if (!key_in_use && OldKey == nullptr) return RESULT_BAD_PARAM;
  return Ev2ChangeKey(native, static_cast<uint8_t>(KeyNo), key_in_use, NewKey, OldKey,
                      static_cast<uint8_t>(KeyVersion));
}

int Ntag424_GetCardUID(unsigned char* ComAdr, int CID, unsigned char* Uid, unsigned char* ErrorCode,
                       int port) {
  if (Uid == nullptr) return RESULT_BAD_PARAM;
  Native native(ComAdr, CID, ErrorCode, port);
  native.WrapIso7816();
  if (NeedsSession(native)) return RESULT_BAD_PARAM;
  size_t n = 0;
  return SecureRead(native, kGetCardUid, nullptr, 0, kCommEnciphered, kUidSize, Uid, kUidSize, &n);
}

int Ntag424_GetFileCounters(unsigned char* ComAdr, int CID, int FileNo, unsigned int* ReadCounter,
                            unsigned char* ErrorCode, int port) {
  if (ReadCounter == nullptr) return RESULT_BAD_PARAM;
  Native native(ComAdr, CID, ErrorCode, port);
  native.WrapIso7816();
  if (NeedsSession(native)) return RESULT_BAD_PARAM;
  const uint8_t file = static_cast<uint8_t>(FileNo & 0xFF);
  // The SDM read counter (3 bytes, least significant first), then 2 reserved bytes.
  uint8_t counters[kCountersSize] = {};
  size_t n = 0;
  const int r = SecureRead(native, kGetFileCounters, &file, 1, kCommEnciphered, kCountersSize, counters,
                           sizeof counters, &n);
  if (r != RESULT_OK || native.failed()) return r;
  *ReadCounter = static_cast<unsigned int>(counters[0]) | static_cast<unsigned int>(counters[1]) << 8 |
                 static_cast<unsigned int>(counters[2]) << 16;
  return r;
}

int Ntag424_ReadSignature(unsigned char* ComAdr, int CID, unsigned char* Signature, unsigned char* ErrorCode,
                          int port) {
  if (ComAdr == nullptr || Signature == nullptr) return RESULT_BAD_PARAM;
  Native native(ComAdr, CID, ErrorCode, port);
  native.WrapIso7816();
  // Enciphered inside a session, plain outside; address 00 names the originality signature.
  const uint8_t address = 0x00;
  const int mode = native.session().ev2() ? kCommEnciphered : kCommPlain;
  uint8_t signature[kSignatureSize] = {};
  size_t n = 0;
  const int r =
      SecureRead(native, kReadSignature, &address, 1, mode, kSignatureSize, signature, sizeof signature, &n);
  if (r != RESULT_OK || native.failed()) return r;
  if (n != kSignatureSize) return native.Refuse(RESULT_BAD_RESPONSE);
  std::memcpy(Signature, signature, kSignatureSize);
  return r;
}
