// NDEF messages in the tool's terms: records as byte vectors, the URI and Text types the tool reads
// and writes, and the TLV around a message on a tag. The codec is the library's (the Ndef_
// functions); this is only their shape for C++.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace cli::ndef {

using Bytes = std::vector<std::uint8_t>;

// Type name formats.
inline constexpr std::uint8_t kEmpty = 0x00, kWellKnown = 0x01, kMedia = 0x02, kAbsoluteUri = 0x03,
                              kExternal = 0x04, kUnknown = 0x05, kUnchanged = 0x06;

struct Record {
  std::uint8_t tnf = kWellKnown;
  Bytes type, id, payload;
  bool operator==(const Record&) const = default;
};

// The records of a message; nothing and the reason in `error` when the bytes are no whole message
// (a record cut short, a first record without MB, bytes after the ME record, chunks, which the
// tool does not join, or a reserved type name format).
std::optional<std::vector<Record>> Parse(const Bytes& message, std::string& error);

// The message of these records: MB on the first, ME on the last, short records where the payload
// allows. Empty for no records, and for records no message carries (a type or ID over 255 bytes).
Bytes Build(const std::vector<Record>& records);

// A URI record, its prefix abbreviated to the code of the longest one that matches.
Record UriRecord(const std::string& uri);
// A Text record in UTF-8 with its language code (1-63 printable ASCII characters); nothing for
// another code.
std::optional<Record> TextRecord(const std::string& text, const std::string& lang);

// The URI of a URI record (the prefix written out); nothing for another record or a reserved prefix code.
std::optional<std::string> UriOf(const Record& r);
struct Text {
  std::string lang, text;  // the text as UTF-8 (a UTF-16 text is converted)
};
std::optional<Text> TextOf(const Record& r);

// Where the first NDEF TLV of a tag's data area holds its message (NULL TLVs and other TLVs before
// it passed over). Nothing when there is no NDEF TLV before the terminator or the end, or it runs
// past the end; `error` says which.
struct TlvPlace {
  std::size_t value_offset = 0, length = 0;
};
std::optional<TlvPlace> FindNdefTlv(const std::vector<std::uint8_t>& area, std::string& error);

// The NDEF TLV of a message followed by the terminator; empty for a message over 65534 bytes.
Bytes Tlv(const Bytes& message);

}  // namespace cli::ndef
