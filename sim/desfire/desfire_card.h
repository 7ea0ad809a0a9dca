// A DESFire card in its native mode, behind the ISO14443-4 protocol: the PICC master application
// and up to 28 applications with DES and two-key Triple DES keys, key settings and versions, native
// authentication, the five kinds of file, transactions, and answers longer than a frame sent as
// 0xAF continuations. The card only ever enciphers: what it sends it enciphers, and what the host
// sends (deciphered there) it recovers by enciphering.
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

struct File {
  FileType type = FileType::kStdData;
  uint8_t comm = 0;
  uint16_t access = 0xEEEE;  // read, write, read&write, change: a key number, 0xE free, 0xF never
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
  std::vector<Key> keys;
  std::map<uint8_t, File> files;
};

class DesfireCard : public iso14443_4::ProtocolCard {
 public:
  // A card whose PICC master key is `picc_key`, with the key settings `picc_key_settings`.
  DesfireCard(Bytes uid, const Key& picc_key, uint8_t picc_key_settings = 0x0F);

  Bytes uid() const override { return uid_; }
  std::array<uint8_t, 2> atqa() const override { return {0x44, 0x03}; }
  uint8_t sak() const override { return 0x20; }

  // The card's applications; the PICC master application has AID 00 00 00 and one key.
  Application& picc() { return picc_; }
  std::map<Aid, Application>& applications() { return applications_; }

  // FormatPICC answers after this many waiting-time requests (the card is slow to erase).
  void set_format_waiting_time(int count) { format_waiting_time_ = count; }
  // The next write to the card's memory fails with the memory error, changing nothing.
  void FailNextWrite() { fail_next_write_ = true; }
  // The key number the card holds an authentication for, if any.
  std::optional<uint8_t> authenticated_key() const { return authenticated_; }
  // The session key of that authentication.
  const Key& session_key() const { return session_key_; }

 protected:
  Bytes Ats() const override;
  Bytes Process(const Bytes& inf) override;
  int WaitingTimeFor(const Bytes& inf) override;
  void Deactivated() override;

 private:
  using Params = Bytes;  // the bytes after the command byte

  Bytes Run(uint8_t command, const Params& p);
  Bytes Continue(const Params& p);
  // An answer of status and data; data longer than a frame goes out in 0xAF pieces.
  Bytes Answer(Bytes data);
  Bytes Status(uint8_t status) const { return Bytes{status}; }

  // Card, applications and keys.
  Bytes Authenticate(const Params& p);
  Bytes AuthenticateProof(const Params& p);
  Bytes ChangeKeySettings(const Params& p);
  Bytes GetKeySettings(const Params& p);
  Bytes ChangeKey(const Params& p);
  Bytes GetKeyVersion(const Params& p);
  Bytes CreateApplication(const Params& p);
  Bytes DeleteApplication(const Params& p);
  Bytes SelectApplication(const Params& p);
  Bytes GetApplicationIds(const Params& p);
  Bytes FormatPicc(const Params& p);
  Bytes GetVersion(const Params& p);

  // Files.
  Bytes GetFileIds(const Params& p);
  Bytes GetFileSettings(const Params& p);
  Bytes ChangeFileSettings(const Params& p);
  Bytes CreateDataFile(FileType type, const Params& p);
  Bytes CreateValueFile(const Params& p);
  Bytes CreateRecordFile(FileType type, const Params& p);
  // What the three share: a `length`-byte parameter block (number, communication, access, then the
  // kind's own fields, which `fill` sets, false when they are out of range) and the checks around.
  Bytes CreateFile(FileType type, const Params& p, size_t length, const std::function<bool(File&)>& fill);
  Bytes DeleteFile(const Params& p);

  // Data, values, records, transactions.
  Bytes ReadData(const Params& p);
  Bytes WriteData(uint8_t command, const Params& p);
  Bytes GetValue(const Params& p);
  Bytes ChangeValue(uint8_t command, const Params& p);
  Bytes ReadRecords(const Params& p);
  Bytes ClearRecordFile(const Params& p);
  Bytes Commit(const Params& p);
  Bytes Abort(const Params& p);
  Bytes FinishWrite();

  // Where commands act: the selected application, the PICC one at the start.
  Application& current() { return selected_ ? applications_.at(*selected_) : picc_; }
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
  void Deauthenticate();
  void DropTransaction();

  Bytes uid_;
  Application picc_;
  std::map<Aid, Application> applications_;
  int format_waiting_time_ = 0;
  bool fail_next_write_ = false;

  // Session state: lost on deselect, power loss or another application.
  std::optional<Aid> selected_;
  std::optional<uint8_t> authenticated_;
  Key session_key_{};
  // A started authentication: the key number and RndB, awaiting the host's token.
  std::optional<uint8_t> auth_key_;
  Block rnd_b_{};
  // Further frames of an answer, asked for with 0xAF.
  std::deque<Bytes> more_out_;
  // A write whose data come in further 0xAF frames.
  struct PendingWrite {
    uint8_t command = 0;
    Params header;  // FileNo, offset, length
    Bytes data;
    size_t length = 0;
  };
  std::optional<PendingWrite> more_in_;
};

}  // namespace vorlex::sim::desfire
