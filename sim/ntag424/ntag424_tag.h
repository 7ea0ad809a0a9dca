// An NTAG 424 DNA tag behind the ISO14443-4 protocol. It speaks ISO/IEC 7816-4 only: ISO SELECT,
// READ BINARY and UPDATE BINARY (CLA 00), and its native commands wrapped (CLA 90, INS the command
// code, P1 P2 00, data, Le 00; the answer's data then 91 and the status). Its NDEF application
// (DF name D2760000850101, file ID E110) holds five AES keys (all zero from the factory) and three
// standard data files: 1 the capability container (E103, 32 bytes), 2 the NDEF file (E104, 256
// bytes), 3 a proprietary file (E105, 128 bytes, enciphered). Authentication is EV2 only, and an
// authenticated session runs EV2 secure messaging. The NDEF file can carry secure dynamic
// messaging (ntag424/sdm.h), whose read counter counts every unauthenticated read of the file.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>

#include "desfire/desfire_card.h"
#include "desfire/ev2_authentication.h"
#include "desfire/ev2_session.h"
#include "iso14443_4/protocol_card.h"
#include "ntag424/sdm.h"

namespace vorlex::sim::ntag424 {

using desfire::Tamper;

struct TagKey {
  Key key{};
  uint8_t version = 0;
};

struct TagFile {
  uint16_t fid = 0;
  uint8_t comm = 0;          // 0 plain, 1 MAC, 3 full
  uint16_t access = 0xEEEE;  // read, write, read&write, change: a key number, 0xE free, 0xF never
  Bytes data;
  std::optional<SdmSettings> sdm;  // SDM enabled (the NDEF file only)
  uint32_t read_counter = 0;       // SDMReadCtr
};

class Ntag424Tag : public iso14443_4::ProtocolCard {
 public:
  explicit Ntag424Tag(Bytes uid);

  Bytes uid() const override { return uid_; }
  std::array<uint8_t, 2> atqa() const override { return {0x44, 0x00}; }
  uint8_t sak() const override { return 0x20; }

  std::array<TagKey, 5>& keys() { return keys_; }
  std::map<uint8_t, TagFile>& files() { return files_; }
  // The 56 bytes ReadSig answers (any fixed bytes: the emulator holds no NXP key).
  void set_signature(Bytes signature);
  // Where RndB, TI and the PICC data's padding come from (tests replay exchanges with it).
  void set_random(desfire::RandomSource random) { random_ = std::move(random); }
  // Spoils the next answer that carries what `what` names (a MAC or cipher text).
  void TamperNextAnswer(Tamper what) { tamper_ = what; }

  std::optional<uint8_t> authenticated_key() const {
    return session_ ? std::optional<uint8_t>(key_no_) : std::nullopt;
  }
  const std::optional<desfire::Ev2Session>& session() const { return session_; }
  // Moves the session's command counter (a test reaching its end).
  void set_command_counter(uint16_t counter) {
    if (session_) session_->set_counter(counter);
  }

 protected:
  Bytes Ats() const override;
  Bytes Process(const Bytes& apdu) override;
  void Deactivated() override;

 private:
  using Params = Bytes;
  enum class Mode : uint8_t { kPlain, kMac, kFull };
  struct Protection {
    Mode command = Mode::kPlain, answer = Mode::kPlain;
    size_t header = 0;  // bytes before the data that full mode enciphers
  };

  // ISO commands: their answer with its status word.
  Bytes Select(const Bytes& apdu);
  Bytes ReadBinary(const Bytes& apdu);
  Bytes UpdateBinary(const Bytes& apdu);

  // Native commands: [status, data...].
  Bytes Native(uint8_t command, const Params& p);
  Bytes Authenticate(uint8_t command, const Params& p);
  Bytes AuthenticateProof(const Params& p);
  Protection ProtectionOf(uint8_t command, const Params& p) const;
  Bytes Secure(uint8_t command, const Params& p);
  Bytes Run(uint8_t command, const Params& p);
  Bytes GetVersion(const Params& p);
  Bytes ReadData(const Params& p);
  Bytes WriteData(const Params& p);
  Bytes GetFileSettings(const Params& p);
  Bytes ChangeFileSettings(const Params& p);
  Bytes GetFileCounters(const Params& p);
  Bytes ChangeKey(const Params& p);
  Bytes GetKeyVersion(const Params& p);
  Bytes GetCardUid(const Params& p);
  Bytes ReadSignature(const Params& p);

  TagFile* FindFile(uint8_t no, uint8_t* status);
  // 0 when one of the access nibbles lets the current state through, else the status.
  uint8_t Permit(std::initializer_list<uint8_t> rights) const;
  bool AuthenticatedWith(uint8_t key) const { return session_ && key_no_ == key; }
  // The mode the file's data travel in for a command the nibbles `rights` allow.
  Mode FileMode(const TagFile& f, std::initializer_list<uint8_t> rights) const;
  // The data a plain read sees: mirrored and counted for the NDEF file with SDM on.
  std::optional<Bytes> UnauthenticatedRead(TagFile& f, uint8_t* status);
  bool TakeTamper(Tamper what);
  void Deauthenticate();

  Bytes uid_;
  std::array<TagKey, 5> keys_{};
  std::map<uint8_t, TagFile> files_;
  Bytes signature_;
  desfire::RandomSource random_;
  Tamper tamper_ = Tamper::kNone;

  // Session state: lost on deselect, power loss, a new selection or an error.
  bool application_ = false;
  std::optional<uint8_t> current_ef_;  // the file ISO READ/UPDATE BINARY act on
  std::optional<desfire::Ev2Session> session_;
  uint8_t key_no_ = 0;
  std::optional<desfire::Ev2Handshake> handshake_;
  std::vector<Bytes> more_out_;  // further GetVersion frames
};

}  // namespace vorlex::sim::ntag424
