#include "card_json.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>

namespace vorlexd {

std::string HexText(const unsigned char* bytes, std::size_t n) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string s;
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0) s += ' ';
    s += kDigits[bytes[i] >> 4];
    s += kDigits[bytes[i] & 0x0F];
  }
  return s;
}

bool ParseHexText(const std::string& text, std::vector<unsigned char>& out) {
  out.clear();
  int high = -1;
  for (const char c : text) {
    if (c == ' ' || c == ':') {
      if (high >= 0) return false;
      continue;
    }
    const int v = c >= '0' && c <= '9'   ? c - '0'
                  : c >= 'a' && c <= 'f' ? c - 'a' + 10
                  : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                         : -1;
    if (v < 0) return false;
    if (high < 0) {
      high = v;
    } else {
      out.push_back(static_cast<unsigned char>(high << 4 | v));
      high = -1;
    }
  }
  return high < 0;
}

namespace {

const char* TypeAKind(unsigned char sak) {
  switch (sak) {
    case 0x08:
      return "MIFARE Classic 1K";
    case 0x18:
      return "MIFARE Classic 4K";
    case 0x00:
      return "MIFARE Ultralight";
    default:
      return (sak & 0x20) != 0 ? "ISO14443-4" : "ISO14443A";
  }
}

}  // namespace

nlohmann::json CardObject(const VorlexCardEvent& e) {
  const unsigned char* info = e.Info;
  const std::string uid = HexText(e.Uid, static_cast<std::size_t>(e.UidLen));
  nlohmann::json card = nlohmann::json::object();
  switch (e.Family) {
    case VORLEX_WATCH_ISO15693: {
      // People read an ISO15693 UID most significant byte first; the wire sends it the other way.
      std::vector<unsigned char> shown(e.Uid, e.Uid + e.UidLen);
      std::reverse(shown.begin(), shown.end());
      card = {{"family", "ISO15693"},
              {"uid", HexText(shown.data(), shown.size())},
              {"uid_wire", uid},
              {"dsfid", info[0]}};
      break;
    }
    case VORLEX_WATCH_ISO14443A:
      card = {{"family", "ISO14443A"},
              {"uid", uid},
              {"sak", info[2]},
              {"atqa", HexText(info, 2)},
              {"type", TypeAKind(info[2])}};
      break;
    case VORLEX_WATCH_ISO14443B:
      card = {{"family", "ISO14443B"},
              {"uid", uid},
              {"afi", info[0]},
              {"app_data", HexText(info, 4)},
              {"prot_info", HexText(info + 4, 3)}};
      break;
    case VORLEX_WATCH_SRI:
      card = {{"family", "SRI"}, {"uid", uid}, {"chip_id", info[0]}};
      break;
    case VORLEX_WATCH_ICODE_UID: {
      std::vector<unsigned char> record(e.Uid, e.Uid + e.UidLen);
      record.insert(record.end(), info, info + e.InfoLen);
      card = {{"family", "ICODE UID"}, {"uid", uid}, {"record", HexText(record.data(), record.size())}};
      break;
    }
    default: {  // ISO18000-3: Info holds the EPC's length and what Uid could not
      std::vector<unsigned char> epc(e.Uid, e.Uid + e.UidLen);
      if (e.InfoLen > 1) epc.insert(epc.end(), info + 1, info + e.InfoLen);
      card = {{"family", "ISO18000-3"}, {"uid", HexText(epc.data(), epc.size())}, {"epc_bytes", info[0]}};
      break;
    }
  }
  return card;
}

std::string CardKey(const VorlexCardEvent& e) {
  return std::to_string(e.Family) + " " + HexText(e.Uid, static_cast<std::size_t>(e.UidLen)) + "/" +
         HexText(e.Info, static_cast<std::size_t>(e.InfoLen));
}

std::string ResultName(int result) {
#define VORLEXD_NAME(name, value, text) \
  if (result == (value)) return #name;
  VORLEX_RESULT_CODES(VORLEXD_NAME)
  VORLEX_READER_STATUSES(VORLEXD_NAME)
#undef VORLEXD_NAME
  char buf[16];
  std::snprintf(buf, sizeof buf, "STATUS_0x%02X", result & 0xFF);
  return buf;
}

std::string NowText() {
  const auto now = std::chrono::system_clock::now();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(ms % 1000));
  return buf;
}

}  // namespace vorlexd
