// ndef read / ndef write: the NDEF message of the first NDEF-formatted tag in the field (or the one
// --uid names): an NFC Forum Type 5 tag (ISO15693 blocks) or Type 2 tag (Ultralight pages).
#include <algorithm>
#include <cstdio>
#include <memory>

#include "commands.h"
#include "hex.h"
#include "ndef.h"
#include "output.h"
#include "result.h"
#include "type_a.h"
#include "vicinity.h"
#include "vorlex.h"

namespace cli {

namespace {

constexpr unsigned char kMagic = 0xE1, kMagicLarge = 0xE2;
constexpr int kPageSize = 4, kCcPage = 3, kFirstDataPage = 4;
constexpr unsigned char kNullTlv = 0x00, kNdefTlv = 0x03, kTerminatorTlv = 0xFE;
// The first read of a Type 5 tag: its capability container (4 or 8 bytes) and the head of the data
// area, enough for the first TLV's type and length and for the whole of a short message, which
// then takes no second read.
constexpr std::size_t kHeadBytes = 32;

// One NDEF tag: where its data area lies and how to read and write it in its own units.
class NdefTag {
 public:
  virtual ~NdefTag() = default;
  virtual std::string family() const = 0;
  virtual std::string uid() const = 0;
  // Reads the capability container: kExitOk, or kExitFailure after saying why the tag cannot
  // serve (quiet: without a word, for a probe).
  virtual int Open(bool for_write, bool quiet = false) = 0;
  virtual int ReadArea(std::vector<unsigned char>& area) = 0;
  // Writes bytes from the start of the data area, whole units, the unit holding the message
  // length last, so that an interrupted write leaves an empty message rather than a broken one.
  virtual int WriteArea(const std::vector<unsigned char>& bytes) = 0;
  virtual std::size_t area_size() const = 0;
};

int Refuse(const std::string& why, bool quiet = false) {
  if (!quiet) Note(why);
  return kExitFailure;
}

// The data area of `size` bytes up to the end of its NDEF TLV, read no further: the TLVs' lengths
// say how far. `fetch(n)` makes the first n bytes of the area readable (an exit code), `byte(i)`
// reads one, `bytes(n)` gives the first n.
template <class Fetch, class ByteAt, class Bytes>
int ReadUpToNdefTlv(std::size_t size, Fetch fetch, ByteAt byte, std::vector<unsigned char>& area,
                    Bytes bytes) {
  std::size_t at = 0;
  while (at < size) {
    if (const int e = fetch(std::min(size, at + 4))) return e;  // the TLV's type and length
    const unsigned char type = byte(at);
    if (type == kNullTlv) {
      ++at;
      continue;
    }
    if (type == kTerminatorTlv || at + 1 >= size) break;
    std::size_t length = byte(at + 1), head = 2;
    if (length == 0xFF && at + 3 < size) {
      length = static_cast<std::size_t>(byte(at + 2)) << 8 | byte(at + 3);
      head = 4;
    }
    at = std::min(size, at + head + length);
    if (type == kNdefTlv) break;
  }
  if (const int e = fetch(at)) return e;
  area = bytes(at);
  return kExitOk;
}

class Type2Tag : public NdefTag {
 public:
  Type2Tag(Connection& link, TypeACard card) : link_(link), card_(std::move(card)) {}
  std::string family() const override { return "ISO14443A"; }
  std::string uid() const override { return Hex(card_.uid); }
  std::size_t area_size() const override { return size_; }

  int Open(bool for_write, bool quiet) override {
    // Pages 3-6: the capability container and the first TLV's head.
    if (const int e = Fetch(16)) return e;
    const unsigned char* pages = memory_.data();
    if (pages[0] != kMagic)
      return Refuse("the Ultralight " + uid() + " is not NDEF-formatted (no capability container)", quiet);
    if ((pages[1] >> 4) > 1)
      return Refuse("the tag's NDEF mapping version is newer than the tool reads", quiet);
    if ((pages[3] >> 4) != 0) return Refuse("the tag does not allow reading its NDEF message", quiet);
    if (for_write && (pages[3] & 0x0F) != 0) return Refuse("the tag's NDEF message is read-only", quiet);
    size_ = static_cast<std::size_t>(pages[2]) * 8;
    // Page numbers are one byte: an area beyond page 255 would wrap onto the tag's first pages.
    if (size_ > static_cast<std::size_t>(256 - kFirstDataPage) * kPageSize)
      return Refuse("the tag's capability container claims " + std::to_string(size_) +
                        " bytes, more than one-byte page numbers reach",
                    quiet);
    return kExitOk;
  }

