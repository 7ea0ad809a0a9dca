// A DESFire card in its native mode, behind the ISO14443-4 protocol: the PICC master application
// and up to 28 applications with their keys, key settings and versions, authentication, the five
// kinds of file, transactions, and answers longer than a frame sent as 0xAF continuations.
//
// Two generations: the legacy card (native authentication 0x0A with DES and two-key Triple DES
// keys; the card only ever enciphers, and recovers what the host sends by enciphering), and the
// EV1 card (set_ev1), which adds two- and three-key Triple DES and AES applications, the 0x1A and
// 0xAA authentications with a CMAC chained over every command and answer of the session, CRC32
// enciphered data, data chained from the host in 0xAF frames, and its card-level commands; and the
// EV3 card (set_ev3), the EV1 card plus AuthenticateEV2First/NonFirst (0x71, 0x77) with EV2
// secure messaging (desfire/ev2_session.h), whose EV1 authentications can be switched off.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "desfire/cipher.h"
#include "desfire/ev2_authentication.h"
#include "desfire/ev2_session.h"
#include "iso14443_4/protocol_card.h"

namespace vorlex::sim::desfire {

using Aid = std::array<uint8_t, 3>;  // as the host sends it

enum class FileType : uint8_t {
  kStdData = 0,
  kBackupData = 1,
  kValue = 2,
  kLinearRecord = 3,
  kCyclicRecord = 4
};

// How a file's data travel in an authenticated session (the file's communication settings).
enum class Comm : uint8_t { kPlain = 0, kMaced = 1, kEnciphered = 3 };

// The key type of an application (all its keys have it).
enum class KeyType : uint8_t { k2K3Des = 0, k3K3Des = 1, kAes = 2 };
size_t KeyLength(KeyType type);  // 16, 24, 16
Cipher CipherOf(KeyType type);

struct CardKey {
  std::array<uint8_t, 24> bytes{};  // the key's own length used, the rest zero
  uint8_t aes_version = 0;          // DES and Triple DES keys carry theirs in the parity bits

  CardKey() = default;
  // A DES (equal halves) or two-key Triple DES key. Implicit: such keys are what legacy hosts give.
  CardKey(const Key& key);  // NOLINT(google-explicit-constructor)
};

struct File {
  FileType type = FileType::kStdData;
  uint8_t comm = 0;
  uint16_t access = 0xEEEE;  // read, write, read&write, change: a key number, 0xE free, 0xF never
  std::optional<uint16_t> iso_fid;
  // Data files: the data (committed, for a backup file).
  Bytes data;
  std::optional<Bytes> pending_data;
  // Value files.
  int32_t lower = 0, upper = 0, value = 0, limited_credit = 0;
  bool limited_credit_enabled = false;
  std::optional<int32_t> pending_value;
  int64_t pending_debits = 0;
  bool pending_credit = false;
  // Record files: committed records, oldest first.
  size_t record_size = 0, max_records = 0;
  std::deque<Bytes> records;
  std::optional<Bytes> pending_record;
  bool pending_clear = false;

  bool pending() const { return pending_data || pending_value || pending_record || pending_clear; }
  void Drop();
};

struct Application {
  Aid aid{};
  uint8_t key_settings = 0x0F;
  KeyType key_type = KeyType::k2K3Des;
  std::vector<CardKey> keys;
  std::map<uint8_t, File> files;
  bool iso_file_ids = false;  // its files may carry ISO file IDs
  std::optional<uint16_t> iso_fid;
  Bytes df_name;  // 0-16 bytes
};

// What a test may spoil in the card's next answer that carries it, so that the host's checks
// show: a byte of the MAC or CMAC, a byte of an enciphered answer's cipher text, or a byte of the
// CRC inside it (enciphered again, so only the check value is wrong).
enum class Tamper : uint8_t { kNone, kMac, kCiphertext, kCrc };

class DesfireCard : public iso14443_4::ProtocolCard {
 public:
  // A card whose PICC master key is `picc_key`, with the key settings `picc_key_settings`.
  DesfireCard(Bytes uid, const Key& picc_key, uint8_t picc_key_settings = 0x0F);

  Bytes uid() const override { return random_uid_.empty() ? uid_ : random_uid_; }
  std::array<uint8_t, 2> atqa() const override { return {0x44, 0x03}; }
  uint8_t sak() const override { return 0x20; }

  // The card's applications; the PICC master application has AID 00 00 00 and one key.
  Application& picc() { return picc_; }
  std::map<Aid, Application>& applications() { return applications_; }

