// ISO15693 tag commands: inventory, block read and write, system information. Each switches the
// reader to its ISO15693 mode first, so that it runs on its own whatever mode the reader was left in.
#include <cstdio>

#include "commands.h"
#include "hex.h"
#include "result.h"
#include "vorlex.h"

namespace cli {

namespace {

// State bytes: with the UID, 4-byte blocks; with the UID, 8-byte blocks (the read and write rules
// agree on these two).
constexpr unsigned char kUid4ByteBlocks = 0x00, kUid8ByteBlocks = 0x04;
constexpr int kUidSize = 8, kMaxRecords = 27, kRecordSize = 9;

// Opens the connection and switches the mode.
int SwitchMode(Connection& link) {
  if (const int e = link.Connect()) return e;
  const int r = ChangeTo15693(link.adr(), link.port());
  return r == RESULT_OK ? kExitOk : Fail("ChangeTo15693", r);
}

bool ParseUid(const Args& args, const std::string& text, unsigned char (&uid)[kUidSize]) {
  const auto bytes = ParseHex(text);
  if (!bytes || bytes->size() != kUidSize) {
    UsageError(args.command,
               "a UID is 8 hex bytes as inventory lists them, e.g. \"01 23 45 67 00 01 04 E0\"");
    return false;
  }
  for (int i = 0; i < kUidSize; ++i) uid[i] = (*bytes)[i];
  return true;
}

// --size 4|8, or def when not given; 0 after a usage error.
int BlockSize(const Args& args, int def) {
  const std::string* size = args.Value("--size");
  if (size == nullptr) return def;
  if (*size == "4" || *size == "8") return *size == "4" ? 4 : 8;
  UsageError(args.command, "--size is 4 or 8 (bytes per block)");
  return 0;
}

int Inventory15693(const Args&, Connection& link) {
  if (const int e = SwitchMode(link)) return e;
  unsigned char state = 0, records[kMaxRecords * kRecordSize], count = 0;
  const int r = Inventory(link.adr(), &state, nullptr, records, &count, link.port());
  if (r != RESULT_OK) return Fail("Inventory", r);
  std::printf("%d tag%s\n", count, count == 1 ? "" : "s");
  for (int i = 0; i < count; ++i) {
    const unsigned char* rec = records + i * kRecordSize;
    std::printf("DSFID %02X  UID %s\n", rec[0], Hex(rec + 1, kUidSize).c_str());
  }
  return kExitOk;
}

int ReadBlock(const Args& args, Connection& link) {
  unsigned char uid[kUidSize];
  if (!ParseUid(args, args.positional[0], uid)) return kExitUsage;
  const auto block = NumberArg(args, args.positional[1], "a block number 0-255", 0, 255);
  const int size = BlockSize(args, 4);
  if (!block || size == 0) return kExitUsage;
  if (const int e = SwitchMode(link)) return e;
  unsigned char state = size == 4 ? kUid4ByteBlocks : kUid8ByteBlocks, security = 0, data[8], error = 0;
  const int r = ReadSingleBlock(link.adr(), &state, uid, *block, &security, data, &error, link.port());
  if (r != RESULT_OK) return Fail("ReadSingleBlock", r, kIso15693Error, error);
  std::printf("block %d  %s  \"%s\"  security status %02X%s\n", *block, Hex(data, size).c_str(),
              Printable(data, size).c_str(), security, security & 0x01 ? " (locked)" : "");
  return kExitOk;
}

int WriteBlock(const Args& args, Connection& link) {
  unsigned char uid[kUidSize];
  if (!ParseUid(args, args.positional[0], uid)) return kExitUsage;
  const auto block = NumberArg(args, args.positional[1], "a block number 0-255", 0, 255);
  if (!block) return kExitUsage;
  auto data = ParseHex(args.positional[2]);
  if (!data || (data->size() != 4 && data->size() != 8))
    return UsageError(args.command, "the block data are 4 or 8 hex bytes, e.g. \"11 22 33 44\"");
  const int size = BlockSize(args, static_cast<int>(data->size()));
  if (size == 0) return kExitUsage;
  if (size != static_cast<int>(data->size()))
    return UsageError(args.command, "--size " + std::to_string(size) + " but " +
                                        std::to_string(data->size()) + " data bytes");
  if (const int e = SwitchMode(link)) return e;
  unsigned char state = size == 4 ? kUid4ByteBlocks : kUid8ByteBlocks, error = 0;
  const int r = WriteSingleBlock(link.adr(), &state, uid, *block, data->data(), &error, link.port());
  if (r != RESULT_OK) return Fail("WriteSingleBlock", r, kIso15693Error, error);
  std::printf("block %d written: %s\n", *block, Hex(*data).c_str());
  return kExitOk;
}

int SystemInfo(const Args& args, Connection& link) {
  unsigned char uid[kUidSize];
  if (!ParseUid(args, args.positional[0], uid)) return kExitUsage;
  if (const int e = SwitchMode(link)) return e;
  unsigned char state = kUid4ByteBlocks, flags = 0, uid_out[kUidSize], dsfid = 0, afi = 0, memory[2] = {0, 0},
                ic_reference = 0, error = 0;
  const int r = GetSystemInformation(link.adr(), &state, uid, &flags, uid_out, &dsfid, &afi, memory,
                                     &ic_reference, &error, link.port());
  if (r != RESULT_OK) return Fail("GetSystemInformation", r, kIso15693Error, error);
  std::printf("UID           %s\n", Hex(uid_out, kUidSize).c_str());
  std::printf("flags         %02X\n", flags);
  if (flags & 0x01) std::printf("DSFID         %02X\n", dsfid);
  if (flags & 0x02) std::printf("AFI           %02X\n", afi);
  if (flags & 0x04)
    std::printf("memory        %d blocks of %d bytes\n", memory[0] + 1, (memory[1] & 0x1F) + 1);
  if (flags & 0x08) std::printf("IC reference  %02X\n", ic_reference);
  return kExitOk;
}

}  // namespace

std::vector<Command> Iso15693Commands() {
  return {
      {"inventory",
       "",
       "list the ISO15693 tags in the field (DSFID and UID)",
       "Switches the reader to ISO15693 and runs one inventory. The UIDs are printed in the byte\n"
       "order the other ISO15693 commands take them.",
       {},
       true,
       0,
       0,
       Inventory15693},
      {"read-block",
       "UID BLOCK [--size 4|8]",
       "read one block of an ISO15693 tag",
       "UID: the 8 hex bytes inventory lists (quote them when they contain spaces). BLOCK: 0-255.\n"
       "--size: the tag's block size in bytes (default 4).",
       {"--size"},
       true,
       2,
       2,
       ReadBlock},
      {"write-block",
       "UID BLOCK HEX [--size 4|8]",
       "write one block of an ISO15693 tag",
       "HEX: the 4 or 8 bytes of the block; their count gives the block size.",
       {"--size"},
       true,
       3,
       3,
       WriteBlock},
      {"sysinfo", "UID", "an ISO15693 tag's system information", "", {}, true, 1, 1, SystemInfo},
  };
}

}  // namespace cli
