// Runs under valgrind's memcheck with every key and data byte marked undefined: memcheck then
// reports each branch, conditional move or memory address that depends on them ("Conditional jump or
// move depends on uninitialised value(s)", "Use of uninitialised value of size 8"). A cipher that
// takes none, for the schedule and both directions, reports nothing. Each case counts the
// reports it caused, so a failure names the case (the run must not cap them: --error-limit=no); the
// results are then held against the same work on defined bytes, so that a case that did nothing
// cannot pass.
#include <valgrind/memcheck.h>
#include <valgrind/valgrind.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "crypto/aes.h"
#include "crypto/cmac.h"
#include "crypto/crc32.h"
#include "crypto/triple_des.h"
#include "vorlex.h"

namespace {

using Bytes = std::vector<unsigned char>;
using Work = std::function<void(unsigned char* key, unsigned char* data, unsigned char* out)>;

struct Case {
  const char* name;
  const Bytes& key;
  std::size_t data_len;
  Work work;
};

Bytes Pattern(std::size_t n, unsigned seed) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) {
    b[i] = static_cast<unsigned char>(seed + 29 * i + (i >> 3) * 7);
  }
  return b;
}

// The exported Des with the given key halves over three blocks, as CBC and as DESFire's rows.
Work ExportedDes(int chaining, int direction) {
  return [=](unsigned char* key, unsigned char* data, unsigned char* out) {
    Des(key, 16, data, 24, out, chaining, direction);
  };
}

// One block through a cipher made from the key, the schedule included.
template <typename MakeCipher>
Work OneBlock(bool encrypt, MakeCipher make) {
  return [=](unsigned char* key, unsigned char* data, unsigned char* out) {
    const auto cipher = make(key);
    encrypt ? cipher->EncryptBlock(data, out) : cipher->DecryptBlock(data, out);
  };
}

auto MakeTripleDes(std::size_t key_len) {
  return [=](const unsigned char* key) { return std::make_unique<vorlex::crypto::TripleDes>(key, key_len); };
}

auto MakeAes(vorlex::crypto::Aes128::Engine engine) {
  return [=](const unsigned char* key) { return std::make_unique<vorlex::crypto::Aes128>(key, engine); };
}

Work TripleDesBlock(bool encrypt, std::size_t key_len) { return OneBlock(encrypt, MakeTripleDes(key_len)); }
Work AesBlock(bool encrypt, vorlex::crypto::Aes128::Engine engine) {
  return OneBlock(encrypt, MakeAes(engine));
}

// CMAC of data_len bytes with a cipher made from the key, its subkeys included.
template <typename MakeCipher>
Work Mac(std::size_t data_len, MakeCipher make) {
  return [=](unsigned char* key, unsigned char* data, unsigned char* out) {
    const auto cipher = make(key);
    vorlex::crypto::Cmac(*cipher).Compute(data, data_len, out);
  };
}

Bytes Run(const Case& c, bool secret, long& reports) {
  Bytes k = c.key, data = Pattern(c.data_len, 0x5A), out(c.data_len, 0);
  if (secret) {
    VALGRIND_MAKE_MEM_UNDEFINED(k.data(), k.size());
    VALGRIND_MAKE_MEM_UNDEFINED(data.data(), data.size());
  }
  const long before = static_cast<long>(VALGRIND_COUNT_ERRORS);
  c.work(k.data(), data.data(), out.data());
  reports = static_cast<long>(VALGRIND_COUNT_ERRORS) - before;
  VALGRIND_MAKE_MEM_DEFINED(out.data(), out.size());
  return out;
}

}  // namespace

int main() {
  if (!RUNNING_ON_VALGRIND) {
    std::fprintf(stderr, "run this under valgrind --tool=memcheck\n");
    return 2;
  }
  using vorlex::crypto::Aes128;
  // Equal halves make the exported Des single DES; different halves two-key Triple DES.
  Bytes single = Pattern(8, 0x13);
  single.insert(single.end(), single.begin(), single.end());
  const Bytes two_key = Pattern(16, 0x31), three_key = Pattern(24, 0x77), aes_key = Pattern(16, 0xC3);

  std::vector<Case> cases = {
      {"Des single, CBC encrypt", single, 24, ExportedDes(1, 1)},
      {"Des single, CBC decrypt", single, 24, ExportedDes(0, 0)},
      {"Des single, send side", single, 24, ExportedDes(1, 0)},
      {"Des single, receive side", single, 24, ExportedDes(0, 1)},
      {"Des two-key, CBC encrypt", two_key, 24, ExportedDes(1, 1)},
      {"Des two-key, CBC decrypt", two_key, 24, ExportedDes(0, 0)},
      {"TripleDes 8-byte key, encrypt", single, 8, TripleDesBlock(true, 8)},
      {"TripleDes 8-byte key, decrypt", single, 8, TripleDesBlock(false, 8)},
      {"TripleDes 24-byte key, encrypt", three_key, 8, TripleDesBlock(true, 24)},
      {"TripleDes 24-byte key, decrypt", three_key, 8, TripleDesBlock(false, 24)},
      {"Aes128 portable, encrypt", aes_key, 16, AesBlock(true, Aes128::Engine::kPortable)},
      {"Aes128 portable, decrypt", aes_key, 16, AesBlock(false, Aes128::Engine::kPortable)},
      // What DESFire sessions build on the ciphers: CMAC (its subkeys are secret) and the CRC32 of
      // plain data and new keys. 24 bytes are whole blocks for DES and a padded tail for AES.
      {"Cmac over TripleDes", two_key, 24, Mac(24, MakeTripleDes(16))},
      {"Cmac over Aes128 portable", aes_key, 24, Mac(24, MakeAes(Aes128::Engine::kPortable))},
      {"DesfireCrc32", single, 4,
       [](unsigned char*, unsigned char* data, unsigned char* out) {
         const std::uint32_t crc = vorlex::crypto::DesfireCrc32(data, 4, 0xFFFFFFFF);
         std::memcpy(out, &crc, sizeof crc);
       }},
  };
  if (Aes128::HardwareAvailable()) {
    cases.push_back({"Aes128 instructions, encrypt", aes_key, 16, AesBlock(true, Aes128::Engine::kAuto)});
    cases.push_back({"Aes128 instructions, decrypt", aes_key, 16, AesBlock(false, Aes128::Engine::kAuto)});
  } else {
    std::printf("skipped: the AES instructions (this CPU, as valgrind shows it, has none)\n");
  }

  int failed = 0;
  for (const Case& c : cases) {
    long secret_reports = 0, ignored = 0;
    const Bytes secret = Run(c, true, secret_reports);
    const Bytes plain = Run(c, false, ignored);
    const bool same = secret == plain && secret != Bytes(c.data_len, 0);
    std::printf("%-34s %s", c.name, secret_reports == 0 && same ? "ok" : "FAILED");
    if (secret_reports != 0) {
      std::printf(": %ld branch(es) or address(es) depend on the key or data", secret_reports);
    }
    if (!same) {
      std::printf(": the result differs from the same work on defined bytes, or is empty");
    }
    std::printf("\n");
    failed += secret_reports != 0 || !same;
  }
  return failed == 0 ? 0 : 1;
}