  // An EV1 card: its commands, key types and secure messaging, FSCI 5 and the EV1 version data.
  void set_ev1(bool ev1) { ev1_ = ev1; }
  bool ev1() const { return ev1_; }
  // An EV3 card (an EV1 card too), and whether it still takes the 0x0A, 0x1A and 0xAA
  // authentications (refused with 0x9D when not).
  void set_ev3(bool ev3) {
    ev3_ = ev3;
    if (ev3) ev1_ = true;
  }
  bool ev3() const { return ev3_; }
  void set_ev1_authentication(bool on) { ev1_authentication_ = on; }
  // The EV2 session, if one runs; its counter moved by a test reaching its end.
  const std::optional<Ev2Session>& ev2_session() const { return ev2_; }
  void set_command_counter(uint16_t counter) {
    if (ev2_) ev2_->set_counter(counter);
  }
  // Where RndB and the TI come from (tests replay exchanges with it).
  void set_random(RandomSource random) { random_ = std::move(random); }
  // The frame size index the ATS reports (0-8: 16 to 256 bytes); an EV1 card refuses larger
  // blocks with 0x7E.
  void set_fsci(uint8_t fsci);

  // FormatPICC answers after this many waiting-time requests (the card is slow to erase).
  void set_format_waiting_time(int count) { format_waiting_time_ = count; }
  // The next write to the card's memory fails with the memory error, changing nothing.
  void FailNextWrite() { fail_next_write_ = true; }
  // Spoils the next answer that carries what `what` names (one answer; kNone disarms).
  void TamperNextAnswer(Tamper what) { tamper_ = what; }
  // The key number the card holds an authentication for, if any.
  std::optional<uint8_t> authenticated_key() const { return authenticated_; }
  // Whether that authentication is an EV1 one (0x1A or 0xAA), with the CMAC chain.
  bool ev1_session() const { return authenticated_ && ev1_session_; }
  // The session key of that authentication (16 or 24 bytes).
  const Bytes& session_key() const { return session_key_; }

 protected:
  Bytes Ats() const override { return ats_; }
  Bytes Process(const Bytes& inf) override;
  std::optional<Bytes> RefuseBlock(size_t size) override;
  int WaitingTimeFor(const Bytes& inf) override;
  void Deactivated() override;

 private:
  using Params = Bytes;  // the bytes after the command byte

  // How a command's data and its answer travel (desfire_session.cpp).
  struct Modes {
    Comm command = Comm::kPlain;  // for the data commands: the file's mode
    bool own_cryptogram = false;  // the command deciphers its own cryptogram
    Comm answer = Comm::kPlain;
    size_t header = 0;  // parameter bytes before the data
    size_t data = 0;    // plain data bytes
  };
  Modes ModesFor(uint8_t command, const Params& p);
  Comm FileComm(const Params& p, bool (*kind)(const File&), uint8_t rights);
  // A complete command (all its frames), through the session's protection, the command and back.
  Bytes Secure(uint8_t command, const Params& p);
  // Bytes a data part of `n` plain bytes takes on the wire in mode `comm` in the current session.
  size_t WireLength(Comm comm, size_t n) const;
  // The data commands' protected data back to plain: 0 and *plain, or the refusing status.
  uint8_t Unwrap(uint8_t command, const Params& p, const Modes& m, Params* plain);
  // The plain data of an enciphered part p[header...] holding `length(plain)` bytes, CRC and
  // zero padding checked (CRC32 over command and parameters in an EV1 session, CRC_A over the
  // data in a legacy one); nullopt when they do not check.
  std::optional<Bytes> Decipher(uint8_t command, const Params& p, size_t header,
                                const std::function<size_t(const Bytes&)>& length);
  std::optional<Bytes> Decipher(uint8_t command, const Params& p, size_t header, size_t n);
  // The EV1 chain: the CMAC of `message` from the IV, which becomes that CMAC.
  Bytes Chain(const Bytes& message);
  // The legacy session's 16-byte key.
  Key LegacyKey() const;
  // Whether the next answer is to be spoiled this way (then no more).
  bool TakeTamper(Tamper what);
  void WrapEv1(Bytes& answer, Comm comm);
  void WrapLegacy(Bytes& answer, Comm comm);
  // The last step of every answer: an error ends an EV1 session; data longer than a frame is cut
  // into 0xAF pieces.
  Bytes Finish(Bytes answer);

  Bytes Run(uint8_t command, const Params& p);
  Bytes Continue(const Params& p);
  Bytes Answer(Bytes data) const;
  Bytes Status(uint8_t status) const { return Bytes{status}; }

  // Authentication (desfire_authentication.cpp).
  Bytes AuthenticateEv2(uint8_t command, const Params& p);
  Bytes Ev2Proof(const Params& p);
  // A complete command in an EV2 session (desfire_ev2_session.cpp).
  Bytes SecureEv2(uint8_t command, const Params& p);
  Bytes ChangeKeyEv2(const Params& p);
  Bytes Authenticate(uint8_t command, const Params& p);
  Bytes AuthenticateProof(const Params& p);
  Bytes Ev1Proof(const Params& p);
  void StartSession(uint8_t key_no, bool ev1, Cipher cipher, Bytes key);

  // Card, applications and keys.
  Bytes ChangeKeySettings(const Params& p);
  Bytes GetKeySettings(const Params& p);
  Bytes ChangeKey(const Params& p);
  Bytes ChangeKeyEv1(const Params& p);
  uint8_t MayChangeKey(const Application& app, uint8_t key_no) const;
  Bytes GetKeyVersion(const Params& p);
  Bytes CreateApplication(const Params& p);
  Bytes DeleteApplication(const Params& p);
  Bytes SelectApplication(const Params& p);
  Bytes GetApplicationIds(const Params& p);
  Bytes FormatPicc(const Params& p);
  Bytes GetVersion(const Params& p);

