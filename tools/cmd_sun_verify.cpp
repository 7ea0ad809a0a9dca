// sun-verify: the check a server makes of the URL an NTAG 424 DNA wrote on a tap, offline: the
// PICC data deciphered (UID and read counter), the SDM MAC checked over the URL's own text, and
// enciphered file data deciphered once the MAC holds. Keys come from standard input only.
#include <string>
#include <vector>

#include "commands.h"
#include "hex.h"
#include "keys.h"
#include "output.h"
#include "result.h"
#include "secret.h"
#include "vorlex.h"

namespace cli {

namespace {

// Where the value of query parameter `name` starts in `url`, and its length; npos when absent.
struct Field {
  std::size_t at = std::string::npos, length = 0;
};

Field FindField(const std::string& url, const std::string& name) {
  const std::size_t query = url.find('?');
  if (query == std::string::npos || name.empty()) return {};
  std::size_t at = query + 1;
  while (at < url.size()) {
    const std::size_t end = url.find_first_of("&#", at);
    const std::size_t stop = end == std::string::npos ? url.size() : end;
    if (url.compare(at, name.size() + 1, name + "=") == 0)
      return {at + name.size() + 1, stop - at - name.size() - 1};
    if (end == std::string::npos || url[end] == '#') break;
    at = end + 1;
  }
  return {};
}

std::string Option(const Args& args, const char* name, const char* fallback) {
  const std::string* v = args.Value(name);
  return v != nullptr ? *v : fallback;
}

// The hex bytes of a field, exactly `size` of them when size is nonzero.
std::optional<std::vector<unsigned char>> FieldBytes(const std::string& url, const Field& f,
                                                     std::size_t size) {
  if (f.at == std::string::npos) return std::nullopt;
  auto bytes = ParseHex(std::string_view(url).substr(f.at, f.length));
  if (!bytes || (size != 0 && bytes->size() != size) || bytes->empty()) return std::nullopt;
  return bytes;
}

int SunVerify(const Args& args, Connection&) {
  const std::string& url = args.positional[0];
  const std::string picc_name = Option(args, "--picc-param", "e"),
                    mac_name = Option(args, "--mac-param", "c");
  const std::string mac_from = Option(args, "--mac-from", picc_name.c_str());
  const Field picc_field = FindField(url, picc_name), mac_field = FindField(url, mac_name);
  const auto picc = FieldBytes(url, picc_field, 16);
  const auto mac = FieldBytes(url, mac_field, 8);
  if (!picc) return UsageError(args.command, "the URL has no parameter " + picc_name + "= of 32 hex digits");
  if (!mac) return UsageError(args.command, "the URL has no parameter " + mac_name + "= of 16 hex digits");
  // The MAC covers the URL's text from the start of one field's value up to the MAC's own.
  std::size_t input_at = mac_field.at;
  if (mac_from != "empty") {
    const Field from = FindField(url, mac_from);
    if (from.at == std::string::npos || from.at > mac_field.at)
      return UsageError(args.command, "--mac-from names no parameter before the MAC: " + mac_from);
    input_at = from.at;
  }
  std::optional<std::vector<unsigned char>> enc;
  if (const std::string* enc_name = args.Value("--enc-param")) {
    enc = FieldBytes(url, FindField(url, *enc_name), 0);
    if (!enc || enc->size() % 16 != 0)
      return UsageError(args.command, "the URL has no parameter " + *enc_name + "= of whole 32-digit blocks");
  }

  Keys keys;
  if (!keys.Read(args, 16, 2, "SDM key (meta-read, then file-read)")) return kExitUsage;
  if (keys.all().size() != 2)
    return UsageError(args.command, "two keys on standard input: the meta-read key, then the file-read key");
  unsigned char uid[7] = {};
  int uid_len = 0;
  unsigned int counter = 0;
  int r = Ntag424_DecryptPiccData(keys.all()[0].data(), picc->data(), 16, uid, &uid_len, &counter);
  if (r != RESULT_OK || uid_len != 7 || counter > 0xFFFFFF) {
    Emit(Record().Str("family", "NTAG 424 DNA").Bool("mac_valid", false).Str("reason", "picc data"),
         "the PICC data do not decipher to a UID and a counter: a wrong meta-read key or an altered URL");
    return kExitFailure;
  }
  const std::string input = url.substr(input_at, mac_field.at - input_at);
  r = Ntag424_CheckSdmMac(keys.all()[1].data(), uid, uid_len, counter,
                          reinterpret_cast<const unsigned char*>(input.data()),
                          static_cast<int>(input.size()), mac->data());
  const bool valid = r == RESULT_OK;
  Record rec;
  rec.Str("family", "NTAG 424 DNA").Hex("uid", uid, 7).Int("counter", counter);
  std::string text = "uid      " + Hex(uid, 7) + "\ncounter  " + std::to_string(counter);
  // File data only under a MAC that holds: they carry no check of their own.
  if (enc && valid) {
    std::vector<unsigned char> data(enc->size());
    r = Ntag424_DecryptFileData(keys.all()[1].data(), uid, uid_len, counter, enc->data(),
                                static_cast<int>(enc->size()), data.data());
    if (r != RESULT_OK) return Fail("Ntag424_DecryptFileData", r);
    rec.Hex("file_data", data);
    text += "\nfile     " + Hex(data) + "  \"" + Printable(data.data(), data.size()) + "\"";
    Wipe(data.data(), data.size());
  }
  rec.Bool("mac_valid", valid);
  text += std::string("\nmac      ") +
          (valid ? "valid" : "INVALID: the URL was not written by this tag with these keys");
  Emit(rec, text);
  return valid ? kExitOk : kExitFailure;
}

}  // namespace

std::vector<Command> SunCommands() {
  return {
      {"sun-verify",
       "URL [--picc-param NAME] [--mac-param NAME] [--mac-from NAME|empty] [--enc-param NAME]",
       "check the secure dynamic message an NTAG 424 DNA wrote into a URL (offline)",
       "Deciphers the PICC data (parameter e=, 32 hex digits; --picc-param names another) with the\n"
       "meta-read key, then checks the SDM MAC (c=, 16 hex digits; --mac-param) with the file-read\n"
       "key over the URL's text from the start of the PICC data's value up to the MAC's (as\n"
       "'vorlex ntag424 setup' sets the tag up; --mac-from names another parameter to start at, or\n"
       "'empty' for a MAC over nothing). --enc-param NAME deciphers that parameter's enciphered file\n"
       "data, shown only when the MAC holds. The two keys come from standard input, one a line: the\n"
       "meta-read key, then the file-read key. Prints the UID, the read counter, the file data and\n"
       "whether the MAC holds; exit status 1 when it does not. Needs no reader.",
       {"--picc-param", "--mac-param", "--mac-from", "--enc-param"},
       false,
       1,
       1,
       SunVerify},
  };
}

}  // namespace cli
