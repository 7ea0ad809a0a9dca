// MIFARE Ultralight: pages of 4 bytes, read four at a time, written one at a time. No keys.
#include "commands.h"
#include "hex.h"
#include "output.h"
#include "result.h"
#include "type_a.h"
#include "vorlex.h"

namespace cli {

namespace {

int FindUltralight(const Args& args, Connection& link, TypeACard& card) {
  std::optional<std::vector<unsigned char>> uid;
  if (!ParseTypeAUid(args.command, args.Value("--uid"), uid)) return kExitUsage;
  return FindTypeA(link, uid ? &*uid : nullptr, IsUltralight, "MIFARE Ultralight card", card);
}

int UlRead(const Args& args, Connection& link) {
  const auto page = NumberArg(args, args.positional[0], "a page number 0-255", 0, 255);
  if (!page) return kExitUsage;
  TypeACard card;
  if (const int e = FindUltralight(args, link, card)) return e;
  unsigned char data[16], error = 0;
  const int r = ISO14443ARead(link.adr(), *page, data, &error, link.port());
  if (r != RESULT_OK) return Fail("ISO14443ARead", r, kIso14443AError, error);
  for (int i = 0; i < 4; ++i)
    Emit(Record()
             .Str("family", "ISO14443A")
             .Hex("uid", card.uid)
             .Int("page", *page + i)
             .Hex("data", data + 4 * i, 4),
         "page " + std::to_string(*page + i) + "  " + Hex(data + 4 * i, 4) + "  \"" +
             Printable(data + 4 * i, 4) + "\"");
  return kExitOk;
}

int UlWrite(const Args& args, Connection& link) {
  const auto page = NumberArg(args, args.positional[0], "a page number 0-255", 0, 255);
  if (!page) return kExitUsage;
  auto data = ParseHex(args.positional[1]);
  if (!data || data->size() != 4) return UsageError(args.command, "a page is 4 hex bytes");
  TypeACard card;
  if (const int e = FindUltralight(args, link, card)) return e;
  unsigned char error = 0;
  const int r = ISO14443AULWrite(link.adr(), *page, data->data(), &error, link.port());
  if (r != RESULT_OK) return Fail("ISO14443AULWrite", r, kIso14443AError, error);
  Emit(Record().Str("family", "ISO14443A").Hex("uid", card.uid).Int("page", *page).Hex("written", *data),
       "page " + std::to_string(*page) + " written: " + Hex(*data));
  return kExitOk;
}

}  // namespace

std::vector<Command> UltralightCommands() {
  return {
      {"ul-read",
       "PAGE [--uid UID]",
       "read four pages of a MIFARE Ultralight",
       "Reads pages PAGE to PAGE+3 of the first Ultralight in the field (or the card --uid names);\n"
       "the card rolls over to page 0 past its last page.",
       {"--uid"},
       true,
       1,
       1,
       UlRead},
      {"ul-write",
       "PAGE HEX [--uid UID]",
       "write one page of a MIFARE Ultralight",
       "HEX: the 4 bytes. Pages 2 (lock bytes) and 3 (one-time bits) only ever gain bits: what is\n"
       "written there cannot be undone.",
       {"--uid"},
       true,
       2,
       2,
       UlWrite},
  };
}

}  // namespace cli
