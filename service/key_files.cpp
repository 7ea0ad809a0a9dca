#include "key_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

namespace vorlexd {

void Wipe(void* data, std::size_t n) {
  volatile unsigned char* p = static_cast<volatile unsigned char*>(data);
  while (n--) *p++ = 0;
}

std::string ReadSecretFile(const std::string& path, const std::string& what) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) throw std::runtime_error(what + ": cannot open " + path + ": " + std::strerror(errno));
  struct stat st {};
  std::string text;
  std::string error;
  if (::fstat(fd, &st) != 0) {
    error = std::strerror(errno);
  } else if (!S_ISREG(st.st_mode)) {
    error = "not a regular file";
  } else if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    error = "readable or writable by others than its owner (chmod 600 it)";
  } else if (st.st_uid != ::geteuid()) {
    error = "not owned by the service's user";
  } else {
    char buf[512];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) {
      text.append(buf, static_cast<std::size_t>(n));
      if (text.size() > 4096) {
        error = "longer than a key file can be";
        break;
      }
    }
    Wipe(buf, sizeof buf);
  }
  ::close(fd);
  if (!error.empty()) {
    Wipe(text.data(), text.size());
    throw std::runtime_error(what + ": " + path + ": " + error);
  }
  return text;
}

KeyStore::~KeyStore() {
  for (auto& [name, key] : keys_) Wipe(key.data(), key.size());
}

KeyStore KeyStore::Load(const std::map<std::string, std::string>& files) {
  KeyStore store;
  for (const auto& [name, path] : files) {
    std::string text = ReadSecretFile(path, "key \"" + name + "\"");
    std::vector<unsigned char> key;
    int high = -1;
    bool bad = false;
    for (const char ch : text) {
      if (ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r') continue;
      const int v = ch >= '0' && ch <= '9'   ? ch - '0'
                    : ch >= 'a' && ch <= 'f' ? ch - 'a' + 10
                    : ch >= 'A' && ch <= 'F' ? ch - 'A' + 10
                                             : -1;
      if (v < 0) {
        bad = true;
        break;
      }
      if (high < 0) {
        high = v;
      } else {
        key.push_back(static_cast<unsigned char>(high << 4 | v));
        high = -1;
      }
    }
    Wipe(text.data(), text.size());
    if (bad || high >= 0 || (key.size() != 6 && key.size() != 8 && key.size() != 16 && key.size() != 24)) {
      Wipe(key.data(), key.size());
      throw std::runtime_error("key \"" + name + "\": " + path +
                               ": not a key (hex digits of 6, 8, 16 or 24 bytes)");
    }
    store.keys_[name] = std::move(key);
  }
  return store;
}

const std::vector<unsigned char>* KeyStore::Find(const std::string& name) const {
  const auto it = keys_.find(name);
  return it == keys_.end() ? nullptr : &it->second;
}

}  // namespace vorlexd
