// ISO15693 mode: the tags in the field, the system information of one, and a block of it read,
// written and read back. Then the ICODE UID and ISO18000-3 mode 3 inventories.
#include <cstring>

#include "demo.h"

namespace demo {
namespace {

// State bytes: the UID is sent with each; 0 for 4-byte blocks, 4 (reads) and 2 (writes) for 8-byte ones.
constexpr unsigned char kAddressed = 0x00;
constexpr unsigned char kAddressed8 = 0x04;
constexpr unsigned char kWrite8 = 0x02;

bool VicinityTag(Link& link, const unsigned char* record) {
  unsigned char uid[8], state = kAddressed, err = 0;
  std::memcpy(uid, record + 1, 8);
  std::printf("    using the tag with UID %s\n", Hex(uid, 8).c_str());

  unsigned char flag = 0, uid_out[8], dsfid = 0, afi = 0, mem[2] = {0, 0}, ic = 0;
  if (!Report("GetSystemInformation", GetSystemInformation(&link.adr, &state, uid, &flag, uid_out, &dsfid,
                                                           &afi, mem, &ic, &err, link.port)))
    return false;
  std::printf("    information flag %02X, DSFID %02X, AFI %02X", flag, dsfid, afi);
  int block_size = 4;
  if (flag & 0x04) {
    block_size = (mem[1] & 0x1F) + 1;
    std::printf(", %d blocks of %d bytes", mem[0] + 1, block_size);
  }
  if (flag & 0x08) std::printf(", IC reference %02X", ic);
  std::printf("\n");

  const unsigned char read_state = block_size == 8 ? kAddressed8 : kAddressed;
  const unsigned char write_state = block_size == 8 ? kWrite8 : kAddressed;
  const int block = 2;
  unsigned char sec = 0, before[8], written[8] = {'v', 'o', 'r', 'l', 'e', 'x', '!', '!'}, after[8];
  unsigned char s = read_state;
  if (!Report("ReadSingleBlock 2", ReadSingleBlock(&link.adr, &s, uid, block, &sec, before, &err, link.port)))
    return false;
  std::printf("    block 2: %s (security status %02X)\n", Hex(before, block_size).c_str(), sec);
  s = write_state;
  bool ok =
      Report("WriteSingleBlock 2", WriteSingleBlock(&link.adr, &s, uid, block, written, &err, link.port));
  s = read_state;
  ok = Report("ReadSingleBlock 2 again",
              ReadSingleBlock(&link.adr, &s, uid, block, &sec, after, &err, link.port)) &&
       ok;
  if (ok) std::printf("    block 2 now: %s\n", Hex(after, block_size).c_str());
  return ok && std::memcmp(after, written, static_cast<size_t>(block_size)) == 0;
}

bool OtherVicinityTags(Link& link) {
  bool ok = Report("ChangeToICODEUID", ChangeToICODEUID(&link.adr, link.port));
  unsigned char records[251], count = 0;
  if (Report("ICODE_UID_Inventory", ICODE_UID_Inventory(&link.adr, records, &count, link.port)))
    for (int i = 0; i < count; ++i)
      std::printf("    ICODE UID record %s\n", Hex(records + 19 * i, 19).c_str());
  else
    ok = false;

  ok = Report("ChangeTo180003M3", ChangeTo180003M3(&link.adr, link.port)) && ok;
  static unsigned char data[5000];
  int len = 0, tags = 0;
  if (Report("Inventory18000 (command 01)", Inventory18000(&link.adr, 0x01, data, &len, &tags, link.port)))
    std::printf("    %d tag(s), %d bytes of tag data: %s\n", tags, len, Hex(data, len).c_str());
  else
    ok = false;
  return ok;
}

}  // namespace

bool Iso15693(Link& link) {
  std::printf("\nISO15693\n");
  if (!Report("ChangeTo15693", ChangeTo15693(&link.adr, link.port))) return false;
  unsigned char state = 0, list[243], count = 0;
  if (!Report("Inventory", Inventory(&link.adr, &state, nullptr, list, &count, link.port))) return false;
  for (int i = 0; i < count; ++i)
    std::printf("    tag %d: DSFID %02X, UID %s\n", i + 1, list[9 * i], Hex(list + 9 * i + 1, 8).c_str());
  bool ok = count > 0 && VicinityTag(link, list);
  ok = OtherVicinityTags(link) && ok;
  return ok;
}

}  // namespace demo
