#include "ntag424/sdm.h"

#include <algorithm>

#include "desfire/ev2_session.h"

namespace vorlex::sim::ntag424 {
namespace {

using desfire::Cipher;
using desfire::Wipe;

constexpr size_t kUidChars = 14, kCounterChars = 6, kPiccChars = 32, kMacChars = 16;

void Put24(Bytes& out, uint32_t v) {
  for (int i = 0; i < 3; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

bool IsKey(uint8_t n) { return n <= 4; }

void Place(Bytes& file, size_t at, const Bytes& text) {
  std::copy(text.begin(), text.end(), file.begin() + static_cast<std::ptrdiff_t>(at));
}

}  // namespace

Bytes EncodeSdm(const SdmSettings& s) {
  Bytes out{static_cast<uint8_t>((s.uid ? kSdmOptionUid : 0) | (s.counter ? kSdmOptionCounter : 0) |
                                 (s.counter_limit ? kSdmOptionCounterLimit : 0) |
                                 (s.enc_file_data ? kSdmOptionEncFileData : 0) | kSdmOptionAscii),
            static_cast<uint8_t>(0xF0 | s.counter_access),
            static_cast<uint8_t>(s.meta_read << 4 | s.file_read)};
  if (s.meta_read == 0xE) {
    if (s.uid) Put24(out, s.uid_offset);
    if (s.counter) Put24(out, s.counter_offset);
  } else if (IsKey(s.meta_read)) {
    Put24(out, s.picc_data_offset);
  }
  if (s.file_read != 0xF) {
    Put24(out, s.mac_input_offset);
    if (s.enc_file_data) {
      Put24(out, s.enc_offset);
      Put24(out, s.enc_length);
    }
    Put24(out, s.mac_offset);
  }
  if (s.counter_limit) Put24(out, s.counter_limit_value);
  return out;
}

std::optional<SdmSettings> DecodeSdm(const Bytes& p, size_t file_size, size_t* taken, bool* too_short) {
  *too_short = false;
  size_t at = 0;
  auto u24 = [&](uint32_t* v) {
    if (at + 3 > p.size()) {
      *too_short = true;
      return false;
    }
    *v = p[at] | p[at + 1] << 8 | static_cast<uint32_t>(p[at + 2]) << 16;
    at += 3;
    return true;
  };
  if (p.size() < 3) {
    *too_short = true;
    return std::nullopt;
  }
  SdmSettings s;
  const uint8_t options = p[0];
  // ASCII is the only encoding; the other bits are reserved.
  if (!(options & kSdmOptionAscii) || (options & 0x0E)) return std::nullopt;
  s.uid = options & kSdmOptionUid;
  s.counter = options & kSdmOptionCounter;
  s.counter_limit = options & kSdmOptionCounterLimit;
  s.enc_file_data = options & kSdmOptionEncFileData;
  s.counter_access = p[1] & 0x0F;
  s.meta_read = p[2] >> 4;
  s.file_read = p[2] & 0x0F;
  at = 3;
  auto fits = [&](uint32_t offset, size_t length) { return offset + length <= file_size; };
  bool ok = (IsKey(s.counter_access) || s.counter_access >= 0xE) &&
            (IsKey(s.meta_read) || s.meta_read >= 0xE) && (IsKey(s.file_read) || s.file_read == 0xF);
  if (s.meta_read == 0xE) {
    if (s.uid && !u24(&s.uid_offset)) return std::nullopt;
    if (s.counter && !u24(&s.counter_offset)) return std::nullopt;
    ok = ok && (!s.uid || fits(s.uid_offset, kUidChars)) &&
         (!s.counter || fits(s.counter_offset, kCounterChars));
  } else if (IsKey(s.meta_read)) {
    if (!u24(&s.picc_data_offset)) return std::nullopt;
    ok = ok && (s.uid || s.counter) && fits(s.picc_data_offset, kPiccChars);
  }
  if (s.file_read != 0xF) {
    if (!u24(&s.mac_input_offset)) return std::nullopt;
    if (s.enc_file_data && (!u24(&s.enc_offset) || !u24(&s.enc_length))) return std::nullopt;
    if (!u24(&s.mac_offset)) return std::nullopt;
    ok = ok && fits(s.mac_offset, kMacChars) && s.mac_input_offset <= s.mac_offset;
    if (s.enc_file_data)
      ok = ok && s.uid && s.counter && s.enc_length > 0 && s.enc_length % 32 == 0 &&
           s.mac_input_offset <= s.enc_offset && s.enc_offset + s.enc_length <= s.mac_offset;
  } else {
    ok = ok && !s.enc_file_data;
  }
  if (s.counter_limit && !u24(&s.counter_limit_value)) return std::nullopt;
  *taken = at;
  if (!ok) return std::nullopt;
  return s;
}

Bytes PiccData(const Bytes& uid, uint32_t counter, bool with_uid, bool with_counter, const Bytes& random) {
  // Built at its full size up front (GCC 12 misreads an insert behind a short vector as an overflow).
  Bytes d(16, 0);
  d[0] = static_cast<uint8_t>((with_uid ? 0x80 | uid.size() : 0) | (with_counter ? 0x40 : 0));
  size_t at = 1;
  if (with_uid) {
    std::copy(uid.begin(), uid.end(), d.begin() + 1);
    at += uid.size();
  }
  for (int i = 0; with_counter && i < 3; ++i) d[at++] = static_cast<uint8_t>(counter >> (8 * i));
  for (size_t i = 0; at < 16; ++i) d[at++] = i < random.size() ? random[i] : 0;
  return d;
}

Bytes EncipherPiccData(const Key& meta_read_key, const Bytes& picc_data) {
  uint8_t iv[16] = {};
  return desfire::CbcEncrypt(Cipher::kAes, meta_read_key.data(), iv, picc_data);
}

Key SessionKey(const Key& file_read_key, bool enciphering, const Bytes& uid, uint32_t counter, bool with_uid,
               bool with_counter) {
  Bytes sv(with_uid && uid.size() > 7 ? 32 : 16, 0);
  const uint8_t prefix[] = {static_cast<uint8_t>(enciphering ? 0xC3 : 0x3C),
                            static_cast<uint8_t>(enciphering ? 0x3C : 0xC3),
                            0x00,
                            0x01,
                            0x00,
                            0x80};
  std::copy(std::begin(prefix), std::end(prefix), sv.begin());
  size_t at = 6;
  if (with_uid) {
    std::copy(uid.begin(), uid.end(), sv.begin() + 6);
    at += uid.size();
  }
  for (int i = 0; with_counter && i < 3; ++i) sv[at++] = static_cast<uint8_t>(counter >> (8 * i));
  const uint8_t zero[16] = {};
  Bytes cmac = desfire::Cmac(Cipher::kAes, file_read_key.data(), zero, sv);
  Key k{};
  std::copy(cmac.begin(), cmac.end(), k.begin());
  Wipe(cmac.data(), cmac.size());
  return k;
}

Bytes SdmMac(const Key& file_read_key, const Bytes& uid, uint32_t counter, bool with_uid, bool with_counter,
             const Bytes& input) {
  Key k = SessionKey(file_read_key, false, uid, counter, with_uid, with_counter);
  const uint8_t zero[16] = {};
  const Bytes mac = desfire::TruncatedMac(desfire::Cmac(Cipher::kAes, k.data(), zero, input));
  Wipe(k.data(), k.size());
  return mac;
}

Bytes EncipherFileData(const Key& file_read_key, const Bytes& uid, uint32_t counter, const Bytes& plain) {
  Key k = SessionKey(file_read_key, true, uid, counter, true, true);
  Bytes iv_in;
  Put24(iv_in, counter);
  iv_in.resize(16, 0);
  Bytes iv(16);
  desfire::Ecb(Cipher::kAes, k.data(), iv_in.data(), iv.data(), 16, true);
  const Bytes cipher = desfire::CbcEncrypt(Cipher::kAes, k.data(), iv, plain);
  Wipe(k.data(), k.size());
  return cipher;
}

Bytes AsciiHex(const Bytes& bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  Bytes out;
  for (uint8_t b : bytes) {
    out.push_back(static_cast<uint8_t>(kDigits[b >> 4]));
    out.push_back(static_cast<uint8_t>(kDigits[b & 0x0F]));
  }
  return out;
}

Bytes Mirror(const Bytes& file, const SdmSettings& s, const Key* keys, const Bytes& uid, uint32_t counter,
             const Bytes& random) {
  Bytes out = file;
  if (s.meta_read == 0xE) {
    if (s.uid) Place(out, s.uid_offset, AsciiHex(uid));
    if (s.counter)
      Place(out, s.counter_offset,
            AsciiHex({static_cast<uint8_t>(counter >> 16), static_cast<uint8_t>(counter >> 8),
                      static_cast<uint8_t>(counter)}));
  } else if (IsKey(s.meta_read)) {
    Bytes plain = PiccData(uid, counter, s.uid, s.counter, random);
    Place(out, s.picc_data_offset, AsciiHex(EncipherPiccData(keys[s.meta_read], plain)));
    Wipe(plain.data(), plain.size());
  }
  if (IsKey(s.file_read)) {
    if (s.enc_file_data) {
      const auto from = file.begin() + static_cast<std::ptrdiff_t>(s.enc_offset);
      const Bytes plain(from, from + static_cast<std::ptrdiff_t>(s.enc_length / 2));
      Place(out, s.enc_offset, AsciiHex(EncipherFileData(keys[s.file_read], uid, counter, plain)));
    }
    const auto from = out.begin() + static_cast<std::ptrdiff_t>(s.mac_input_offset);
    const Bytes input(from, out.begin() + static_cast<std::ptrdiff_t>(s.mac_offset));
    Place(out, s.mac_offset, AsciiHex(SdmMac(keys[s.file_read], uid, counter, s.uid, s.counter, input)));
  }
  return out;
}

}  // namespace vorlex::sim::ntag424
