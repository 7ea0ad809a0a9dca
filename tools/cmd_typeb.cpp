// ISO14443B cards: list them with what their ATQB says, and pass bytes to one of them.
#include "commands.h"
#include "hex.h"
#include "output.h"
#include "result.h"
#include "type_b.h"
#include "vorlex.h"

namespace cli {

namespace {

constexpr unsigned char kNoCard = 0x01, kCollision = 0x02;
constexpr int kMaxTries = 32;

Record TypeBRecord(const TypeBCard& c) {
  Record r;
  r.Str("family", "ISO14443B")
      .Hex("uid", c.pupi)
      .Int("afi", c.app_data[0])
      .Hex("app_data", c.app_data)
      .Hex("prot_info", c.prot_info);
  return r;
}

std::string TypeBText(const TypeBCard& c) {
  return "PUPI " + Hex(c.pupi) + "  AFI " + Hex(c.app_data.data(), 1) + "  app data " + Hex(c.app_data) +
         "  protocol " + Hex(c.prot_info);
}

int TypeBInfo(const Args&, Connection& link) {
  int found = 0;
  if (const int e = TypeBWalk(link, [&](const TypeBCard& c) {
        ++found;
        Emit(TypeBRecord(c), TypeBText(c));
        return false;
      }))
    return e;
  if (found > 0) return kExitOk;
  Note("no ISO14443B card in the field");
  return kExitFailure;
}

int TypeBSend(const Args& args, Connection& link) {
  auto data = ParseHex(args.positional[0]);
  if (!data || data->size() > 246) return UsageError(args.command, "the data are 1-246 hex bytes");
  const std::string* length = args.Value("--length");
  const auto want = length != nullptr ? ParseNumber(*length, 1, 255) : std::nullopt;
  if (!want)
    return UsageError(args.command,
                      "--length N: how many answer bytes to show, 1-255 (the reader does not count them)");
  std::optional<std::vector<unsigned char>> pupi;
  if (const std::string* u = args.Value("--uid")) {
    pupi = ParseHex(*u);
    if (!pupi || pupi->size() != 4)
      return UsageError(args.command, "--uid needs the 4 PUPI bytes typeb-info lists");
  }
  TypeBCard card;
  bool found = false;
  if (const int e = TypeBWalk(link, [&](const TypeBCard& c) {
        if (pupi && c.pupi != *pupi) return false;
        card = c;
        return found = true;
      }))
    return e;
  if (!found) {
    Note(pupi ? "no ISO14443B card with PUPI " + Hex(*pupi) + " answered" : "no ISO14443B card in the field");
    return kExitFailure;
  }
  unsigned char cid = 0, mbli = 0, error = 0;
  int r = ISO14443BSelect(link.adr(), card.pupi.data(), 0x00, 0x08, 0x01, 0x00, 0x00, &cid, &mbli, &error,
                          link.port());
  if (r != RESULT_OK) return Fail("ISO14443BSelect", r, kIso14443BError, error);
  std::vector<unsigned char> answer(static_cast<std::size_t>(*want));
  r = ISO14443BTransparentCmd(link.adr(), 0, 0, static_cast<int>(data->size()), static_cast<int>(*want),
                              data->data(), answer.data(), &error, link.port());
  if (r != RESULT_OK) return Fail("ISO14443BTransparentCmd", r, kIso14443BError, error);
  Emit(TypeBRecord(card).Hex("answer", answer), Hex(answer));
  return kExitOk;
}

}  // namespace

int TypeBWalk(Connection& link, const std::function<bool(const TypeBCard&)>& visit) {
  if (const int e = link.Connect()) return e;
  if (const int r = ChangeTo14443B(link.adr(), link.port()); r != RESULT_OK) return Fail("ChangeTo14443B", r);
  for (int tries = 0; tries < kMaxTries; ++tries) {
    TypeBCard c{std::vector<unsigned char>(4), std::vector<unsigned char>(4), std::vector<unsigned char>(3)};
    unsigned char error = 0;
    const int r = ISO14443BAnticoll(link.adr(), 0x00, 0x00, c.pupi.data(), c.app_data.data(),
                                    c.prot_info.data(), &error, link.port());
    if (r == kIso14443BError && error == kNoCard) return kExitOk;
    if (r == kIso14443BError && error == kCollision) continue;  // the cards draw new slots next time
    if (r != RESULT_OK) return Fail("ISO14443BAnticoll", r, kIso14443BError, error);
    if (visit(c)) return kExitOk;
    ISO14443BHalt(link.adr(), c.pupi.data(), &error, link.port());
  }
  Note("ISO14443B cards still collided after " + std::to_string(kMaxTries) + " tries");
  return kExitOk;
}

std::vector<Command> TypeBCommands() {
  return {
      {"typeb-info",
       "",
       "list the ISO14443B cards in the field (PUPI, AFI, application data, protocol info)",
       "Switches to ISO14443B; each card found is halted so that the next one answers. RF off or a\n"
       "mode change wakes them again.",
       {},
       true,
       0,
       0,
       TypeBInfo},
      {"typeb-send",
       "HEX --length N [--uid PUPI]",
       "pass bytes to an ISO14443B card and show its answer",
       "Activates the first card (or the one with that PUPI) with ATTRIB and passes HEX to it as it\n"
       "is; --length: how many answer bytes to show (the reader does not say how many came; the rest\n"
       "reads as zero).",
       {"--length", "--uid"},
       true,
       1,
       1,
       TypeBSend},
  };
}

}  // namespace cli
