// Keys by name, read from their files at start. A key never leaves this store except into the
// library call that needs it: never into a message, a log or the configuration.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vorlexd {

class KeyStore {
 public:
  KeyStore() = default;
  KeyStore(const KeyStore&) = delete;
  KeyStore& operator=(const KeyStore&) = delete;
  KeyStore(KeyStore&&) = default;
  KeyStore& operator=(KeyStore&&) = default;
  ~KeyStore();

  // Reads every file (hex digits, white space ignored). Throws std::runtime_error naming the key
  // and the file (never its content) when one cannot be read, is not hex, or is readable or
  // writable by others than the service's user.
  static KeyStore Load(const std::map<std::string, std::string>& files);

  const std::vector<unsigned char>* Find(const std::string& name) const;

 private:
  std::map<std::string, std::vector<unsigned char>> keys_;
};

// The text of a secret file (a key or the broker's password), refused when others may read it.
std::string ReadSecretFile(const std::string& path, const std::string& what);

// Overwrites the bytes in a way the compiler keeps.
void Wipe(void* data, std::size_t n);

}  // namespace vorlexd