  int ReadArea(std::vector<unsigned char>& area) override {
    return ReadUpToNdefTlv(
        size_, [&](std::size_t n) { return Fetch(kPageSize + n); },
        [&](std::size_t i) { return Byte(kPageSize + i); }, area,
        [&](std::size_t n) {
          return std::vector<unsigned char>(memory_.begin() + kPageSize,
                                            memory_.begin() + static_cast<std::ptrdiff_t>(kPageSize + n));
        });
  }

  int WriteArea(const std::vector<unsigned char>& bytes) override {
    std::vector<unsigned char> padded = bytes;
    padded.resize((bytes.size() + kPageSize - 1) / kPageSize * kPageSize, 0);
    std::vector<unsigned char> first(padded.begin(), padded.begin() + kPageSize), empty = first;
    // The length of the message (one byte, or FF and two): none until the rest is there.
    if (first[1] == 0xFF)
      empty[2] = empty[3] = 0;
    else
      empty[1] = 0;
    if (const int e = Write(0, empty)) return e;
    for (std::size_t p = 1; p * kPageSize < padded.size(); ++p)
      if (const int e = Write(p, std::vector<unsigned char>(
                                     padded.begin() + static_cast<std::ptrdiff_t>(p * kPageSize),
                                     padded.begin() + static_cast<std::ptrdiff_t>((p + 1) * kPageSize))))
        return e;
    memory_.clear();  // what was read is no longer what the tag holds
    return Write(0, first);
  }

 private:
  // The tag's pages from the capability container's on, at least `n` bytes of them, in memory_:
  // each read brings four pages.
  int Fetch(std::size_t n) {
    while (memory_.size() < n) {
      const int page = kCcPage + static_cast<int>(memory_.size() / kPageSize);
      unsigned char pages[16], error = 0;
      const int r = ISO14443ARead(link_.adr(), page, pages, &error, link_.port());
      if (r != RESULT_OK)
        return Fail("ISO14443ARead (page " + std::to_string(page) + ")", r, kIso14443AError, error);
      memory_.insert(memory_.end(), pages, pages + sizeof pages);
    }
    return kExitOk;
  }
  unsigned char Byte(std::size_t i) const { return i < memory_.size() ? memory_[i] : 0; }
  int Write(std::size_t area_page, std::vector<unsigned char> data) {
    const int page = kFirstDataPage + static_cast<int>(area_page);
    unsigned char error = 0;
    const int r = ISO14443AULWrite(link_.adr(), page, data.data(), &error, link_.port());
    return r == RESULT_OK
               ? kExitOk
               : Fail("ISO14443AULWrite (page " + std::to_string(page) + ")", r, kIso14443AError, error);
  }

  Connection& link_;
  TypeACard card_;
  std::vector<unsigned char> memory_;  // the pages read, from the capability container's on
  std::size_t size_ = 0;
};

class Type5Tag : public NdefTag {
 public:
  Type5Tag(const Args& args, Connection& link, VicinityUid uid)
      : args_(args), link_(link), uid_(std::move(uid)) {}
  std::string family() const override { return "ISO15693"; }
  std::string uid() const override { return ShownUid(args_, uid_); }
  std::size_t area_size() const override { return size_; }

