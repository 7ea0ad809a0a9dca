// The EV1 card's card-level commands: its real UID, free memory, configuration (formatting,
// random ID, default key, ATS), and the ISO file IDs and DF names of its applications.
#include <algorithm>

#include "desfire/commands.h"
#include "desfire/desfire_card.h"
#include "desfire/status.h"

namespace vorlex::sim::desfire {

using namespace status;

namespace {

constexpr size_t kMemorySize = 4096;
enum Option : uint8_t { kCardOptions = 0x00, kDefaultKey = 0x01, kUserAts = 0x02 };
constexpr uint8_t kFormatDisabled = 0x01, kRandomId = 0x02;
constexpr uint8_t kAtsHasTc = 0x40;

}  // namespace

Bytes DesfireCard::GetCardUid(const Params& p) {
  if (!p.empty()) return Status(kLengthError);
  if (!ev1_session() && !ev2_) return Status(kAuthenticationError);
  return Answer(uid_);  // enciphered on the way out
}

Bytes DesfireCard::GetFreeMemory(const Params& p) {
  if (!p.empty()) return Status(kLengthError);
  const size_t free = kMemorySize - std::min(kMemorySize, UsedMemory());
  return Answer(
      {static_cast<uint8_t>(free), static_cast<uint8_t>(free >> 8), static_cast<uint8_t>(free >> 16)});
}

Bytes DesfireCard::SetConfiguration(const Params& p) {
  if (p.size() < 2) return Status(kLengthError);
  if (!at_picc()) return Status(kPermissionDenied);
  if (!AuthenticatedWith(0)) return Status(kAuthenticationError);
  const uint8_t option = p[0];
  if (option > kUserAts) return Status(kParameterError);
  // The ATS says its own length in its first byte.
  const std::optional<Bytes> data = Decipher(kSetConfiguration, p, 1, [option](const Bytes& plain) -> size_t {
    return option == kCardOptions ? 1 : option == kDefaultKey ? 25 : plain[0];
  });
  if (!data) return Status(kIntegrityError);
  const Bytes& d = *data;
  switch (option) {
    case kCardOptions:
      format_disabled_ = d[0] & kFormatDisabled;
      // Once the random ID is on, anticollision shows a fresh one from the next activation.
      if ((d[0] & kRandomId) && random_uid_.empty()) {
        random_uid_.assign(4, 0x08);  // a random ID starts with 08
        RandomBytes(random_uid_.data() + 1, 3);
      }
      break;
    case kDefaultKey:
      std::copy(d.begin(), d.begin() + 24, default_key_.begin());
      default_key_version_ = d[24];
      break;
    default:
      if (d.size() < 2 || d.size() > 20 || !(d[1] & kAtsHasTc)) return Status(kParameterError);
      ats_ = d;
      break;
  }
  return Status(kOk);
}

Bytes DesfireCard::GetIsoFileIds(const Params& p) {
  if (!p.empty()) return Status(kLengthError);
  if (at_picc()) return Status(kIllegalCommand);
  if (const uint8_t s = MasterKeyUnless(kFreeDirectory)) return Status(s);
  Bytes ids;
  for (const auto& [no, f] : current().files)
    if (f.iso_fid)
      ids.insert(ids.end(), {static_cast<uint8_t>(*f.iso_fid), static_cast<uint8_t>(*f.iso_fid >> 8)});
  return Answer(std::move(ids));
}

Bytes DesfireCard::GetDfNames(const Params& p) {
  if (!p.empty()) return Status(kLengthError);
  if (!at_picc()) return Status(kIllegalCommand);
  if (const uint8_t s = MasterKeyUnless(kFreeDirectory)) return Status(s);
  // One application per frame: AID, ISO file ID, DF name.
  Bytes records;
  for (const auto& [aid, app] : applications_) {
    if (app.df_name.empty()) continue;
    if (!records.empty()) answer_cuts_.push_back(records.size());
    records.insert(records.end(), aid.begin(), aid.end());
    const uint16_t fid = app.iso_fid.value_or(0);
    records.insert(records.end(), {static_cast<uint8_t>(fid), static_cast<uint8_t>(fid >> 8)});
    records.insert(records.end(), app.df_name.begin(), app.df_name.end());
  }
  return Answer(std::move(records));
}

}  // namespace vorlex::sim::desfire
