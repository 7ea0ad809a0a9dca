#include "ndef/unicode.h"

namespace vorlex::ndef {
namespace {

constexpr uint32_t kReplacement = 0xFFFD;

// Counts, and writes when there is somewhere to write.
class Out {
 public:
  explicit Out(uint8_t* at) : at_(at) {}
  void Put(uint32_t b) {
    if (at_ != nullptr) at_[count_] = static_cast<uint8_t>(b);
    ++count_;
  }
  size_t count() const { return count_; }

 private:
  uint8_t* at_;
  size_t count_ = 0;
};

void PutUtf8(Out& out, uint32_t cp) {
  if (cp < 0x80) {
    out.Put(cp);
  } else if (cp < 0x800) {
    out.Put(0xC0 | cp >> 6);
    out.Put(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out.Put(0xE0 | cp >> 12);
    out.Put(0x80 | (cp >> 6 & 0x3F));
    out.Put(0x80 | (cp & 0x3F));
  } else {
    out.Put(0xF0 | cp >> 18);
    out.Put(0x80 | (cp >> 12 & 0x3F));
    out.Put(0x80 | (cp >> 6 & 0x3F));
    out.Put(0x80 | (cp & 0x3F));
  }
}

void PutUtf16(Out& out, uint32_t cp) {
  auto unit = [&](uint32_t u) {
    out.Put(u >> 8);
    out.Put(u & 0xFF);
  };
  if (cp < 0x10000) {
    unit(cp);
  } else {
    unit(0xD800 + ((cp - 0x10000) >> 10));
    unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
  }
}

// The code point of the UTF-8 sequence at in[i], i moved past it; nothing for an invalid one.
std::optional<uint32_t> NextUtf8(const uint8_t* in, size_t n, size_t& i) {
  const uint8_t lead = in[i];
  size_t more = 0;
  uint32_t cp = 0, least = 0;
  if (lead < 0x80) {
    ++i;
    return lead;
  } else if ((lead & 0xE0) == 0xC0) {
    more = 1, cp = lead & 0x1F, least = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    more = 2, cp = lead & 0x0F, least = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    more = 3, cp = lead & 0x07, least = 0x10000;
  } else {
    return std::nullopt;
  }
  if (n - i <= more) return std::nullopt;
  for (size_t k = 1; k <= more; ++k) {
    if ((in[i + k] & 0xC0) != 0x80) return std::nullopt;
    cp = cp << 6 | (in[i + k] & 0x3F);
  }
  if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) return std::nullopt;
  i += 1 + more;
  return cp;
}

}  // namespace

std::optional<size_t> Utf8ToUtf16(const uint8_t* in, size_t n, uint8_t* out) {
  Out o(out);
  for (size_t i = 0; i < n;) {
    const std::optional<uint32_t> cp = NextUtf8(in, n, i);
    if (!cp) return std::nullopt;
    PutUtf16(o, *cp);
  }
  return o.count();
}

size_t Utf16ToUtf8(const uint8_t* in, size_t n, uint8_t* out) {
  Out o(out);
  size_t i = 0;
  bool little = false;
  if (n >= 2 && ((in[0] == 0xFF && in[1] == 0xFE) || (in[0] == 0xFE && in[1] == 0xFF))) {
    little = in[0] == 0xFF;
    i = 2;
  }
  auto unit = [&](size_t at) -> uint32_t {
    return little ? (in[at] | in[at + 1] << 8) : (in[at] << 8 | in[at + 1]);
  };
  for (; i + 1 < n; i += 2) {
    uint32_t cp = unit(i);
    if (cp >= 0xD800 && cp < 0xDC00 && i + 3 < n && unit(i + 2) >= 0xDC00 && unit(i + 2) < 0xE000) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (unit(i + 2) - 0xDC00);
      i += 2;
    } else if (cp >= 0xD800 && cp < 0xE000) {
      cp = kReplacement;
    }
    PutUtf8(o, cp);
  }
  if (i < n) PutUtf8(o, kReplacement);  // half a code unit
  return o.count();
}

}  // namespace vorlex::ndef
