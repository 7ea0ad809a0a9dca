// The DESFire card's files: creation and settings, data, values, records and the transaction
// that makes changes to backup, value and record files last.
#include <algorithm>

#include "desfire/commands.h"
#include "desfire/desfire_card.h"
#include "desfire/status.h"

namespace vorlex::sim::desfire {

using namespace status;

namespace {

constexpr uint8_t kMaxFileNo = 0x0F;
constexpr size_t kMemorySize = 4096, kMemoryBlock = 32;

size_t U24(const Bytes& p, size_t at) { return desfire::U24(p.data() + at); }
int32_t I32(const Bytes& p, size_t at) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[at]) | static_cast<uint32_t>(p[at + 1]) << 8 |
                              static_cast<uint32_t>(p[at + 2]) << 16 |
                              static_cast<uint32_t>(p[at + 3]) << 24);
}
void Put(Bytes& out, size_t value, int width) {
  for (int i = 0; i < width; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// The access nibbles.
uint8_t ReadKey(const File& f) { return f.access >> 12 & 0x0F; }
uint8_t WriteKey(const File& f) { return f.access >> 8 & 0x0F; }
uint8_t ReadWriteKey(const File& f) { return f.access >> 4 & 0x0F; }
uint8_t ChangeKeyOf(const File& f) { return f.access & 0x0F; }

bool IsData(const File& f) { return f.type == FileType::kStdData || f.type == FileType::kBackupData; }
bool IsRecord(const File& f) {
  return f.type == FileType::kLinearRecord || f.type == FileType::kCyclicRecord;
}
bool IsValue(const File& f) { return f.type == FileType::kValue; }
// Plain, MACed or enciphered.
bool IsCommMode(uint8_t comm) { return comm == 0 || comm == 1 || comm == 3; }

size_t Footprint(const File& f) {
  auto blocks = [](size_t n) { return (n + kMemoryBlock - 1) / kMemoryBlock * kMemoryBlock; };
  switch (f.type) {
    case FileType::kStdData:
      return blocks(f.data.size());
    case FileType::kBackupData:
      return 2 * blocks(f.data.size());
    case FileType::kValue:
      return kMemoryBlock;
    default:
      return blocks(f.record_size * f.max_records);
  }
}

// The records a file keeps: a cyclic file holds one back for the record being written.
size_t Capacity(const File& f) {
  return f.type == FileType::kCyclicRecord ? f.max_records - 1 : f.max_records;
}

}  // namespace

File* DesfireCard::FindFile(const Params& p, uint8_t* status) {
  if (at_picc()) {
    *status = kIllegalCommand;
    return nullptr;
  }
  auto& files = current().files;
  auto it = files.find(p[0]);
  if (it == files.end()) {
    *status = kFileNotFound;
    return nullptr;
  }
  *status = kOk;
  return &it->second;
}

File* DesfireCard::FileFor(const Params& p, bool (*kind)(const File&), uint8_t rights, uint8_t* status) {
  File* f = FindFile(p, status);
  if (f == nullptr) return nullptr;
  if (!kind(*f)) {
    *status = kParameterError;
    return nullptr;
  }
  uint8_t keys[3];
  size_t n = 0;
  if (rights & kReadRight) keys[n++] = ReadKey(*f);
  if (rights & kWriteRight) keys[n++] = WriteKey(*f);
  if (rights & kReadWriteRight) keys[n++] = ReadWriteKey(*f);
  if ((*status = Permit({keys, n}))) return nullptr;
  return f;
}

size_t DesfireCard::UsedMemory() const {
  size_t used = 0;
  for (const auto& [aid, app] : applications_)
    for (const auto& [no, f] : app.files) used += Footprint(f);
  return used;
}

// ---- file management ----

Bytes DesfireCard::GetFileIds(const Params& p) {
  if (!p.empty()) return Status(kLengthError);
  if (at_picc()) return Status(kIllegalCommand);
  if (const uint8_t s = MasterKeyUnless(kFreeDirectory)) return Status(s);
  Bytes ids;
  for (const auto& [no, f] : current().files) ids.push_back(no);
  return Answer(std::move(ids));
}

Bytes DesfireCard::GetFileSettings(const Params& p) {
  if (p.size() != 1) return Status(kLengthError);
  uint8_t s = 0;
  const File* f = FindFile(p, &s);
  if (f == nullptr) return Status(s);
  if ((s = MasterKeyUnless(kFreeDirectory))) return Status(s);
  Bytes out{static_cast<uint8_t>(f->type), f->comm};
  Put(out, f->access, 2);
  if (IsData(*f)) {
    Put(out, f->data.size(), 3);
  } else if (f->type == FileType::kValue) {
    Put(out, static_cast<uint32_t>(f->lower), 4);
    Put(out, static_cast<uint32_t>(f->upper), 4);
    Put(out, static_cast<uint32_t>(f->limited_credit), 4);
    out.push_back(f->limited_credit_enabled ? 1 : 0);
  } else {
    Put(out, f->record_size, 3);
    Put(out, f->max_records, 3);
    Put(out, f->records.size(), 3);
  }
  return Answer(std::move(out));
}

Bytes DesfireCard::ChangeFileSettings(const Params& p) {
  if (p.empty()) return Status(kLengthError);
  uint8_t s = 0;
  File* f = FindFile(p, &s);
  if (f == nullptr) return Status(s);
  const uint8_t change = ChangeKeyOf(*f);
  if (change == 0x0F) return Status(kPermissionDenied);
  Bytes plain;
  if (change == 0x0E) {
    // Free to change: the new settings come in the clear.
    if (p.size() != 4) return Status(kLengthError);
    plain.assign(p.begin() + 1, p.end());
  } else {
    if (p.size() != 1 + WireLength(Comm::kEnciphered, 3)) return Status(kLengthError);
    if (!AuthenticatedWith(change)) return Status(kAuthenticationError);
    std::optional<Bytes> d = Decipher(0x5F, p, 1, 3);
    if (!d) return Status(kIntegrityError);
    plain = std::move(*d);
  }
  if (!IsCommMode(plain[0])) return Status(kParameterError);
  f->comm = plain[0];
  f->access = static_cast<uint16_t>(plain[1] | plain[2] << 8);
  return Status(kOk);
}

Bytes DesfireCard::CreateFile(FileType type, const Params& given, size_t length,
                              const std::function<bool(File&, const Params&)>& fill) {
  if (at_picc()) return given.size() == length ? Status(kIllegalCommand) : Status(kLengthError);
  // In an application with ISO file IDs, one may follow the file number.
  std::optional<uint16_t> iso_fid;
  Params p = given;
  if (current().iso_file_ids && p.size() == length + 2) {
    iso_fid = static_cast<uint16_t>(p[1] | p[2] << 8);
    p.erase(p.begin() + 1, p.begin() + 3);
  }
  if (p.size() != length) return Status(kLengthError);
  if (const uint8_t s = MasterKeyUnless(kFreeCreateDelete)) return Status(s);
  File f;
  f.type = type;
  f.comm = p[1];
  f.access = static_cast<uint16_t>(p[2] | p[3] << 8);
  f.iso_fid = iso_fid;
  const bool in_range = fill(f, p);
  if (p[0] > kMaxFileNo || !IsCommMode(f.comm) || !in_range) return Status(kParameterError);
  if (current().files.count(p[0])) return Status(kDuplicateError);
  for (const auto& [no, other] : current().files)
    if (iso_fid && other.iso_fid == iso_fid) return Status(kDuplicateError);
  if (UsedMemory() + Footprint(f) > kMemorySize) return Status(kOutOfEeprom);
  if (TakeMemoryFault()) return Status(kMemoryError);
  current().files[p[0]] = std::move(f);
  return Status(kOk);
}

Bytes DesfireCard::CreateDataFile(FileType type, const Params& p) {
  return CreateFile(type, p, 7, [](File& f, const Params& q) {
    f.data.assign(U24(q, 4), 0);
    return !f.data.empty();
  });
}

Bytes DesfireCard::CreateValueFile(const Params& p) {
  return CreateFile(FileType::kValue, p, 17, [](File& f, const Params& q) {
    f.lower = I32(q, 4);
    f.upper = I32(q, 8);
    f.value = I32(q, 12);
    f.limited_credit_enabled = q[16] & 1;
    return f.lower <= f.upper && f.value >= f.lower && f.value <= f.upper;
  });
}

Bytes DesfireCard::CreateRecordFile(FileType type, const Params& p) {
  return CreateFile(type, p, 10, [type](File& f, const Params& q) {
    f.record_size = U24(q, 4);
    f.max_records = U24(q, 7);
    const size_t least = type == FileType::kCyclicRecord ? 2 : 1;
    return f.record_size != 0 && f.max_records >= least;
  });
}

Bytes DesfireCard::DeleteFile(const Params& p) {
  if (p.size() != 1) return Status(kLengthError);
  uint8_t s = 0;
  if (FindFile(p, &s) == nullptr) return Status(s);
  if ((s = MasterKeyUnless(kFreeCreateDelete))) return Status(s);
  current().files.erase(p[0]);
  return Status(kOk);
}

// ---- data files ----

Bytes DesfireCard::ReadData(const Params& p) {
  if (p.size() != 7) return Status(kLengthError);
  uint8_t s = 0;
  const File* f = FileFor(p, IsData, kReadRight | kReadWriteRight, &s);
  if (f == nullptr) return Status(s);
  const size_t offset = U24(p, 1), size = f->data.size();
  const size_t length = U24(p, 4) == 0 ? size - std::min(offset, size) : U24(p, 4);
  if (offset >= size || length > size - offset) return Status(kBoundaryError);
  return Answer(Bytes(f->data.begin() + static_cast<std::ptrdiff_t>(offset),
                      f->data.begin() + static_cast<std::ptrdiff_t>(offset + length)));
}

File* DesfireCard::WritableFile(uint8_t command, const Params& p, uint8_t* status) {
  *status = kLengthError;
  if (p.size() < 7) return nullptr;
  const size_t length = U24(p, 4);
  if (length == 0) return nullptr;
  File* f = FileFor(p, command == kWriteRecord ? IsRecord : IsData, kWriteRight | kReadWriteRight, status);
  if (f == nullptr) return nullptr;
  const size_t offset = U24(p, 1), room = command == kWriteRecord ? f->record_size : f->data.size();
  *status = kBoundaryError;
  if (offset >= room || length > room - offset) return nullptr;
  // A linear record file that is full takes no new record until it is cleared.
  if (command == kWriteRecord && f->type == FileType::kLinearRecord && !f->pending_record &&
      !f->pending_clear && f->records.size() == Capacity(*f))
    return nullptr;
  *status = kOk;
  return f;
}

Bytes DesfireCard::WriteData(uint8_t command, const Params& p) {
  uint8_t s = 0;
  File* f = WritableFile(command, p, &s);
  if (f == nullptr) return Status(s);
  if (p.size() != 7 + U24(p, 4)) return Status(kLengthError);
  if (TakeMemoryFault()) return Status(kMemoryError);
  const auto at = static_cast<std::ptrdiff_t>(U24(p, 1));
  if (command == kWriteRecord) {
    if (!f->pending_record) f->pending_record = Bytes(f->record_size, 0);
    std::copy(p.begin() + 7, p.end(), f->pending_record->begin() + at);
  } else {
    // A standard file takes the data at once, a backup file at the commit.
    Bytes& target = f->type == FileType::kStdData
                        ? f->data
                        : (f->pending_data ? *f->pending_data : f->pending_data.emplace(f->data));
    std::copy(p.begin() + 7, p.end(), target.begin() + at);
  }
  return Status(kOk);
}

// ---- value files ----

Bytes DesfireCard::GetValue(const Params& p) {
  if (p.size() != 1) return Status(kLengthError);
  uint8_t s = 0;
  const File* f = FileFor(p, IsValue, kReadRight | kWriteRight | kReadWriteRight, &s);
  if (f == nullptr) return Status(s);
  Bytes out;
  Put(out, static_cast<uint32_t>(f->value), 4);
  return Answer(std::move(out));
}

Bytes DesfireCard::ChangeValue(uint8_t command, const Params& p) {
  if (p.size() != 5) return Status(kLengthError);
  // Credit needs the read-write key; debit any of the three; limited credit write or read-write.
  const uint8_t rights = command == kCredit  ? kReadWriteRight
                         : command == kDebit ? kReadRight | kWriteRight | kReadWriteRight
                                             : kWriteRight | kReadWriteRight;
  uint8_t s = 0;
  File* f = FileFor(p, IsValue, rights, &s);
  if (f == nullptr) return Status(s);
  const int32_t amount = I32(p, 1);
  if (amount < 0) return Status(kParameterError);
  const int64_t now = f->pending_value ? *f->pending_value : f->value;
  int64_t next = now;
  if (command == kDebit) {
    next = now - amount;
    if (next < f->lower) return Status(kBoundaryError);
  } else {
    if (command != kCredit && (!f->limited_credit_enabled || amount > f->limited_credit ||
                               f->pending_debits > 0 || f->pending_credit))
      return Status(kBoundaryError);
    next = now + amount;
    if (next > f->upper) return Status(kBoundaryError);
  }
  f->pending_value = static_cast<int32_t>(next);
  if (command == kDebit)
    f->pending_debits += amount;
  else
    f->pending_credit = true;
  return Status(kOk);
}

// ---- record files ----

Bytes DesfireCard::ReadRecords(const Params& p) {
  if (p.size() != 7) return Status(kLengthError);
  uint8_t s = 0;
  const File* f = FileFor(p, IsRecord, kReadRight | kReadWriteRight, &s);
  if (f == nullptr) return Status(s);
  // Offset counts back from the newest record (0); Length records (0: back to the oldest). They
  // come out oldest first.
  const size_t count = f->records.size(), newest = U24(p, 1);
  if (newest >= count) return Status(kBoundaryError);
  const size_t n = U24(p, 4) == 0 ? count - newest : U24(p, 4);
  if (n > count - newest) return Status(kBoundaryError);
  Bytes out;
  for (size_t i = count - newest - n; i < count - newest; ++i)
    out.insert(out.end(), f->records[i].begin(), f->records[i].end());
  return Answer(std::move(out));
}

Bytes DesfireCard::ClearRecordFile(const Params& p) {
  if (p.size() != 1) return Status(kLengthError);
  uint8_t s = 0;
  File* f = FileFor(p, IsRecord, kReadWriteRight, &s);
  if (f == nullptr) return Status(s);
  f->pending_record.reset();
  f->pending_clear = true;
  return Status(kOk);
}

// ---- transactions ----

Bytes DesfireCard::Commit(const Params& p) {
  if (!p.empty()) return Status(kLengthError);
  if (at_picc()) return Status(kIllegalCommand);
  bool any = false;
  for (auto& [no, f] : current().files) any = any || f.pending();
  if (!any) return Status(kNoChanges);
  if (TakeMemoryFault()) return Status(kMemoryError);
  for (auto& [no, f] : current().files) {
    if (f.pending_data) f.data = std::move(*f.pending_data);
    if (f.pending_value) {
      f.value = *f.pending_value;
      // A limited credit may later give back what this transaction debited, once.
      if (f.pending_debits > 0)
        f.limited_credit = static_cast<int32_t>(std::min<int64_t>(f.pending_debits, INT32_MAX));
      else if (f.pending_credit)
        f.limited_credit = 0;
    }
    if (f.pending_clear) f.records.clear();
    if (f.pending_record) {
      f.records.push_back(std::move(*f.pending_record));
      if (f.records.size() > Capacity(f)) f.records.pop_front();
    }
    f.Drop();
  }
  return Status(kOk);
}

Bytes DesfireCard::Abort(const Params& p) {
  if (!p.empty()) return Status(kLengthError);
  if (at_picc()) return Status(kIllegalCommand);
  bool any = false;
  for (auto& [no, f] : current().files) {
    any = any || f.pending();
    f.Drop();
  }
  return Status(any ? kOk : kNoChanges);
}

}  // namespace vorlex::sim::desfire