  int Open(bool for_write, bool quiet) override {
    if (!layout_known_) {
      if (const int e = ReadLayout(link_, uid_, layout_)) return e;
      layout_known_ = true;
    }
    if (const int e = Fetch(kHeadBytes)) return e;
    const unsigned char* cc = memory_.data();
    if (cc[0] != kMagic && cc[0] != kMagicLarge)
      return Refuse("the tag " + uid() + " is not NDEF-formatted (no capability container)", quiet);
    if ((cc[1] >> 6) > 1) return Refuse("the tag's NDEF mapping version is newer than the tool reads", quiet);
    if (((cc[1] >> 2) & 0x03) != 0) return Refuse("the tag does not allow reading its NDEF message", quiet);
    if (for_write && (cc[1] & 0x03) != 0) return Refuse("the tag's NDEF message is read-only", quiet);
    // MLEN in byte 2 counts 8-byte units; 0 means the eight-byte form, MLEN in bytes 6-7.
    cc_size_ = cc[2] != 0 ? 4 : 8;
    const std::size_t units = cc[2] != 0 ? cc[2] : (static_cast<std::size_t>(cc[6]) << 8 | cc[7]);
    const std::size_t memory = static_cast<std::size_t>(layout_.blocks * layout_.block_size);
    size_ = std::min(units * 8, memory > cc_size_ ? memory - cc_size_ : 0);
    // Byte 3 bit 0: the tag takes multiple-block reads.
    multiple_ = multiple_ && (cc[3] & 0x01) != 0;
    return kExitOk;
  }

  int ReadArea(std::vector<unsigned char>& area) override {
    return ReadUpToNdefTlv(
        size_, [&](std::size_t n) { return Fetch(cc_size_ + n); }, [&](std::size_t i) { return Byte(i); },
        area,
        [&](std::size_t n) {
          return std::vector<unsigned char>(memory_.begin() + static_cast<std::ptrdiff_t>(cc_size_),
                                            memory_.begin() + static_cast<std::ptrdiff_t>(cc_size_ + n));
        });
  }

  int WriteArea(const std::vector<unsigned char>& bytes) override {
    const std::size_t bs = static_cast<std::size_t>(layout_.block_size);
    const std::size_t from = cc_size_, to = cc_size_ + bytes.size();
    const std::size_t first_block = from / bs, last_block = (to - 1) / bs;
    std::vector<unsigned char> image;  // the blocks touched, as they are and then changed
    if (const int e = ReadBytes(first_block * bs, (last_block + 1 - first_block) * bs, image)) return e;
    std::vector<unsigned char> empty = image;
    std::copy(bytes.begin(), bytes.end(),
              image.begin() + static_cast<std::ptrdiff_t>(from - first_block * bs));
    std::copy(bytes.begin(), bytes.end(),
              empty.begin() + static_cast<std::ptrdiff_t>(from - first_block * bs));
    // The length of the message (the TLV's second byte, or three) stays zero until the rest is there.
    const std::size_t length_at = from - first_block * bs + 1;
    const std::size_t length_bytes = bytes.size() > 1 && bytes[1] == 0xFF ? 3 : 1;
    for (std::size_t k = 0; k < length_bytes; ++k) empty[length_at + k] = 0;
    auto write = [&](const std::vector<unsigned char>& img, std::size_t b) {
      return WriteVicinityBlock(link_, uid_, static_cast<int>(b), layout_.block_size,
                                img.data() + (b - first_block) * bs);
    };
    const std::size_t length_block = first_block + (length_at + length_bytes - 1) / bs;
    for (std::size_t b = first_block; b <= length_block; ++b)
      if (const int e = write(empty, b)) return e;
    for (std::size_t b = length_block + 1; b <= last_block; ++b)
      if (const int e = write(image, b)) return e;
    for (std::size_t b = first_block; b <= length_block; ++b)
      if (const int e = write(image, b)) return e;
    memory_.clear();  // what was read is no longer what the tag holds
    return kExitOk;
  }

 private:
  int ReadBytes(std::size_t from, std::size_t n, std::vector<unsigned char>& out) {
    if (const int e = Fetch(from + n)) return e;
    out.assign(memory_.begin() + static_cast<std::ptrdiff_t>(from),
               memory_.begin() + static_cast<std::ptrdiff_t>(from + n));
    return kExitOk;
  }

