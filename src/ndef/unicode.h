// The text conversions of Text records. Each takes an output pointer that may be null: a first
// call with null measures, a second writes exactly that many bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace vorlex::ndef {

// UTF-8 to UTF-16 big-endian without a byte order mark: the count of bytes it takes, or nothing
// when the input is no valid UTF-8 (overlong forms, surrogates, values past U+10FFFF, cut sequences).
std::optional<size_t> Utf8ToUtf16(const uint8_t* in, size_t n, uint8_t* out);

// UTF-16 (big-endian, or as a leading byte order mark says, the mark dropped) to UTF-8: the count
// of bytes. An unpaired surrogate and a last odd byte each become U+FFFD, so nothing is refused.
size_t Utf16ToUtf8(const uint8_t* in, size_t n, uint8_t* out);

}  // namespace vorlex::ndef
