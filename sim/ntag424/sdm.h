// Secure dynamic messaging: what the tag mirrors into its NDEF file's data on an unauthenticated
// read, as ASCII hex (capitals), where the file's SDM settings say:
//   the UID (14 characters) and the read counter (6, most significant first) in the clear; or the
//   PICC data E(SDMMetaReadKey, tag || [UID] || [counter LSB first] || random) (32 characters);
//   file data enciphered with the session key below (ENCLength characters, from ENCLength/2
//   bytes of the file's own data at ENCOffset); and the SDM MAC (16 characters) over the mirrored
//   data from SDMMACInputOffset up to SDMMACOffset.
// The session keys: CMAC(SDMFileReadKey, C3 3C | 3C C3, 00 01 00 80 || [UID] || [counter] || 0...)
// for enciphering | MACs; the file data's IV E(SesSDMFileReadENCKey, counter || 0...).
#pragma once

#include <cstdint>
#include <optional>

#include "desfire/cipher.h"

namespace vorlex::sim::ntag424 {

using desfire::Key;

// The SDM part of a file's settings, as ChangeFileSettings and GetFileSettings carry it after the
// file option and access rights.
struct SdmSettings {
  bool uid = false, counter = false, counter_limit = false, enc_file_data = false;
  // Key numbers 0-4, 0xE free (meta data in the clear; counter readable by anyone), 0xF none.
  uint8_t meta_read = 0xF, file_read = 0xF, counter_access = 0xF;
  uint32_t uid_offset = 0, counter_offset = 0, picc_data_offset = 0, mac_input_offset = 0, enc_offset = 0,
           enc_length = 0, mac_offset = 0, counter_limit_value = 0;
};

inline constexpr uint8_t kSdmOptionUid = 0x80, kSdmOptionCounter = 0x40, kSdmOptionCounterLimit = 0x20,
                         kSdmOptionEncFileData = 0x10, kSdmOptionAscii = 0x01;

// The wire form (SDMOptions, SDMAccessRights, then the offsets the settings call for).
Bytes EncodeSdm(const SdmSettings& s);
// Reads `p` as that form for a file of `file_size` bytes: the settings and the bytes taken, or
// nullopt for settings the tag refuses (parameter error) and *too_short for a form that ends early.
std::optional<SdmSettings> DecodeSdm(const Bytes& p, size_t file_size, size_t* taken, bool* too_short);

// The 16 PICC data bytes before enciphering: the tag byte, UID and/or counter, `random` after.
Bytes PiccData(const Bytes& uid, uint32_t counter, bool with_uid, bool with_counter, const Bytes& random);
Bytes EncipherPiccData(const Key& meta_read_key, const Bytes& picc_data);
// The session key for enciphering (true) or MACs (false).
Key SessionKey(const Key& file_read_key, bool enciphering, const Bytes& uid, uint32_t counter, bool with_uid,
               bool with_counter);
// The 8 MAC bytes over `input`.
Bytes SdmMac(const Key& file_read_key, const Bytes& uid, uint32_t counter, bool with_uid, bool with_counter,
             const Bytes& input);
// `plain` (whole blocks) enciphered as the mirrored file data.
Bytes EncipherFileData(const Key& file_read_key, const Bytes& uid, uint32_t counter, const Bytes& plain);

// Capital ASCII hex.
Bytes AsciiHex(const Bytes& bytes);

// The file's data as an unauthenticated read shows it; `keys` holds the tag's five keys, `random`
// gives the PICC data's padding.
Bytes Mirror(const Bytes& file, const SdmSettings& s, const Key* keys, const Bytes& uid, uint32_t counter,
             const Bytes& random);

}  // namespace vorlex::sim::ntag424
