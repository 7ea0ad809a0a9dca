// ISO15693 tag commands: inventory, block read and write, system information. Each switches the
// reader to its ISO15693 mode first, so that it runs on its own whatever mode the reader was left in.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>

#include "commands.h"
#include "hex.h"
#include "output.h"
#include "progress.h"
#include "result.h"
#include "vicinity.h"
#include "vorlex.h"

namespace cli {

namespace {

// State bytes: with the UID, 4-byte blocks; with the UID, 8-byte blocks (the read and write rules
// agree on these two).
constexpr unsigned char kUid4ByteBlocks = 0x00, kUid8ByteBlocks = 0x04;
constexpr int kMaxRecords = 27, kRecordSize = 9, kMaxAnswerData = 251;

VicinityUid Reversed(const VicinityUid& uid) { return VicinityUid(uid.rbegin(), uid.rend()); }

// --size 4|8, or 0 when not given; -1 after a usage error.
int SizeOption(const Args& args) {
  const std::string* size = args.Value("--size");
  if (size == nullptr) return 0;
  if (*size == "4" || *size == "8") return *size == "4" ? 4 : 8;
  UsageError(args.command, "--size is 4 or 8 (bytes per block)");
  return -1;
}

Record TagRecord(const Args& args, const VicinityUid& uid) {
  Record r;
  r.Str("family", "ISO15693").Str("uid", ShownUid(args, uid)).Str("uid_wire", WireUid(uid));
  return r;
}

int Inventory15693(const Args& args, Connection& link) {
  std::vector<VicinityTag> tags;
  if (const int e = InventoryTags(link, tags)) return e;
  if (!JsonOutput()) std::printf("%zu tag%s\n", tags.size(), tags.size() == 1 ? "" : "s");
  for (const VicinityTag& t : tags) {
    char dsfid[8];
    std::snprintf(dsfid, sizeof dsfid, "%02X", t.dsfid);
    Emit(TagRecord(args, t.uid).Int("dsfid", t.dsfid),
         std::string("DSFID ") + dsfid + "  UID " + ShownUid(args, t.uid));
  }
  return kExitOk;
}

int ReadBlock(const Args& args, Connection& link) {
  VicinityUid uid;
  if (!ParseVicinityUid(args, args.positional[0], uid)) return kExitUsage;
  const auto block = NumberArg(args, args.positional[1], "a block number 0-255", 0, 255);
  int size = SizeOption(args);
  if (!block || size < 0) return kExitUsage;
  if (const int e = SwitchTo15693(link)) return e;
  if (size == 0) {  // the tag says how large its blocks are
    VicinityLayout layout;
    if (const int e = ReadLayout(link, uid, layout)) return e;
    size = layout.block_size;
  }
  unsigned char data[8], security = 0;
  if (const int e = ReadVicinityBlock(link, uid, *block, size, data, &security)) return e;
  Emit(TagRecord(args, uid)
           .Int("block", *block)
           .Hex("data", data, static_cast<std::size_t>(size))
           .Int("security", security)
           .Bool("locked", security & 0x01),
       "block " + std::to_string(*block) + "  " + Hex(data, static_cast<std::size_t>(size)) + "  \"" +
           Printable(data, static_cast<std::size_t>(size)) + "\"  security status " + Hex(&security, 1) +
           (security & 0x01 ? " (locked)" : ""));
  return kExitOk;
}

int WriteBlock(const Args& args, Connection& link) {
  VicinityUid uid;
  if (!ParseVicinityUid(args, args.positional[0], uid)) return kExitUsage;
  const auto block = NumberArg(args, args.positional[1], "a block number 0-255", 0, 255);
  if (!block) return kExitUsage;
  auto data = ParseHex(args.positional[2]);
  if (!data || (data->size() != 4 && data->size() != 8))
    return UsageError(args.command, "the block data are 4 or 8 hex bytes, e.g. \"11 22 33 44\"");
  const int size = SizeOption(args);
  if (size < 0) return kExitUsage;
  if (size != 0 && size != static_cast<int>(data->size()))
    return UsageError(args.command, "--size " + std::to_string(size) + " but " +
                                        std::to_string(data->size()) + " data bytes");
  if (const int e = SwitchTo15693(link)) return e;
  if (const int e = WriteVicinityBlock(link, uid, *block, static_cast<int>(data->size()), data->data()))
    return e;
  Emit(TagRecord(args, uid).Int("block", *block).Hex("written", *data),
       "block " + std::to_string(*block) + " written: " + Hex(*data));
  return kExitOk;
}

int SystemInfo(const Args& args, Connection& link) {
  VicinityUid uid;
  if (!ParseVicinityUid(args, args.positional[0], uid)) return kExitUsage;
  if (const int e = SwitchTo15693(link)) return e;
  unsigned char state = kUid4ByteBlocks, flags = 0, uid_out[kVicinityUidSize], dsfid = 0, afi = 0,
                memory[2] = {0, 0}, ic_reference = 0, error = 0;
  const int r = GetSystemInformation(link.adr(), &state, uid.data(), &flags, uid_out, &dsfid, &afi, memory,
                                     &ic_reference, &error, link.port());
  if (r != RESULT_OK) return Fail("GetSystemInformation", r, kIso15693Error, error);
  const VicinityUid got(uid_out, uid_out + kVicinityUidSize);
  Record rec = TagRecord(args, got).Int("flags", flags);
  std::string text = "UID           " + ShownUid(args, got) + "\nflags         " + Hex(&flags, 1);
  if (flags & 0x01) {
    rec.Int("dsfid", dsfid);
    text += "\nDSFID         " + Hex(&dsfid, 1);
  }
  if (flags & 0x02) {
    rec.Int("afi", afi);
    text += "\nAFI           " + Hex(&afi, 1);
  }
  if (flags & 0x04) {
    rec.Int("blocks", memory[0] + 1).Int("block_size", (memory[1] & 0x1F) + 1);
    text += "\nmemory        " + std::to_string(memory[0] + 1) + " blocks of " +
            std::to_string((memory[1] & 0x1F) + 1) + " bytes";
  }
  if (flags & 0x08) {
    rec.Int("ic_reference", ic_reference);
    text += "\nIC reference  " + Hex(&ic_reference, 1);
  }
  Emit(rec, text);
  return kExitOk;
}

bool JsonFile(const std::string& path) { return path.size() > 5 && path.substr(path.size() - 5) == ".json"; }

// The whole tag: its system information for the layout, then every block in as few reads as the
// reader allows.
int Dump(const Args& args, Connection& link) {
  VicinityUid uid;
  const std::string* uid_text = args.Value("--uid");
  if (uid_text != nullptr && !ParseVicinityUid(args, *uid_text, uid)) return kExitUsage;
  if (uid_text != nullptr) {
    if (const int e = SwitchTo15693(link)) return e;
  } else {
    std::vector<VicinityTag> tags;
    if (const int e = InventoryTags(link, tags)) return e;
    if (tags.empty()) {
      Note("no ISO15693 tag in the field");
      return kExitFailure;
    }
    uid = tags.front().uid;
  }
  VicinityLayout layout;
  if (const int e = ReadLayout(link, uid, layout)) return e;
  const auto size = static_cast<std::size_t>(layout.block_size);
  std::vector<unsigned char> data(static_cast<std::size_t>(layout.blocks) * size), security(layout.blocks);
  bool multiple = true;
  {
    Progress progress("iso15693-dump", layout.blocks, "blocks");
    if (const int e =
            ReadVicinityBlocks(link, uid, 0, layout.blocks, layout.block_size, multiple, data.data(),
                               security.data(), [&](int done) { progress.Update(done); }))
      return e;
  }
  const Record tag = TagRecord(args, uid).Int("blocks", layout.blocks).Int("block_size", layout.block_size);
  if (args.positional.empty()) {
    Emit(tag, "UID " + ShownUid(args, uid) + "  " + std::to_string(layout.blocks) + " blocks of " +
                  std::to_string(layout.block_size) + " bytes");
    for (int b = 0; b < layout.blocks; ++b) {
      const unsigned char* d = data.data() + static_cast<std::size_t>(b) * size;
      const bool locked = (security[b] & 0x01) != 0;
      Emit(Record().Int("block", b).Hex("data", d, size).Int("security", security[b]).Bool("locked", locked),
           "block " + std::to_string(b) +
               (b < 10    ? "   "
                : b < 100 ? "  "
                          : " ") +
               " " + Hex(d, size) + "  \"" + Printable(d, size) + "\"" + (locked ? "  locked" : ""));
    }
    return kExitOk;
  }
  const std::string& path = args.positional[0];
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (JsonFile(path)) {
    nlohmann::ordered_json j = {{"family", "ISO15693"},
                                {"uid", ShownUid(args, uid)},
                                {"uid_wire", WireUid(uid)},
                                {"block_size", layout.block_size}};
    nlohmann::ordered_json blocks = nlohmann::ordered_json::object(),
                           locked = nlohmann::ordered_json::array();
    for (int b = 0; b < layout.blocks; ++b) {
      blocks[std::to_string(b)] = Hex(data.data() + static_cast<std::size_t>(b) * size, size);
      if (security[b] & 0x01) locked.push_back(b);
    }
    j["blocks"] = blocks;
    j["locked"] = locked;
    out << j.dump(2) << "\n";
  } else {
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  }
  out.close();
  if (!out) {
    Note("cannot write " + path);
    return kExitFailure;
  }
  Emit(Record(tag).Str("file", path), std::to_string(layout.blocks) + " blocks of " +
                                          std::to_string(layout.block_size) + " bytes written to " + path);
  return kExitOk;
}

#define VORLEX_UID_HELP                                                                              \
  "UID: the 8 hex bytes as inventory lists them, most significant first (E0 ...; quote them when\n"  \
  "they contain spaces); with --wire-order in the order the reader sends them (E0 last), which is\n" \
  "also how inventory --wire-order lists them and how an emulator deck writes them. A UID that\n"    \
  "ends in E0 and starts otherwise is in that order whether --wire-order is given or not."

}  // namespace

std::string WireUid(const VicinityUid& wire) { return Hex(wire); }

std::string ShownUid(const Args& args, const VicinityUid& wire) {
  return args.Has("--wire-order") ? Hex(wire) : Hex(Reversed(wire));
}

bool ParseVicinityUid(const Args& args, const std::string& text, VicinityUid& wire) {
  const auto bytes = ParseHex(text);
  if (!bytes || bytes->size() != kVicinityUidSize) {
    UsageError(args.command,
               "a UID is 8 hex bytes as inventory lists them, e.g. \"E0 04 01 00 67 45 23 01\"");
    return false;
  }
  // Every ISO15693 UID's most significant byte is E0: one that ends in E0 and starts otherwise was
  // copied in the order the reader sends it, and is taken so.
  const bool wire_order = args.Has("--wire-order") || (bytes->back() == 0xE0 && bytes->front() != 0xE0);
  wire = wire_order ? *bytes : Reversed(*bytes);
  return true;
}

int SwitchTo15693(Connection& link) {
  if (const int e = link.Connect()) return e;
  const int r = ChangeTo15693(link.adr(), link.port());
  return r == RESULT_OK ? kExitOk : Fail("ChangeTo15693", r);
}

int InventoryTags(Connection& link, std::vector<VicinityTag>& tags) {
  if (const int e = SwitchTo15693(link)) return e;
  unsigned char state = 0, records[kMaxRecords * kRecordSize], count = 0;
  const int r = Inventory(link.adr(), &state, nullptr, records, &count, link.port());
  if (r == 0x0E) return kExitOk;  // no tag answered
  if (r != RESULT_OK) return Fail("Inventory", r);
  for (int i = 0; i < count; ++i) {
    const unsigned char* rec = records + i * kRecordSize;
    tags.push_back({rec[0], VicinityUid(rec + 1, rec + 1 + kVicinityUidSize)});
  }
  return kExitOk;
}

int ReadLayout(Connection& link, const VicinityUid& uid, VicinityLayout& layout) {
  unsigned char state = kUid4ByteBlocks, flags = 0, uid_out[kVicinityUidSize], dsfid = 0, afi = 0,
                memory[2] = {0, 0}, ic_reference = 0, error = 0;
  VicinityUid u = uid;
  const int r = GetSystemInformation(link.adr(), &state, u.data(), &flags, uid_out, &dsfid, &afi, memory,
                                     &ic_reference, &error, link.port());
  if (r != RESULT_OK) return Fail("GetSystemInformation", r, kIso15693Error, error);
  if (flags & 0x04) {
    layout.blocks = memory[0] + 1;
    layout.block_size = (memory[1] & 0x1F) + 1;
  }
  if (layout.block_size != 4 && layout.block_size != 8) {
    Note("the tag reports blocks of " + std::to_string(layout.block_size) +
         " bytes; the reader reads 4 or 8");
    return kExitFailure;
  }
  return kExitOk;
}

int ReadVicinityBlock(Connection& link, const VicinityUid& uid, int block, int size, unsigned char* data,
                      unsigned char* security) {
  VicinityUid u = uid;
  unsigned char state = size == 4 ? kUid4ByteBlocks : kUid8ByteBlocks, error = 0;
  const int r = ReadSingleBlock(link.adr(), &state, u.data(), block, security, data, &error, link.port());
  return r == RESULT_OK ? kExitOk : Fail("ReadSingleBlock", r, kIso15693Error, error);
}

int ReadVicinityBlocks(Connection& link, const VicinityUid& uid, int first, int count, int size,
                       bool& multiple, unsigned char* data, unsigned char* security,
                       const std::function<void(int)>& done) {
  // One answer carries 251 bytes: a security status byte and the data of each block.
  const int most = kMaxAnswerData / (1 + size);
  unsigned char status[kMaxAnswerData];
  for (int at = 0; at < count;) {
    VicinityUid u = uid;
    unsigned char* out = data + static_cast<std::size_t>(at) * static_cast<std::size_t>(size);
    unsigned char* sec = security != nullptr ? security + at : status;
    if (multiple) {
      unsigned char state = size == 4 ? kUid4ByteBlocks : kUid8ByteBlocks, error = 0;
      const int n = std::min(most, count - at);
      const int r =
          ReadMultipleBlock(link.adr(), &state, u.data(), first + at, n, sec, out, &error, link.port());
      if (r == RESULT_OK) {
        at += n;
        if (done) done(at);
        continue;
      }
      // The tag has no multiple-block read (or not this one): one block at a time then.
      const bool unsupported = r == kIso15693Error && (error == 0x01 || error == 0x02 || error == 0x03);
      if (!unsupported)
        return Fail("ReadMultipleBlock (block " + std::to_string(first + at) + ")", r, kIso15693Error, error);
      multiple = false;
    }
    if (const int e = ReadVicinityBlock(link, uid, first + at, size, out, sec)) return e;
    if (done) done(++at);
  }
  return kExitOk;
}

int WriteVicinityBlock(Connection& link, const VicinityUid& uid, int block, int size,
                       const unsigned char* data) {
  VicinityUid u = uid;
  std::vector<unsigned char> d(data, data + size);
  unsigned char state = size == 4 ? kUid4ByteBlocks : kUid8ByteBlocks, error = 0;
  const int r = WriteSingleBlock(link.adr(), &state, u.data(), block, d.data(), &error, link.port());
  return r == RESULT_OK ? kExitOk : Fail("WriteSingleBlock", r, kIso15693Error, error);
}

std::vector<Command> Iso15693Commands() {
  return {
      {"inventory",
       "[--wire-order]",
       "list the ISO15693 tags in the field (DSFID and UID)",
       "Switches the reader to ISO15693 and runs one inventory. UIDs are shown most significant byte\n"
       "first; --wire-order shows them as the reader sends them.",
       {"--wire-order"},
       true,
       0,
       0,
       Inventory15693},
      {"read-block",
       "UID BLOCK [--size 4|8] [--wire-order]",
       "read one block of an ISO15693 tag",
       VORLEX_UID_HELP "\nBLOCK: 0-255. --size: the tag's block size in bytes (default: what its system\n"
                       "information reports).",
       {"--size", "--wire-order"},
       true,
       2,
       2,
       ReadBlock},
      {"write-block",
       "UID BLOCK HEX [--size 4|8] [--wire-order]",
       "write one block of an ISO15693 tag",
       "HEX: the 4 or 8 bytes of the block; their count gives the block size.",
       {"--size", "--wire-order"},
       true,
       3,
       3,
       WriteBlock},
      {"iso15693-dump",
       "[FILE] [--uid UID] [--wire-order]",
       "read a whole ISO15693 tag",
       "Reads every block of the first ISO15693 tag in the field (or the one --uid names; "
       "UID as for\nsysinfo), in multiple-block reads where the tag takes them. Without FILE each block "
       "is printed\n(with --json one object a block, after the tag's); FILE ending in .json: {\"family\", "
       "\"uid\",\n\"uid_wire\", \"block_size\", \"blocks\": {\"0\": \"hex\", ...}, \"locked\": [block "
       "numbers]};"
       " any other name:\nthe binary form, every block's bytes in order.",
       {"--uid", "--wire-order"},
       true,
       0,
       1,
       Dump},
      {"sysinfo",
       "UID [--wire-order]",
       "an ISO15693 tag's system information",
       VORLEX_UID_HELP,
       {"--wire-order"},
       true,
       1,
       1,
       SystemInfo},
  };
}

}  // namespace cli
