#include "config.h"

#include <toml++/toml.h>

#include <set>

#include "vorlex.h"

namespace vorlexd {

namespace {

// Builds the one-line message for a node of the file.
class Checker {
 public:
  explicit Checker(std::string file) : file_(std::move(file)) {}

  [[noreturn]] void Fail(const toml::source_region& where, const std::string& what) const {
    throw ConfigError(file_ + ":" + std::to_string(where.begin.line) + ": " + what);
  }

  // Every key of the table must be one of `known`: a misspelt key must not be silently ignored.
  void OnlyKeys(const toml::table& t, const std::string& table, const std::set<std::string>& known) const {
    for (const auto& [key, value] : t)
      if (!known.count(std::string(key.str())))
        Fail(key.source(), "unknown key \"" + std::string(key.str()) + "\" in " + table);
  }

  std::string String(const toml::table& t, const std::string& key, const std::string& fallback,
                     bool required = false) const {
    const toml::node* n = t.get(key);
    if (!n) {
      if (required) Fail(t.source(), "\"" + key + "\" is missing");
      return fallback;
    }
    const auto* s = n->as_string();
    if (!s) Fail(n->source(), "\"" + key + "\" must be a string");
    if (s->get().empty()) Fail(n->source(), "\"" + key + "\" must not be empty");
    return s->get();
  }

  std::int64_t Integer(const toml::table& t, const std::string& key, std::int64_t fallback, std::int64_t low,
                       std::int64_t high) const {
    const toml::node* n = t.get(key);
    if (!n) return fallback;
    const auto* i = n->as_integer();
    if (!i) Fail(n->source(), "\"" + key + "\" must be an integer");
    if (i->get() < low || i->get() > high)
      Fail(n->source(), "\"" + key + "\" must be " + std::to_string(low) + "-" + std::to_string(high));
    return i->get();
  }

  const toml::table* Table(const toml::table& t, const std::string& key) const {
    const toml::node* n = t.get(key);
    if (!n) return nullptr;
    if (!n->as_table()) Fail(n->source(), "\"" + key + "\" must be a table");
    return n->as_table();
  }

