// The walks of the families whose one inventory command reports every card: ISO15693, ICODE UID
// and ISO18000-3 mode 3. The reader resolves their collisions (slots) itself.
#include <algorithm>
#include <vector>

#include "events/walk.h"
#include "link/state.h"

namespace vorlex::events {
namespace {

constexpr int kNoTag = 0x0E;  // the reader's status: no card in the field answered
constexpr int kModeIso15693 = 0x06, kModeIcodeUid = 0x0A, kModeIso18000 = 0x0D;
constexpr int kVicinityRecord = 9;  // DSFID, 8 UID bytes
constexpr int kIcodeRecord = 19, kIcodeUid = 8;
constexpr int kEpcInUid = 12;

}  // namespace

int WalkIso15693(Walk& walk) {
  if (const int r = walk.SwitchTo(kModeIso15693, ChangeTo15693); r != RESULT_OK) return r;
  // Room for every record a whole answer frame can carry.
  std::vector<unsigned char> records(link::kRxFrameSize);
  unsigned char state = 0, count = 0;
  const int r = Inventory(walk.adr(), &state, nullptr, records.data(), &count, walk.port());
  if (r == kNoTag) return RESULT_OK;
  if (r != RESULT_OK) return r;
  for (int i = 0; i < count; ++i) {
    const unsigned char* record = records.data() + i * kVicinityRecord;
    walk.Add(VORLEX_WATCH_ISO15693, record + 1, kVicinityRecord - 1, record, 1);
  }
  return RESULT_OK;
}

int WalkIcodeUid(Walk& walk) {
  if (const int r = walk.SwitchTo(kModeIcodeUid, ChangeToICODEUID); r != RESULT_OK) return r;
  unsigned char data[256] = {}, count = 0;
  const int r = ICODE_UID_Inventory(walk.adr(), data, &count, walk.port());
  if (r == kNoTag) return RESULT_OK;
  if (r != RESULT_OK) return r;
  for (int i = 0; i < count && (i + 1) * kIcodeRecord <= static_cast<int>(sizeof data); ++i) {
    const unsigned char* record = data + i * kIcodeRecord;
    walk.Add(VORLEX_WATCH_ICODE_UID, record, kIcodeUid, record + kIcodeUid, kIcodeRecord - kIcodeUid);
  }
  return RESULT_OK;
}

int WalkIso18000(Walk& walk) {
  if (const int r = walk.SwitchTo(kModeIso18000, ChangeTo180003M3); r != RESULT_OK) return r;
  std::vector<unsigned char> data(5000);
  int length = 0, count = 0;
  const int r = Inventory18000(walk.adr(), 0x01, data.data(), &length, &count, walk.port());
  if (r == kNoTag) return RESULT_OK;
  if (r != RESULT_OK) return r;
  // Each record: the EPC's length, then the EPC.
  for (int at = 0; at < length;) {
    const int n = data[static_cast<size_t>(at)];
    if (n == 0 || at + 1 + n > length) break;
    const unsigned char* epc = data.data() + at + 1;
    // Info: the length, then what Uid cannot hold.
    unsigned char info[sizeof(VorlexCardEvent{}.Info)] = {static_cast<unsigned char>(n)};
    const int beyond = std::clamp(n - kEpcInUid, 0, static_cast<int>(sizeof info) - 1);
    std::copy(epc + kEpcInUid, epc + kEpcInUid + beyond, info + 1);
    if (!walk.Seen(VORLEX_WATCH_ISO18000_3, epc, n))
      walk.Add(VORLEX_WATCH_ISO18000_3, epc, n, info, 1 + beyond);
    at += 1 + n;
  }
  return RESULT_OK;
}

}  // namespace vorlex::events
