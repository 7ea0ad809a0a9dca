// A first program against the reader: open it, read what it is, switch protocols and the RF field.
// Run it against the emulator with ./scripts/demo, or against a real reader on COMn with
//   demo <n>            (the device is the path in VORLEX_COM<n>, else /dev/ttyS<n-1>)
#include "demo.h"

#include <cstdlib>

namespace demo {

std::string Hex(const unsigned char* bytes, int n) {
  std::string s;
  char b[4];
  for (int i = 0; i < n; ++i) {
    std::snprintf(b, sizeof b, i ? " %02X" : "%02X", bytes[i]);
    s += b;
  }
  return s;
}

static const char* ResultName(int result) {
  switch (result) {
#define DEMO_RESULT_CASE(name, value, text) \
  case value:                               \
    return #name;
    VORLEX_RESULT_CODES(DEMO_RESULT_CASE)
#undef DEMO_RESULT_CASE
    default:
      return "reader status";
  }
}

bool Report(const char* what, int result) {
  if (result == RESULT_OK) {
    std::printf("  %-34s ok\n", what);
    return true;
  }
  std::printf("  %-34s result 0x%02X (%s)\n", what, result, ResultName(result));
  return false;
}

bool Reader(Link& link) {
  std::printf("\nReader\n");
  unsigned char word1[2], info, word2[2], scan;
  if (!Report("GetReaderInformation", GetReaderInformation(&link.adr, word1, &info, word2, &scan, link.port)))
    return false;
  std::printf("    address 0x%02X, info word 1 %04X, info byte %02X, info word 2 %04X, scan time %d ms\n",
              link.adr, word1[0] | word1[1] << 8, info, word2[0] | word2[1] << 8, scan * 100);
  struct Mode {
    const char* name;
    int(VORLEX_CALL* change)(unsigned char*, int);
  } modes[] = {{"ChangeTo14443A", ChangeTo14443A},     {"ChangeTo14443B", ChangeTo14443B},
               {"ChangeToICODEUID", ChangeToICODEUID}, {"ChangeTo180003M3", ChangeTo180003M3},
               {"ChangeToStandby", ChangeToStandby},   {"ChangeTo15693", ChangeTo15693}};
  bool ok = true;
  for (const Mode& m : modes) ok = Report(m.name, m.change(&link.adr, link.port)) && ok;
  ok = Report("CloseRf (field off)", CloseRf(&link.adr, link.port)) && ok;
  ok = Report("OpenRf (field on)", OpenRf(&link.adr, link.port)) && ok;
  ok = Report("SetLED 0A 05 03", SetLED(&link.adr, 0x0A, 0x05, 0x03, link.port)) && ok;
  ok = Report("SetBeep 02 01 01", SetBeep(&link.adr, 0x02, 0x01, 0x01, link.port)) && ok;
  return ok;
}

}  // namespace demo

int main(int argc, char** argv) {
  const int com = argc > 1 ? std::atoi(argv[1]) : 1;
  demo::Link link{0xFF, com};
  int handle = -1;
  std::printf("Opening COM%d and probing the reader at address 0xFF\n", com);
  if (!demo::Report("OpenComPort", OpenComPort(com, &link.adr, &handle))) return 1;
  std::printf("    the reader answered with address 0x%02X (port handle %d)\n", link.adr, handle);

  bool ok = demo::Reader(link);
  ok = demo::Iso15693(link) && ok;
  ok = demo::Iso14443A(link) && ok;
  ok = demo::Iso14443B(link) && ok;
  ok = demo::Desfire(link) && ok;
  // Card families: each section brings up its protocol and talks to the cards in the field.

  std::printf("\n");
  demo::Report("CloseSpecComPort", CloseSpecComPort(com));
  std::printf("%s\n", ok ? "demo finished: every step succeeded" : "demo finished with failures");
  return ok ? 0 : 1;
}
