// Reader commands: information, protocol mode, RF field, LED, beeper, scan time.
#include <cstdio>
#include <string_view>

#include "commands.h"
#include "hex.h"
#include "output.h"
#include "result.h"
#include "vorlex.h"

namespace cli {

namespace {

int Info(const Args&, Connection& link) {
  if (const int e = link.Connect()) return e;
  unsigned char word1[2], info_byte, word2[2], scan_time;
  const int r = GetReaderInformation(link.adr(), word1, &info_byte, word2, &scan_time, link.port());
  if (r != RESULT_OK) return Fail("GetReaderInformation", r);
  char text[400];
  std::snprintf(text, sizeof text,
                "connection   %s\naddress      0x%02X\ninfo word 1  0x%04X (bytes %s)\ninfo byte    0x%02X\n"
                "info word 2  0x%04X (bytes %s)\nscan time    %d (%d ms)",
                link.target().Name().c_str(), *link.adr(), word1[0] | word1[1] << 8, Hex(word1, 2).c_str(),
                info_byte, word2[0] | word2[1] << 8, Hex(word2, 2).c_str(), scan_time, scan_time * 100);
  Emit(Record()
           .Str("connection", link.target().Name())
           .Int("address", *link.adr())
           .Int("info_word1", word1[0] | word1[1] << 8)
           .Int("info_byte", info_byte)
           .Int("info_word2", word2[0] | word2[1] << 8)
           .Int("scan_time", scan_time),
       text);
  return kExitOk;
}

struct ModeChoice {
  std::string_view word;
  const char* name;
  const char* function;
  int(VORLEX_CALL* change)(unsigned char*, int);
};

constexpr ModeChoice kModes[] = {
    {"15693", "ISO15693", "ChangeTo15693", ChangeTo15693},
    {"14443a", "ISO14443A", "ChangeTo14443A", ChangeTo14443A},
    {"14443b", "ISO14443B", "ChangeTo14443B", ChangeTo14443B},
    {"icode", "ICODE UID", "ChangeToICODEUID", ChangeToICODEUID},
    {"18000", "ISO18000-3 mode 3", "ChangeTo180003M3", ChangeTo180003M3},
    {"standby", "standby", "ChangeToStandby", ChangeToStandby},
};

int Mode(const Args& args, Connection& link) {
  for (const ModeChoice& m : kModes) {
    if (args.positional[0] != m.word) continue;
    if (const int e = link.Connect()) return e;
    const int r = m.change(link.adr(), link.port());
    if (r != RESULT_OK) return Fail(m.function, r);
    Emit(Record().Str("mode", m.name), std::string("mode ") + m.name);
    return kExitOk;
  }
  return UsageError(args.command,
                    "unknown mode " + args.positional[0] + " (15693, 14443a, 14443b, icode, 18000, standby)");
}

int Rf(const Args& args, Connection& link) {
  const std::string& word = args.positional[0];
  if (word != "on" && word != "off") return UsageError(args.command, "rf takes on or off");
  const bool on = word == "on";
  if (const int e = link.Connect()) return e;
  const int r = on ? OpenRf(link.adr(), link.port()) : CloseRf(link.adr(), link.port());
  if (r != RESULT_OK) return Fail(on ? "OpenRf" : "CloseRf", r);
  Emit(Record().Bool("rf_on", on), std::string("RF field ") + (on ? "on" : "off"));
  return kExitOk;
}

// LED and beeper: three pattern bytes that the reader interprets.
int Pattern(const Args& args, Connection& link, const char* function, const char* what,
            int(VORLEX_CALL* set)(unsigned char*, int, int, int, int)) {
  int p[3];
  if (args.positional.size() == 1) {  // the three bytes in hex, as every byte string is typed
    const auto bytes = ParseHex(args.positional[0]);
    if (!bytes || bytes->size() != 3)
      return UsageError(args.command, "the pattern is 3 hex bytes (\"0A 05 02\") or three numbers 0-255");
    for (int i = 0; i < 3; ++i) p[i] = (*bytes)[static_cast<std::size_t>(i)];
  } else if (args.positional.size() == 3) {
    for (int i = 0; i < 3; ++i) {
      const auto v = NumberArg(args, args.positional[i], "a pattern byte (0-255 or 0xNN)", 0, 255);
      if (!v) return kExitUsage;
      p[i] = *v;
    }
  } else {
    return UsageError(args.command, "the pattern is 3 hex bytes (\"0A 05 02\") or three numbers 0-255");
  }
  if (const int e = link.Connect()) return e;
  const int r = set(link.adr(), p[0], p[1], p[2], link.port());
  if (r != RESULT_OK) return Fail(function, r);
  const unsigned char bytes[3] = {static_cast<unsigned char>(p[0]), static_cast<unsigned char>(p[1]),
                                  static_cast<unsigned char>(p[2])};
  Emit(Record().Hex(std::string(what) == "LED" ? "led" : "beep", bytes, 3),
       std::string(what) + " pattern " + Hex(bytes, 3) + " set");
  return kExitOk;
}

int Led(const Args& args, Connection& link) { return Pattern(args, link, "SetLED", "LED", SetLED); }
int Beep(const Args& args, Connection& link) { return Pattern(args, link, "SetBeep", "beeper", SetBeep); }

int ScanTime(const Args& args, Connection& link) {
  const auto v = NumberArg(args, args.positional[0], "a scan time 0-255 (units of 100 ms)", 0, 255);
  if (!v) return kExitUsage;
  if (const int e = link.Connect()) return e;
  unsigned char scan_time = static_cast<unsigned char>(*v);
  const int r = WriteInventoryScanTime(link.adr(), &scan_time, link.port());
  if (r != RESULT_OK) return Fail("WriteInventoryScanTime", r);
  Emit(Record().Int("scan_time", scan_time),
       "scan time " + std::to_string(scan_time) + " (" + std::to_string(scan_time * 100) + " ms) set");
  return kExitOk;
}

}  // namespace

std::vector<Command> ReaderCommands() {
  return {
      {"info",
       "",
       "the reader's address, information words and scan time",
       "Opens the connection (probing the reader at address 0xFF) and prints what the reader reports.",
       {},
       true,
       0,
       0,
       Info},
      {"mode",
       "15693|14443a|14443b|icode|18000|standby",
       "switch the reader's card protocol",
       "The reader runs one card protocol at a time; switching restarts the RF field.",
       {},
       true,
       1,
       1,
       Mode},
      {"rf", "on|off", "switch the RF field", "", {}, true, 1, 1, Rf},
      {"led",
       "HEX | P1 P2 P3",
       "set the LED pattern",
       "The three pattern bytes as hex (\"0A 05 02\", \"0A0502\"), or as three numbers (decimal, or\n"
       "0xNN). They go to the reader unchanged; their meaning is the reader's.",
       {},
       true,
       1,
       3,
       Led},
      {"beep",
       "HEX | P1 P2 P3",
       "set the beeper pattern",
       "The three pattern bytes as hex (\"0A 05 02\", \"0A0502\"), or as three numbers (decimal, or\n"
       "0xNN). They go to the reader unchanged; their meaning is the reader's.",
       {},
       true,
       1,
       3,
       Beep},
      {"scantime",
       "N",
       "set the inventory scan time to N x 100 ms",
       "N is 0-255. An ISO15693 inventory waits up to this long for the reader's answer.",
       {},
       true,
       1,
       1,
       ScanTime},
  };
}

}  // namespace cli
