// DESFire: find a DESFire card among the type A cards, bring up its ISO14443-4 protocol,
// authenticate with the card's master key, create an application with a data file and a value
// file, write and read the data, credit the value and commit.
//
// The emulator's default DESFire card has the two-key Triple DES PICC master key below
// (sim/README.md); against another card, put its key here.
#include "demo.h"
#include "demo_type_a.h"

namespace demo {
namespace {

constexpr int kCid = 0;
constexpr unsigned char kNxp = 0x04;

unsigned char kPiccMasterKey[16] = {0xA3, 0x5C, 0x19, 0xE7, 0x4B, 0x82, 0xD6, 0x0F,
                                    0x6E, 0x21, 0xF4, 0x9A, 0xC7, 0x38, 0x5D, 0xB0};

// One card activated; *desfire tells whether it is a DESFire card.
bool ActivateOne(Link& link, int mode, bool* desfire) {
  TypeACard card{};
  if (!ActivateTypeA(link, mode, card)) return false;
  // An ISO14443-4 card (SAK bit 0x20) with the 7-byte NXP UID of a DESFire card.
  *desfire = (card.sak & 0x20) && card.uid_size == 7 && card.uid[0] == kNxp;
  if (*desfire) std::printf("    UID %s, SAK %02X\n", Hex(card.uid, card.uid_size).c_str(), card.sak);
  return true;
}

bool FindDesfire(Link& link) {
  unsigned char err = 0;
  int mode = kWupa;
  for (int tries = 0; tries < 16; ++tries, mode = kReqa) {
    bool desfire = false;
    if (!ActivateOne(link, mode, &desfire)) return false;
    if (desfire) return true;
    ISO14443AHalt(&link.adr, &err, link.port);
  }
  return false;
}

bool ReportCard(const char* what, int result, unsigned char err) {
  const bool ok = Report(what, result);
  if (result == 0x10) std::printf("    reader card error code %02X\n", err);
  return ok;
}

}  // namespace

bool Desfire(Link& link) {
  std::printf("\nDESFire\n");
  if (!Report("ChangeTo14443A", ChangeTo14443A(&link.adr, link.port))) return false;
  if (!FindDesfire(link)) {
    std::printf("  no DESFire card answered\n");
    return false;
  }
  unsigned char err = 0, answer[256] = {};
  if (!ReportCard("Desfire_Rats", Desfire_Rats(&link.adr, kCid, answer, &err, link.port), err)) return false;
  std::printf("    ATS %s\n", Hex(answer, answer[0]).c_str());
  if (!ReportCard("Desfire_Pps (106 kbit/s)", Desfire_Pps(&link.adr, kCid, 0x00, answer, &err, link.port),
                  err))
    return false;

  unsigned char version[300] = {};
  if (!ReportCard("Desfire_GetVersion", Desfire_GetVersion(&link.adr, kCid, version, &err, link.port), err))
    return false;
  std::printf("    hardware %s, software %s, UID %s\n", Hex(version, 7).c_str(), Hex(version + 7, 7).c_str(),
              Hex(version + 14, 7).c_str());

  if (!ReportCard("Desfire_Authenticate (PICC master key)",
                  Desfire_Authenticate(&link.adr, kCid, 0, kPiccMasterKey, &err, link.port), err))
    return false;

  // A run before may have left the application behind.
  unsigned char aid[3] = {0xDE, 0x40, 0x01};
  const int gone = Desfire_DeleteApplication(&link.adr, kCid, aid, &err, link.port);
  std::printf("  %-34s %s\n", "Desfire_DeleteApplication DE 40 01",
              gone == 0 ? "ok (left by an earlier run)" : "none yet");
  bool ok = ReportCard("Desfire_CreateApplication DE 40 01",
                       Desfire_CreateApplication(&link.adr, kCid, aid, 0x0F, 1, &err, link.port), err);
  ok = ok && ReportCard("Desfire_SelectApplication",
                        Desfire_SelectApplication(&link.adr, kCid, aid, &err, link.port), err);
  // A new application's key 0 is all zero.
  unsigned char app_key[16] = {};
  ok = ok && ReportCard("Desfire_Authenticate (application key)",
                        Desfire_Authenticate(&link.adr, kCid, 0, app_key, &err, link.port), err);
  if (!ok) return false;

  // Read free, write, read-write and change with key 0.
  unsigned char rights[2] = {0xE0, 0x00}, size[3] = {0x00, 0x00, 0x20};
  ok = ReportCard("Desfire_CreateStdDataFile 1 (32 bytes)",
                  Desfire_CreateStdDataFile(&link.adr, kCid, 1, 0, rights, size, &err, link.port), err);
  unsigned char text[] = "vorlex on DESFire";
  unsigned char offset[3] = {0, 0, 0}, length[3] = {0, 0, sizeof text - 1};
  ok = ok && ReportCard("Desfire_WriteData",
                        Desfire_WriteData(&link.adr, kCid, 1, offset, length, text, &err, link.port), err);
  unsigned char back[200] = {};
  ok = ok && ReportCard("Desfire_ReadData",
                        Desfire_ReadData(&link.adr, kCid, 1, offset, length, back, &err, link.port), err);
  if (ok)
    std::printf("    read back %d bytes: \"%.*s\"\n", length[2], length[2], reinterpret_cast<char*>(back));

  unsigned char lower[4] = {0, 0, 0, 0}, upper[4] = {0, 0, 0x03, 0xE8}, initial[4] = {0, 0, 0, 10};
  ok = ok && ReportCard("Desfire_CreateValueFile 2 (0-1000)",
                        Desfire_CreateValueFile(&link.adr, kCid, 2, 0, rights, lower, upper, initial, 0, &err,
                                                link.port),
                        err);
  int amount = 25;
  ok = ok &&
       ReportCard("Desfire_Credit 25", Desfire_Credit(&link.adr, kCid, 2, &amount, &err, link.port), err);
  ok = ok && ReportCard("Desfire_CommitTransaction",
                        Desfire_CommitTransaction(&link.adr, kCid, &err, link.port), err);
  unsigned char value[8] = {}, value_len = 0;
  ok = ok && ReportCard("Desfire_GetValue",
                        Desfire_GetValue(&link.adr, kCid, 2, value, &value_len, &err, link.port), err);
  if (ok) std::printf("    value %d (was 10)\n", value[0] | value[1] << 8 | value[2] << 16 | value[3] << 24);
  return ok;
}

}  // namespace demo
