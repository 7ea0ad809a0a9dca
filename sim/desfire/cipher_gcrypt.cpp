// The card's block ciphers from libgcrypt (the Windows build's crypto library).
// DESFire keys are often weak in the DES sense (the all-zero factory key): the card must take
// them, so weak keys are allowed on every handle.
#include <gcrypt.h>

#include <cstring>
#include <mutex>
#include <stdexcept>

#include "core/system_random.h"
#include "desfire/cipher.h"

namespace vorlex::sim::desfire {
namespace {

void Initialise() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (!gcry_check_version(GCRYPT_VERSION)) throw std::runtime_error("libgcrypt version mismatch");
    gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
    gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
  });
}

class Handle {
 public:
  Handle(int algorithm) {
    Initialise();
    if (gcry_cipher_open(&h_, algorithm, GCRY_CIPHER_MODE_ECB, 0) != 0)
      throw std::runtime_error("libgcrypt: no cipher");
    gcry_cipher_ctl(h_, GCRYCTL_SET_ALLOW_WEAK_KEY, nullptr, 1);
  }
  ~Handle() { gcry_cipher_close(h_); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  gcry_cipher_hd_t get() const { return h_; }

 private:
  gcry_cipher_hd_t h_ = nullptr;
};

void Check(gcry_error_t e) {
  if (e != 0 && gcry_err_code(e) != GPG_ERR_WEAK_KEY)
    throw std::runtime_error(std::string("libgcrypt: ") + gcry_strerror(e));
}

}  // namespace

void Ecb(Cipher cipher, const uint8_t* key, const uint8_t* in, uint8_t* out, size_t size, bool encrypt) {
  if (size % BlockSize(cipher) != 0) throw std::invalid_argument("ECB: data not in whole blocks");
  uint8_t k[24];
  size_t key_size = 16;
  int algorithm = GCRY_CIPHER_AES128;
  if (cipher == Cipher::kTdes2 && std::memcmp(key, key + 8, 8) == 0) {
    algorithm = GCRY_CIPHER_DES;  // two equal halves are single DES
    key_size = 8;
    std::memcpy(k, key, 8);
  } else if (cipher != Cipher::kAes) {
    algorithm = GCRY_CIPHER_3DES;  // always three keys here: K1 K2 K1 for two-key keys
    key_size = 24;
    std::memcpy(k, key, 16);
    std::memcpy(k + 16, cipher == Cipher::kTdes3 ? key + 16 : key, 8);
  } else {
    std::memcpy(k, key, 16);
  }
  Handle h(algorithm);
  Check(gcry_cipher_setkey(h.get(), k, key_size));
  Wipe(k, sizeof k);
  Check(encrypt ? gcry_cipher_encrypt(h.get(), out, size, in, size)
                : gcry_cipher_decrypt(h.get(), out, size, in, size));
}

// From the system, not libgcrypt: on Windows libgcrypt seeds its pool with a slow poll of disk,
// network and performance counters, which Wine's server has been seen to crash on.
void RandomBytes(uint8_t* out, size_t size) { SystemRandomBytes(out, size); }

void Wipe(void* data, size_t size) {
  volatile uint8_t* p = static_cast<volatile uint8_t*>(data);
  for (size_t i = 0; i < size; ++i) p[i] = 0;
}

}  // namespace vorlex::sim::desfire
