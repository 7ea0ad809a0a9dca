// apdu: commands to an ISO14443-4 card, hex in and hex out, in one session.
#include "commands.h"
#include "hex.h"
#include "iso14443_4.h"
#include "output.h"
#include "result.h"
#include "type_a.h"

namespace cli {

namespace {

int Apdu(const Args& args, Connection& link) {
  std::vector<std::vector<unsigned char>> apdus;
  for (const std::string& text : args.positional) {
    auto bytes = ParseHex(text);
    if (!bytes || bytes->size() < 4)
      return UsageError(args.command, "an APDU is at least 4 hex bytes: '" + text + "'");
    apdus.push_back(*bytes);
  }
  std::optional<std::vector<unsigned char>> uid;
  if (!ParseTypeAUid(args.command, args.Value("--uid"), uid)) return kExitUsage;
  TypeACard card;
  if (const int e = FindTypeA(link, uid ? &*uid : nullptr, IsIso14443_4, "ISO14443-4 card", card)) return e;
  BlockChannel channel(link);
  std::vector<unsigned char> ats;
  if (const int e = channel.Rats(ats)) return e;
  for (const auto& apdu : apdus) {
    std::vector<unsigned char> answer;
    const int before = channel.waiting_time_requests();
    if (const int e = channel.Exchange(apdu, answer, "APDU " + Hex(apdu))) return e;
    if (answer.size() < 2) {
      Note("the card's answer to " + Hex(apdu) + " has no status words");
      return kExitFailure;
    }
    const std::vector<unsigned char> data(answer.begin(), answer.end() - 2),
        sw(answer.end() - 2, answer.end());
    const int waits = channel.waiting_time_requests() - before;
    Emit(Record()
             .Str("family", "ISO14443A")
             .Hex("uid", card.uid)
             .Hex("apdu", apdu)
             .Hex("response", data)
             .Hex("sw", sw)
             .Int("waiting_time_requests", waits),
         (data.empty() ? "" : Hex(data) + "  ") + "SW " + Hex(sw) +
             (waits > 0 ? "  (" + std::to_string(waits) + " waiting-time requests)" : ""));
  }
  return kExitOk;
}

}  // namespace

std::vector<Command> ApduCommands() {
  return {
      {"apdu",
       "HEX... [--uid UID]",
       "send APDUs to an ISO14443-4 card, print the answers",
       "Activates the first ISO14443-4 card (SAK bit 0x20; or the card --uid names), sends the RATS\n"
       "and each APDU in turn as an I-block, and prints each answer: its data and the status words.\n"
       "Waiting-time requests of the card are granted; chained answers are joined.",
       {"--uid"},
       true,
       1,
       16,
       Apdu},
  };
}

}  // namespace cli
