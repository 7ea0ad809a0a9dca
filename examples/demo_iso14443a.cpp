// ISO14443A mode: activate a Mifare Classic card over its cascade levels, authenticate a sector
// with a key loaded into the reader, read and write a block and a value block, then find an
// Ultralight card and read and write its pages.
#include <cstring>

#include "demo.h"
#include "demo_type_a.h"

namespace demo {
namespace {

constexpr int kKeyA = 0x60;
constexpr unsigned char kSakClassic1K = 0x08, kSakClassic4K = 0x18, kSakUltralight = 0x00;

using Card = TypeACard;

// A card activated with its whole UID.
bool Activate(Link& link, int mode, Card& card) {
  return ActivateTypeA(link, mode, card) && !(card.sak & kUidNotComplete);
}

// Activates cards one after another, halting each that is not wanted, until one is.
bool Find(Link& link, bool (*wanted)(unsigned char sak), Card& card) {
  unsigned char err = 0;
  int mode = kWupa;  // the first request also wakes cards that an earlier search halted
  for (int tries = 0; tries < 16; ++tries, mode = kReqa) {
    if (!Activate(link, mode, card)) return false;
    if (wanted(card.sak)) {
      std::printf("    ATQA %s, UID %s (%d bytes), SAK %02X\n", Hex(card.atqa, 2).c_str(),
                  Hex(card.uid, card.uid_size).c_str(), card.uid_size, card.sak);
      return true;
    }
    ISO14443AHalt(&link.adr, &err, link.port);
  }
  return false;
}

bool ReportCard(const char* what, int result, unsigned char err) {
  const bool ok = Report(what, result);
  if (result == 0x10) std::printf("    card error code %02X\n", err);
  return ok;
}

bool Classic(Link& link) {
  Card card{};
  std::printf("  Looking for a Mifare Classic card\n");
  if (!Find(
          link, [](unsigned char sak) { return sak == kSakClassic1K || sak == kSakClassic4K; }, card)) {
    std::printf("    none answered\n");
    return false;
  }
  unsigned char err = 0, block[16], key[6] = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5};
  // Key A of sector 1 goes into the reader's store; the authentication then names no key.
  if (!ReportCard("ISO14443ALoadKey (key A, sector 1)",
                  ISO14443ALoadKey(&link.adr, kKeyA, 1, key, &err, link.port), err))
    return false;
  if (!ReportCard("ISO14443AAuthentication (block 4)",
                  ISO14443AAuthentication(&link.adr, kKeyA, 4, &err, link.port), err))
    return false;
  bool ok = ReportCard("ISO14443ARead (block 4)", ISO14443ARead(&link.adr, 4, block, &err, link.port), err);
  if (ok) std::printf("    %s\n", Hex(block, 16).c_str());
  unsigned char text[16] = "written by demo";
  ok = ReportCard("ISO14443AWrite (block 4)", ISO14443AWrite(&link.adr, 4, text, &err, link.port), err) && ok;
  if (ReportCard("ISO14443ARead (block 4 again)", ISO14443ARead(&link.adr, 4, block, &err, link.port), err)) {
    std::printf("    \"%.15s\"\n", reinterpret_cast<const char*>(block));
    ok = std::memcmp(block, text, 16) == 0 && ok;
  } else {
    ok = false;
  }

  int value = 0, step = 10;
  ok = ReportCard("ISO14443AReadValue (block 5)", ISO14443AReadValue(&link.adr, 5, &value, &err, link.port),
                  err) &&
       ok;
  std::printf("    value %d\n", value);
  ok = ReportCard("ISO14443AIncrement (block 5, +10)",
                  ISO14443AIncrement(&link.adr, 5, &step, &err, link.port), err) &&
       ok;
  ok = ReportCard("ISO14443ATransfer (block 5)", ISO14443ATransfer(&link.adr, 5, &err, link.port), err) && ok;
  ok = ReportCard("ISO14443AReadValue (block 5)", ISO14443AReadValue(&link.adr, 5, &value, &err, link.port),
                  err) &&
       ok;
  std::printf("    value %d\n", value);
  return ReportCard("ISO14443AHalt", ISO14443AHalt(&link.adr, &err, link.port), err) && ok;
}

bool Ultralight(Link& link) {
  Card card{};
  std::printf("  Looking for a Mifare Ultralight card\n");
  if (!Find(
          link, [](unsigned char sak) { return sak == kSakUltralight; }, card)) {
    std::printf("    none answered\n");
    return false;
  }
  unsigned char err = 0, pages[16], page[4] = {'d', 'e', 'm', 'o'};
  bool ok = ReportCard("ISO14443ARead (pages 4-7)", ISO14443ARead(&link.adr, 4, pages, &err, link.port), err);
  if (ok) std::printf("    %s\n", Hex(pages, 16).c_str());
  ok = ReportCard("ISO14443AULWrite (page 7)", ISO14443AULWrite(&link.adr, 7, page, &err, link.port), err) &&
       ok;
  if (ReportCard("ISO14443ARead (pages 4-7 again)", ISO14443ARead(&link.adr, 4, pages, &err, link.port), err))
    std::printf("    %s\n", Hex(pages, 16).c_str());
  return ReportCard("ISO14443AHalt", ISO14443AHalt(&link.adr, &err, link.port), err) && ok;
}

}  // namespace

bool Iso14443A(Link& link) {
  std::printf("\nISO14443A and Mifare\n");
  if (!Report("ChangeTo14443A", ChangeTo14443A(&link.adr, link.port))) return false;
  bool ok = Classic(link);
  ok = Ultralight(link) && ok;
  return ok;
}

}  // namespace demo
