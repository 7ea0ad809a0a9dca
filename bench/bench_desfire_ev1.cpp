// The DESFire EV1 AES authentication round trip at 19200 baud against the emulator's EV1 card,
// as a ratio to the wire time of its two exchanges: what the host adds (AES, CMAC subkeys,
// buffers, the serial steps) on top of the bytes that must travel.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "core/reader.h"
#include "desfire/desfire_card.h"
#include "iso14443a/family.h"
#include "support/sim_fixture.h"
#include "support/type_a_activation.h"
#include "vorlex.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace card = vorlex::sim::desfire;

// Transparent-command frames: the request is the block + 10 bytes, the answer the card's block
// + 5. First exchange: block [PCB, CID, 0xAA, key] (4) answered [PCB, CID, 0xAF, E(RndB)] (19);
// second: [PCB, CID, 0xAF, token] (35) answered [PCB, CID, 0x00, E(RndA')] (19).
constexpr int kWireBytes = (4 + 10) + (19 + 5) + (35 + 10) + (19 + 5);
constexpr double kWireSeconds19200 = kWireBytes * 10.0 / 19200.0;

const uint8_t kKey[16] = {0x6A, 0x0E, 0x91, 0x3C, 0xD2, 0x47, 0xB8, 0x15,
                          0xF3, 0x29, 0x8C, 0x60, 0x1D, 0xA4, 0x7B, 0xE5};

std::shared_ptr<vorlex::sim::Reader> FieldWithEv1Card() {
  auto c = std::make_shared<card::DesfireCard>(vorlex::sim::Bytes{0x04, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66},
                                               card::Key{});
  c->set_ev1(true);
  c->picc().key_type = card::KeyType::kAes;
  card::CardKey k;
  std::copy(kKey, kKey + 16, k.bytes.begin());
  c->picc().keys = {k};
  auto reader = std::make_shared<vorlex::sim::Reader>();
  vorlex::sim::Iso14443A(*reader).AddCard(c);
  return reader;
}

void BM_PacedAesAuthentication(benchmark::State& state) {
  vorlex::test::SerialReader reader(1, FieldWithEv1Card(), {.baud = 19200});
  unsigned char err = 0, ats[256];
  if (reader.Open() != RESULT_OK || ChangeTo14443A(&reader.adr, 1) != RESULT_OK ||
      vorlex::test::ActivateTypeA(&reader.adr, 1, 0x52, &err) < 0 ||
      Desfire_Rats(&reader.adr, 0, ats, &err, 1) != RESULT_OK) {
    state.SkipWithError("activation failed");
    return;
  }
  unsigned char key[16];
  std::copy(kKey, kKey + 16, key);
  double total = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    if (Desfire_AuthenticateAES(&reader.adr, 0, 0, key, &err, 1) != RESULT_OK) {
      state.SkipWithError("authentication failed");
      return;
    }
    total += std::chrono::duration<double>(Clock::now() - t0).count();
  }
  state.counters["ratio_to_wire"] = total / static_cast<double>(state.iterations()) / kWireSeconds19200;
}
BENCHMARK(BM_PacedAesAuthentication)->Iterations(100)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
