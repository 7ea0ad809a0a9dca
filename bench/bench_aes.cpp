// AES-128 and AES-CMAC per call against OpenSSL doing the same work in the same run, with the key
// set up beforehand as a DESFire EV1 session holds it: one block enciphered, and the CMAC of 16, 64
// and 256 bytes. Our portable form (what runs on CPUs without the AES instructions) is measured
// beside the default one. Each of our lines carries vs_openssl = our time / OpenSSL's.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <cstdio>
#include <string>
#include <vector>

#include "crypto/aes.h"
#include "crypto/cmac.h"
#include "ratio_reporter.h"

namespace {

using vorlex::crypto::Aes128;
using vorlex::crypto::Cmac;

const unsigned char kKey[16] = {0x2b, 0x7e, 0x15, 0x16, 0x28, 0xae, 0xd2, 0xa6,
                                0xab, 0xf7, 0x15, 0x88, 0x09, 0xcf, 0x4f, 0x3c};

std::vector<unsigned char> Input(size_t n) {
  std::vector<unsigned char> in(n);
  for (size_t i = 0; i < n; ++i) {
    in[i] = static_cast<unsigned char>(i * 37 + 11);
  }
  return in;
}

void OursBlock(benchmark::State& state, Aes128::Engine engine) {
  const Aes128 aes(kKey, engine);
  std::vector<unsigned char> block = Input(16);
  for (auto _ : state) {
    aes.EncryptBlock(block.data(), block.data());
    benchmark::DoNotOptimize(block.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 16);
}

void OpenSslBlock(benchmark::State& state) {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  EVP_EncryptInit_ex(ctx, EVP_aes_128_ecb(), nullptr, kKey, nullptr);
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  std::vector<unsigned char> block = Input(16);
  int len = 0;
  for (auto _ : state) {
    EVP_EncryptUpdate(ctx, block.data(), &len, block.data(), 16);
    benchmark::DoNotOptimize(block.data());
    benchmark::ClobberMemory();
  }
  EVP_CIPHER_CTX_free(ctx);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 16);
}

void OursCmac(benchmark::State& state, Aes128::Engine engine, size_t n) {
  const Aes128 aes(kKey, engine);
  const Cmac cmac(aes);
  const std::vector<unsigned char> msg = Input(n);
  unsigned char mac[16];
  for (auto _ : state) {
    cmac.Compute(msg.data(), msg.size(), mac);
    benchmark::DoNotOptimize(mac);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * n));
}

// The key is given once; each call restarts the MAC with it (a null key to EVP_MAC_init reuses it).
void OpenSslCmac(benchmark::State& state, size_t n) {
  EVP_MAC* mac_alg = EVP_MAC_fetch(nullptr, "CMAC", nullptr);
  EVP_MAC_CTX* ctx = EVP_MAC_CTX_new(mac_alg);
  char cipher[] = "AES-128-CBC";
  const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string("cipher", cipher, 0),
                               OSSL_PARAM_construct_end()};
  if (EVP_MAC_init(ctx, kKey, sizeof kKey, params) != 1) {
    state.SkipWithError("OpenSSL CMAC unavailable");
  }
  const std::vector<unsigned char> msg = Input(n);
  unsigned char mac[16];
  size_t len = 0;
  for (auto _ : state) {
    EVP_MAC_init(ctx, nullptr, 0, nullptr);
    EVP_MAC_update(ctx, msg.data(), msg.size());
    EVP_MAC_final(ctx, mac, &len, sizeof mac);
    benchmark::DoNotOptimize(mac);
    benchmark::ClobberMemory();
  }
  EVP_MAC_CTX_free(ctx);
  EVP_MAC_free(mac_alg);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * n));
}

}  // namespace

int main(int argc, char** argv) {
  std::printf("AES instructions: %s\n", Aes128::HardwareAvailable() ? "used" : "not available");
  benchmark::RegisterBenchmark("OpenSSL/block", OpenSslBlock);
  benchmark::RegisterBenchmark("Aes128/block", OursBlock, Aes128::Engine::kAuto);
  benchmark::RegisterBenchmark("Aes128Portable/block", OursBlock, Aes128::Engine::kPortable);
  for (size_t n : {16, 64, 256}) {
    const std::string name = "/cmac/" + std::to_string(n);
    benchmark::RegisterBenchmark(("OpenSSL" + name).c_str(), OpenSslCmac, n);
    benchmark::RegisterBenchmark(("Cmac" + name).c_str(), OursCmac, Aes128::Engine::kAuto, n);
    benchmark::RegisterBenchmark(("CmacPortable" + name).c_str(), OursCmac, Aes128::Engine::kPortable, n);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  vorlex::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