  // EV1 card commands (desfire_configuration.cpp).
  Bytes GetCardUid(const Params& p);
  Bytes GetFreeMemory(const Params& p);
  Bytes SetConfiguration(const Params& p);
  Bytes GetIsoFileIds(const Params& p);
  Bytes GetDfNames(const Params& p);

  // Files.
  Bytes GetFileIds(const Params& p);
  Bytes GetFileSettings(const Params& p);
  Bytes ChangeFileSettings(const Params& p);
  Bytes CreateDataFile(FileType type, const Params& p);
  Bytes CreateValueFile(const Params& p);
  Bytes CreateRecordFile(FileType type, const Params& p);
  // What the three share: a `length`-byte parameter block (number, communication, access, then the
  // kind's own fields, which `fill` sets, false when they are out of range; an ISO file ID after
  // the number in an application that takes them) and the checks around.
  Bytes CreateFile(FileType type, const Params& p, size_t length,
                   const std::function<bool(File&, const Params&)>& fill);
  Bytes DeleteFile(const Params& p);

  // Data, values, records, transactions.
  Bytes ReadData(const Params& p);
  // The first frame of a write: the checks on its header, then the data, perhaps in more frames.
  Bytes StartWrite(uint8_t command, const Params& p);
  File* WritableFile(uint8_t command, const Params& p, uint8_t* status);
  Bytes WriteData(uint8_t command, const Params& p);
  Bytes GetValue(const Params& p);
  Bytes ChangeValue(uint8_t command, const Params& p);
  Bytes ReadRecords(const Params& p);
  Bytes ClearRecordFile(const Params& p);
  Bytes Commit(const Params& p);
  Bytes Abort(const Params& p);

  // Where commands act: the selected application, the PICC one at the start.
  Application& current() { return selected_ ? applications_.at(*selected_) : picc_; }
  const Application& current() const { return selected_ ? applications_.at(*selected_) : picc_; }
  bool at_picc() const { return !selected_; }
  bool AuthenticatedWith(uint8_t key) const { return authenticated_ && *authenticated_ == key; }
  // 0 when one of the access nibbles lets the current authentication through, else the status.
  uint8_t Permit(std::span<const uint8_t> rights) const;
  // The status refusing a command the key settings reserve for the master key, or 0.
  uint8_t MasterKeyUnless(uint8_t setting_bit) const;
  File* FindFile(const Params& p, uint8_t* status);
  // The file p[0] names, when `kind` takes it and one of the access nibbles `rights` picks lets the
  // current authentication through; else nullptr with the refusing status in *status.
  File* FileFor(const Params& p, bool (*kind)(const File&), uint8_t rights, uint8_t* status);
  bool TakeMemoryFault();
  size_t UsedMemory() const;
  CardKey NewKey(KeyType type) const;
  void Deauthenticate();
  void DropTransaction();

  Bytes uid_;
  Bytes random_uid_;  // the UID anticollision shows once the random ID is configured
  Application picc_;
  std::map<Aid, Application> applications_;
  bool ev1_ = false;
  bool ev3_ = false;
  bool ev1_authentication_ = true;
  RandomSource random_ = RandomBytes;
  Bytes ats_;
  int format_waiting_time_ = 0;
  bool fail_next_write_ = false;
  bool format_disabled_ = false;
  std::array<uint8_t, 24> default_key_{};  // the keys of new applications
  uint8_t default_key_version_ = 0;
  Tamper tamper_ = Tamper::kNone;

  // Session state: lost on deselect, power loss, another application or (EV1) an error.
  std::optional<Aid> selected_;
  std::optional<uint8_t> authenticated_;
  bool ev1_session_ = false;
  Cipher session_cipher_ = Cipher::kTdes2;
  Bytes session_key_;
  Bytes iv_;  // the EV1 chain's IV
  std::optional<Ev2Session> ev2_;
  std::optional<Ev2Handshake> ev2_handshake_;
  bool ev2_unwrapped_ = false;   // an EV2 command runs on data already back to plain
  unsigned session_serial_ = 0;  // counts sessions started and ended
  // A started authentication: the command, the key number and RndB, awaiting the host's token.
  std::optional<uint8_t> auth_key_;
  uint8_t auth_command_ = 0;
  Bytes rnd_b_;
  Bytes auth_iv_;
  // Further frames of an answer (status and data each), asked for with 0xAF.
  std::deque<Bytes> more_out_;
  // Where the data of the answer being built is cut into frames, when the command fixes that.
  std::vector<size_t> answer_cuts_;
  // A command whose data come in further 0xAF frames: what came so far and the whole length.
  struct PendingCommand {
    uint8_t command = 0;
    Params params;
    size_t length = 0;
  };
  std::optional<PendingCommand> more_in_;
};

}  // namespace vorlex::sim::desfire