 private:
  std::string file_;
};

// A name that stands in a topic as one level: no wildcard, no separator, nothing invisible.
bool TopicName(const std::string& s) {
  if (s.empty() || s.size() > 64) return false;
  for (const char c : s)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.')) return false;
  return true;
}

int FamilyBit(const std::string& name) {
  static const std::map<std::string, int> kNames = {{"iso15693", VORLEX_WATCH_ISO15693},
                                                    {"iso14443a", VORLEX_WATCH_ISO14443A},
                                                    {"iso14443b", VORLEX_WATCH_ISO14443B},
                                                    {"sri", VORLEX_WATCH_SRI},
                                                    {"icode-uid", VORLEX_WATCH_ICODE_UID},
                                                    {"iso18000-3", VORLEX_WATCH_ISO18000_3},
                                                    {"all", VORLEX_WATCH_ALL}};
  const auto it = kNames.find(name);
  return it == kNames.end() ? 0 : it->second;
}

ReaderConfig ReadReader(const Checker& c, const toml::table& t) {
  c.OnlyKeys(t, "[[reader]]", {"name", "com", "device", "tcp", "families", "interval_ms", "misses"});
  ReaderConfig r;
  r.name = c.String(t, "name", "", true);
  if (!TopicName(r.name))
    c.Fail(t.get("name")->source(), "reader name must be 1-64 letters, digits, '-', '_' or '.'");
  const int ways = (t.contains("com") ? 1 : 0) + (t.contains("device") ? 1 : 0) + (t.contains("tcp") ? 1 : 0);
  if (ways != 1) c.Fail(t.source(), "reader \"" + r.name + "\" needs exactly one of com, device or tcp");
  if (t.contains("tcp")) {
    r.kind = ReaderConfig::Kind::kTcp;
    const std::string tcp = c.String(t, "tcp", "");
    const auto colon = tcp.rfind(':');
    int port = 0;
    try {
      port = colon == std::string::npos ? 0 : std::stoi(tcp.substr(colon + 1));
    } catch (const std::exception&) {
    }
    if (colon == std::string::npos || colon == 0 || port < 1024 || port > 65535 ||
        tcp.substr(colon + 1) != std::to_string(port))
      c.Fail(t.get("tcp")->source(), "tcp must be \"host:port\" with a port of 1024-65535");
    r.host = tcp.substr(0, colon);
    r.port = port;
  } else if (t.contains("device")) {
    r.kind = ReaderConfig::Kind::kDevice;
    r.device = c.String(t, "device", "");
    if (r.device.front() != '/') c.Fail(t.get("device")->source(), "device must be an absolute path");
  } else {
    r.kind = ReaderConfig::Kind::kCom;
    r.com = static_cast<int>(c.Integer(t, "com", 0, 1, 255));
  }
  if (const toml::node* f = t.get("families")) {
    const auto* list = f->as_array();
    if (!list || list->empty()) c.Fail(f->source(), "families must be a list of family names");
    r.families = 0;
    for (const auto& item : *list) {
      const auto* s = item.as_string();
      const int bit = s ? FamilyBit(s->get()) : 0;
      if (bit == 0)
        c.Fail(item.source(),
               "unknown family (known: iso15693, iso14443a, iso14443b, sri, icode-uid, iso18000-3, all)");
      r.families |= bit;
    }
  }
  r.interval_ms = static_cast<int>(c.Integer(t, "interval_ms", 500, 0, 60000));
  r.misses = static_cast<int>(c.Integer(t, "misses", 2, 1, 100));
  return r;
}

}  // namespace

std::string ReaderConfig::Connection() const {
  switch (kind) {
    case Kind::kTcp:
      return "tcp:" + host + ":" + std::to_string(port);
    case Kind::kDevice:
      return "device:" + device;
    case Kind::kCom:
      break;
  }
  return "com:" + std::to_string(com);
}

Config LoadConfig(const std::string& path) {
  const Checker c(path);
  toml::table root;
  try {
    root = toml::parse_file(path);
  } catch (const toml::parse_error& e) {
    const auto line = e.source().begin.line;
    throw ConfigError(path + ":" + std::to_string(line) + ": " + std::string(e.description()));
  }
  c.OnlyKeys(root, "the file", {"site", "broker", "store", "http", "keys", "reader"});
  Config config;
  config.file = path;
  config.site = c.String(root, "site", "", true);
  if (!TopicName(config.site))
    c.Fail(root.get("site")->source(), "site must be 1-64 letters, digits, '-', '_' or '.'");

  if (const toml::table* b = c.Table(root, "broker")) {
    c.OnlyKeys(*b, "[broker]",
               {"host", "port", "client_id", "keepalive", "username", "password_file", "tls"});
    config.broker.host = c.String(*b, "host", config.broker.host);
    config.broker.port = static_cast<int>(c.Integer(*b, "port", 1883, 1, 65535));
    config.broker.client_id = c.String(*b, "client_id", "");
    config.broker.keepalive = static_cast<int>(c.Integer(*b, "keepalive", 30, 5, 3600));
    config.broker.username = c.String(*b, "username", "");
    config.broker.password_file = c.String(*b, "password_file", "");
    if (const toml::table* tls = c.Table(*b, "tls")) {
      c.OnlyKeys(*tls, "[broker.tls]", {"ca_file", "cert_file", "key_file"});
      config.broker.tls.ca_file = c.String(*tls, "ca_file", "", true);
      config.broker.tls.cert_file = c.String(*tls, "cert_file", "");
      config.broker.tls.key_file = c.String(*tls, "key_file", "");
      if (config.broker.tls.cert_file.empty() != config.broker.tls.key_file.empty())
        c.Fail(tls->source(), "cert_file and key_file go together");
    }
  }
  if (config.broker.client_id.empty()) config.broker.client_id = "vorlexd-" + config.site;

  const toml::table* store = c.Table(root, "store");
  if (!store) c.Fail(root.source(), "[store] with its path is missing");
  c.OnlyKeys(*store, "[store]", {"path", "max_bytes"});
  config.store_path = c.String(*store, "path", "", true);
  config.store_max_bytes = c.Integer(*store, "max_bytes", config.store_max_bytes, 4096, 1LL << 40);

  if (const toml::table* h = c.Table(root, "http")) {
    c.OnlyKeys(*h, "[http]", {"listen"});
    const toml::node* n = h->get("listen");
    config.http_listen = n && n->as_string() && n->as_string()->get().empty()
                             ? ""
                             : c.String(*h, "listen", config.http_listen);
  }

  if (const toml::table* keys = c.Table(root, "keys")) {
    for (const auto& [name, value] : *keys) {
      const std::string key(name.str());
      if (!TopicName(key)) c.Fail(name.source(), "key name must be 1-64 letters, digits, '-', '_' or '.'");
      const auto* s = value.as_string();
      if (!s || s->get().empty())
        c.Fail(value.source(), "key \"" + key + "\" must name the file that holds it");
      config.key_files[key] = s->get();
    }
  }

  const toml::node* readers = root.get("reader");
  if (readers) {
    const auto* list = readers->as_array();
    if (!list || !list->is_array_of_tables())
      c.Fail(readers->source(), "reader must be a list of [[reader]] tables");
    std::set<std::string> names;
    std::set<int> ports;
    for (const auto& item : *list) {
      ReaderConfig r = ReadReader(c, *item.as_table());
      if (!names.insert(r.name).second) c.Fail(item.source(), "reader \"" + r.name + "\" is named twice");
      // The library names a connection by its port index: two readers cannot share one.
      if (!ports.insert(r.PortIndex()).second)
        c.Fail(item.source(), "reader \"" + r.name + "\" uses the port index of another reader");
      config.readers.push_back(std::move(r));
    }
    // A device is reached through a COM index of its own (VORLEX_COM<n>), from the top of the range.
    int next = 255;
    for (ReaderConfig& r : config.readers) {
      if (r.kind != ReaderConfig::Kind::kDevice) continue;
      while (next > 0 && ports.count(next)) --next;
      if (next == 0) c.Fail(root.source(), "too many serial readers");
      r.com = next--;
    }
  }
  return config;
}

}  // namespace vorlexd