  // The tag's memory from block 0 up to at least `n` bytes (or its end) in memory_, the blocks not
  // yet read in as few reads as the tag takes.
  int Fetch(std::size_t n) {
    const std::size_t bs = static_cast<std::size_t>(layout_.block_size);
    const std::size_t total = static_cast<std::size_t>(layout_.blocks);
    const std::size_t have = memory_.size() / bs, want = std::min(total, (n + bs - 1) / bs);
    if (want <= have) return kExitOk;
    std::vector<unsigned char> blocks((want - have) * bs);
    if (const int e = ReadVicinityBlocks(link_, uid_, static_cast<int>(have), static_cast<int>(want - have),
                                         layout_.block_size, multiple_, blocks.data(), nullptr))
      return e;
    memory_.insert(memory_.end(), blocks.begin(), blocks.end());
    return kExitOk;
  }
  unsigned char Byte(std::size_t area_offset) const {
    const std::size_t i = cc_size_ + area_offset;
    return i < memory_.size() ? memory_[i] : 0;
  }

  const Args& args_;
  Connection& link_;
  VicinityUid uid_;
  VicinityLayout layout_;
  bool layout_known_ = false;
  bool multiple_ = true;               // the tag takes multiple-block reads (its CC says so)
  std::vector<unsigned char> memory_;  // the blocks read, from block 0 on
  std::size_t cc_size_ = 4, size_ = 0;
};

// The tag to work on: --uid's (8 bytes: ISO15693, 7: Ultralight), else the first formatted one.
int FindNdefTag(const Args& args, Connection& link, bool for_write, std::unique_ptr<NdefTag>& tag) {
  const std::string* uid_text = args.Value("--uid");
  std::optional<std::vector<unsigned char>> uid;
  if (uid_text != nullptr) {
    uid = ParseHex(*uid_text);
    if (!uid || (uid->size() != 8 && uid->size() != 7))
      return UsageError(args.command, "--uid names an ISO15693 tag (8 bytes) or an Ultralight (7 bytes)");
  }
  if (!uid || uid->size() == 8) {
    VicinityUid wanted;
    if (uid && !ParseVicinityUid(args, *uid_text, wanted)) return kExitUsage;
    std::vector<VicinityTag> tags;
    if (const int e = InventoryTags(link, tags)) return e;
    for (const VicinityTag& t : tags) {
      if (uid && t.uid != wanted) continue;
      tag = std::make_unique<Type5Tag>(args, link, t.uid);
      if (uid) return tag->Open(for_write);
      if (tag->Open(false, true) == kExitOk) return tag->Open(for_write);
    }
    if (uid) return Refuse("no ISO15693 tag with UID " + *uid_text + " answered");
  }
  TypeACard card;
  std::unique_ptr<NdefTag> found;
  const int e = FindTypeA(
      link, uid ? &*uid : nullptr,
      [&](const TypeACard& c) {
        if (!IsUltralight(c)) return false;
        found = std::make_unique<Type2Tag>(link, c);
        return found->Open(false, true) == kExitOk;
      },
      "NDEF-formatted tag", card);
  if (e) return e;
  // The tag the search opened, with what it read, unless the card was named and not probed.
  if (found == nullptr || found->uid() != Hex(card.uid)) found = std::make_unique<Type2Tag>(link, card);
  tag = std::move(found);
  return tag->Open(for_write);
}

int NdefRead(const Args& args, Connection& link) {
  std::unique_ptr<NdefTag> tag;
  if (const int e = FindNdefTag(args, link, false, tag)) return e;
  std::vector<unsigned char> area;
  if (const int e = tag->ReadArea(area)) return e;
  std::string error;
  const auto place = ndef::FindNdefTlv(area, error);
  if (!place) return Refuse(tag->family() + " " + tag->uid() + ": " + error);
  const ndef::Bytes message(area.begin() + static_cast<std::ptrdiff_t>(place->value_offset),
                            area.begin() + static_cast<std::ptrdiff_t>(place->value_offset + place->length));
  if (message.empty()) {
    Emit(Record().Str("family", tag->family()).Str("uid", tag->uid()).Int("records", 0),
         tag->family() + " " + tag->uid() + ": an empty NDEF message");
    return kExitOk;
  }
  const auto records = ndef::Parse(message, error);
  if (!records) return Refuse(tag->family() + " " + tag->uid() + ": the NDEF message is broken: " + error);
  for (std::size_t i = 0; i < records->size(); ++i) {
    const ndef::Record& r = (*records)[i];
    Record rec;
    rec.Str("family", tag->family())
        .Str("uid", tag->uid())
        .Int("record", static_cast<long long>(i))
        .Int("tnf", r.tnf);
    rec.Str("type", std::string(r.type.begin(), r.type.end()));
    std::string text;
    if (const auto uri = ndef::UriOf(r)) {
      rec.Str("uri", *uri);
      text = "URI   " + *uri;
    } else if (const auto t = ndef::TextOf(r)) {
      rec.Str("lang", t->lang).Str("text", t->text);
      text = "Text  [" + t->lang + "] " + t->text;
    } else {
      rec.Hex("payload", r.payload);
      text = "type " + std::string(r.type.begin(), r.type.end()) + " (TNF " + std::to_string(r.tnf) + ")  " +
             Hex(r.payload);
    }
    Emit(rec, text);
  }
  return kExitOk;
}

int NdefWrite(const Args& args, Connection& link) {
  const std::string* uri = args.Value("--uri");
  const std::string* text = args.Value("--text");
  if ((uri == nullptr) == (text == nullptr))
    return UsageError(args.command, "ndef write takes one of --uri URI or --text TEXT");
  const std::string lang = args.Value("--lang") ? *args.Value("--lang") : "en";
  const std::optional<ndef::Record> record = uri ? ndef::UriRecord(*uri) : ndef::TextRecord(*text, lang);
  if (!record)
    return UsageError(args.command, "--lang is a language code of 1-63 printable ASCII characters");
  if (uri && uri->empty()) return UsageError(args.command, "--uri is empty");
  if (!text && args.Has("--lang")) return UsageError(args.command, "--lang goes with --text");
  const ndef::Bytes message = ndef::Build({*record});
  const ndef::Bytes tlv = ndef::Tlv(message);
  std::unique_ptr<NdefTag> tag;
  if (const int e = FindNdefTag(args, link, true, tag)) return e;
  if (tlv.size() > tag->area_size())
    return Refuse("the message needs " + std::to_string(tlv.size()) + " bytes; the tag holds " +
                  std::to_string(tag->area_size()));
  if (const int e = tag->WriteArea(tlv)) return e;
  Emit(Record()
           .Str("family", tag->family())
           .Str("uid", tag->uid())
           .Int("bytes", static_cast<long long>(message.size())),
       "NDEF message of " + std::to_string(message.size()) + " bytes written to " + tag->family() + " " +
           tag->uid());
  return kExitOk;
}

int Ndef(const Args& args, Connection& link) {
  const std::string& verb = args.positional[0];
  if (verb == "read") return NdefRead(args, link);
  if (verb == "write") return NdefWrite(args, link);
  return UsageError(args.command, "ndef read or ndef write");
}

}  // namespace

std::vector<Command> NdefCommands() {
  return {
      {"ndef",
       "read|write [--uri URI | --text TEXT [--lang en]] [--uid UID] [--wire-order]",
       "read or write the NDEF message of a tag",
       "Works on the first NDEF-formatted tag in the field (ISO15693 tags first, then Ultralights),\n"
       "or the one --uid names (8 bytes: ISO15693, most significant first unless --wire-order; 7:\n"
       "Ultralight). read prints each record (URI, Text, or the type and payload of any other);\n"
       "write replaces the message with one URI or Text record. A tag without a capability container\n"
       "is not formatted here: that would be for good on an Ultralight.",
       {"--uri", "--text", "--lang", "--uid", "--wire-order"},
       true,
       1,
       1,
       Ndef},
  };
}

}  // namespace cli
