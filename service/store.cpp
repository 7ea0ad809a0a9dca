#include "store.h"

#include <map>
#include <stdexcept>

namespace vorlexd {

namespace {

// One prepared statement, finalised on every path.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) {
    if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK)
      throw std::runtime_error(std::string("store: ") + sqlite3_errmsg(db));
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  Statement& Bind(int i, std::int64_t v) {
    sqlite3_bind_int64(stmt_, i, v);
    return *this;
  }
  Statement& Bind(int i, const std::string& v) {
    sqlite3_bind_text(stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    return *this;
  }
  bool Step() {
    const int rc = sqlite3_step(stmt_);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) throw std::runtime_error("store: step failed");
    return rc == SQLITE_ROW;
  }
  std::int64_t Int(int col) { return sqlite3_column_int64(stmt_, col); }
  std::string Text(int col) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
    return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, col))) : std::string();
  }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

}  // namespace

Store::Store(const std::string& path, std::int64_t max_bytes, OverflowMaker overflow)
    : path_(path), max_bytes_(max_bytes), overflow_(std::move(overflow)) {
  if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                      nullptr) != SQLITE_OK) {
    const std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    throw std::runtime_error("store " + path + ": " + why);
  }
  try {
    // WAL with synchronous FULL: a committed event survives a power cut, and a cut never
    // corrupts the file.
    Exec("PRAGMA journal_mode=WAL");
    Exec("PRAGMA synchronous=FULL");
    Exec("CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value INTEGER NOT NULL)");
    // AUTOINCREMENT: a seq is never given twice, even once the table was emptied, so the
    // publisher's "after the last one sent" stays right.
    Exec(
        "CREATE TABLE IF NOT EXISTS events (seq INTEGER PRIMARY KEY AUTOINCREMENT, reader TEXT NOT NULL, "
        "topic TEXT NOT NULL, "
        "payload TEXT NOT NULL, dropped INTEGER NOT NULL DEFAULT 0)");
    Statement s(db_, "SELECT COUNT(*), COALESCE(SUM(LENGTH(payload)), 0) FROM events");
    s.Step();
    count_ = s.Int(0);
    bytes_ = s.Int(1);
  } catch (const std::runtime_error& e) {
    sqlite3_close(db_);
    throw std::runtime_error("store " + path + ": " + e.what());
  }
}

Store::~Store() { sqlite3_close(db_); }

void Store::Exec(const char* sql) {
  char* error = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    const std::string why = error ? error : "failed";
    sqlite3_free(error);
    throw std::runtime_error(why);
  }
}

std::int64_t Store::NextEpoch() {
  std::lock_guard lock(mutex_);
  Exec("BEGIN IMMEDIATE");
  Exec("INSERT INTO meta(key, value) VALUES('epoch', 1) ON CONFLICT(key) DO UPDATE SET value = value + 1");
  Statement s(db_, "SELECT value FROM meta WHERE key = 'epoch'");
  s.Step();
  const std::int64_t epoch = s.Int(0);
  Exec("COMMIT");
  return epoch;
}

void Store::DropOldest() {
  // The oldest events go; each reader that lost some gets one overflow event at the place of its
  // last lost one, so that it comes before what that reader still has.
  std::map<std::string, std::pair<std::int64_t, std::int64_t>> lost;  // reader -> (count, last seq)
  while (bytes_ > max_bytes_ && count_ > 1) {
    Statement s(db_, "SELECT seq, reader, LENGTH(payload), dropped FROM events ORDER BY seq LIMIT 1");
    if (!s.Step()) break;
    const std::int64_t seq = s.Int(0), length = s.Int(2), earlier = s.Int(3);
    auto& [n, last] = lost[s.Text(1)];
    n += earlier > 0 ? earlier : 1;  // an overflow event dropped carries its own count on
    last = seq;
    Statement d(db_, "DELETE FROM events WHERE seq = ?");
    d.Bind(1, seq).Step();
    bytes_ -= length;
    --count_;
  }
  for (const auto& [reader, what] : lost) {
    const auto [topic, payload] = overflow_(reader, what.first);
    Statement s(db_, "INSERT INTO events(seq, reader, topic, payload, dropped) VALUES(?, ?, ?, ?, ?)");
    s.Bind(1, what.second).Bind(2, reader).Bind(3, topic).Bind(4, payload).Bind(5, what.first).Step();
    bytes_ += static_cast<std::int64_t>(payload.size());
    ++count_;
    dropped_ += what.first;
  }
}

bool Store::Append(const std::string& reader, const std::string& topic, const std::string& payload) {
  std::lock_guard lock(mutex_);
  try {
    Exec("BEGIN IMMEDIATE");
    Statement s(db_, "INSERT INTO events(reader, topic, payload) VALUES(?, ?, ?)");
    s.Bind(1, reader).Bind(2, topic).Bind(3, payload).Step();
    bytes_ += static_cast<std::int64_t>(payload.size());
    ++count_;
    if (bytes_ > max_bytes_) DropOldest();
    Exec("COMMIT");
    return true;
  } catch (const std::runtime_error&) {
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    Statement s(db_, "SELECT COUNT(*), COALESCE(SUM(LENGTH(payload)), 0) FROM events");
    s.Step();
    count_ = s.Int(0);
    bytes_ = s.Int(1);
    return false;
  }
}

std::vector<StoredEvent> Store::After(std::int64_t after_seq, int limit) {
  std::lock_guard lock(mutex_);
  std::vector<StoredEvent> out;
  Statement s(db_, "SELECT seq, reader, topic, payload FROM events WHERE seq > ? ORDER BY seq LIMIT ?");
  s.Bind(1, after_seq).Bind(2, limit);
  while (s.Step()) out.push_back({s.Int(0), s.Text(1), s.Text(2), s.Text(3)});
  return out;
}

void Store::Remove(std::int64_t seq) {
  std::lock_guard lock(mutex_);
  Statement q(db_, "SELECT LENGTH(payload) FROM events WHERE seq = ?");
  q.Bind(1, seq);
  if (!q.Step()) return;  // dropped to the bound meanwhile
  const std::int64_t length = q.Int(0);
  Statement d(db_, "DELETE FROM events WHERE seq = ?");
  d.Bind(1, seq).Step();
  bytes_ -= length;
  --count_;
}

std::int64_t Store::Count() {
  std::lock_guard lock(mutex_);
  return count_;
}
std::int64_t Store::Bytes() {
  std::lock_guard lock(mutex_);
  return bytes_;
}
std::int64_t Store::Dropped() {
  std::lock_guard lock(mutex_);
  return dropped_;
}

}  // namespace vorlexd
