// The local store between the monitors and the broker: every event is written here (and on disk)
// before it is published, and leaves only once the broker acknowledged it. Bounded in bytes: past
// the bound the oldest events go, and one overflow event per reader takes their place.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace vorlexd {

struct StoredEvent {
  std::int64_t seq = 0;  // the store's order: publish in increasing seq
  std::string reader, topic, payload;
};

class Store {
 public:
  // The overflow event of a reader that lost `dropped` events: its topic and payload.
  using OverflowMaker =
      std::function<std::pair<std::string, std::string>(const std::string& reader, std::int64_t dropped)>;

  // Opens (creates) the database; throws std::runtime_error naming the file.
  Store(const std::string& path, std::int64_t max_bytes, OverflowMaker overflow);
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  // A number no earlier start of the service had: the stored one plus one, kept on disk.
  std::int64_t NextEpoch();

  // Writes the event durably (the transaction is on disk when this returns). False: the disk
  // refused it (the caller counts it as lost).
  bool Append(const std::string& reader, const std::string& topic, const std::string& payload);

  // Up to `limit` events after `after_seq`, in order.
  std::vector<StoredEvent> After(std::int64_t after_seq, int limit);

  void Remove(std::int64_t seq);  // the broker acknowledged it

  std::int64_t Count();
  std::int64_t Bytes();
  std::int64_t Dropped();  // events lost to the bound since the start

 private:
  void Exec(const char* sql);
  void DropOldest();  // mutex_ held, inside a transaction

  std::mutex mutex_;  // guards db_ and the counters
  sqlite3* db_ = nullptr;
  std::string path_;
  std::int64_t max_bytes_;
  std::int64_t bytes_ = 0, count_ = 0, dropped_ = 0;
  OverflowMaker overflow_;
};

}  // namespace vorlexd
