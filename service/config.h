// The service's configuration as read from its TOML file. Reading it checks everything it can
// check without a reader or a broker; what is wrong stops the start with one line.
#pragma once

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace vorlexd {

// "FILE:LINE: what is wrong" (LINE 0: the file as a whole).
class ConfigError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct TlsConfig {
  std::string ca_file, cert_file, key_file;  // empty ca_file: no TLS
};

struct BrokerConfig {
  std::string host = "127.0.0.1";
  int port = 1883;
  std::string client_id;  // default: "vorlexd-<site>"
  int keepalive = 30;     // seconds
  std::string username;
  std::string password_file;  // the password is read from here at start, never kept in the configuration
  TlsConfig tls;
};

struct ReaderConfig {
  std::string name;
  enum class Kind { kCom, kDevice, kTcp } kind = Kind::kTcp;
  int com = 0;          // kCom: COMn; kDevice: the index the device is mapped to
  std::string device;   // kDevice
  std::string host;     // kTcp
  int port = 0;         // kTcp: the TCP port, which is also the library's port index
  int families = 0x3F;  // VORLEX_WATCH_ bits
  int interval_ms = 500;
  int misses = 2;
  std::string Connection() const;  // "tcp:host:port", "com:3", "device:/dev/ttyUSB0"
  int PortIndex() const { return kind == Kind::kTcp ? port : com; }
  bool operator==(const ReaderConfig&) const = default;
};

struct Config {
  std::string file;
  std::string site;
  BrokerConfig broker;
  std::string store_path;
  std::int64_t store_max_bytes = 64LL * 1024 * 1024;
  std::string http_listen = "127.0.0.1:8480";    // empty: no HTTP
  std::map<std::string, std::string> key_files;  // key name -> file holding the key in hex
  std::vector<ReaderConfig> readers;
};

// Reads and checks the file; throws ConfigError.
Config LoadConfig(const std::string& path);

}  // namespace vorlexd
