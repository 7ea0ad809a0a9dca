// The EV2 authentication (AuthenticateEV2First) at 19200 baud against the emulator's DESFire EV3
// card (native blocks) and NTAG 424 DNA tag (wrapped in APDUs), as a ratio to the wire time of its
// two exchanges: what the host adds (AES, two CMACs for the session keys, buffers, the serial
// steps) on top of the bytes that must travel.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "core/reader.h"
#include "desfire/desfire_card.h"
#include "iso14443a/family.h"
#include "ntag424/ntag424_tag.h"
#include "support/sim_fixture.h"
#include "support/type_a_activation.h"
#include "vorlex.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace card = vorlex::sim::desfire;

// Transparent-command frames: the request is the block + 10 bytes, the answer the card's block + 5.
// Native: [PCB, CID, 0x71, key, 0x00] (5) answered [PCB, CID, 0xAF, E(RndB)] (19); [PCB, CID,
// 0xAF, token] (35) answered [PCB, CID, 0x00, E(TI, RndA', caps)] (35).
constexpr int kNativeWire = (5 + 10) + (19 + 5) + (35 + 10) + (35 + 5);
// Wrapped: [PCB, CID, 90 71 00 00 02 key 00 00] (10) answered [PCB, CID, E(RndB), 91 AF] (20);
// [PCB, CID, 90 AF 00 00 20 token 00] (40) answered [PCB, CID, E(...), 91 00] (36).
constexpr int kWrappedWire = (10 + 10) + (20 + 5) + (40 + 10) + (36 + 5);

const vorlex::sim::Bytes kUid = {0x04, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66};

std::shared_ptr<vorlex::sim::Reader> FieldWith(std::shared_ptr<vorlex::sim::TypeACard> c) {
  auto reader = std::make_shared<vorlex::sim::Reader>();
  vorlex::sim::Iso14443A(*reader).AddCard(std::move(c));
  return reader;
}

void Run(benchmark::State& state, std::shared_ptr<vorlex::sim::TypeACard> c, bool wrapped, int wire_bytes) {
  vorlex::test::SerialReader reader(1, FieldWith(std::move(c)), {.baud = 19200});
  unsigned char err = 0, ats[256];
  if (reader.Open() != RESULT_OK || ChangeTo14443A(&reader.adr, 1) != RESULT_OK ||
      vorlex::test::ActivateTypeA(&reader.adr, 1, 0x52, &err) < 0 ||
      Desfire_Rats(&reader.adr, 0, ats, &err, 1) != RESULT_OK ||
      (wrapped && Ntag424_SelectApplication(&reader.adr, 0, &err, 1) != RESULT_OK)) {
    state.SkipWithError("activation failed");
    return;
  }
  unsigned char key[16] = {};
  double total = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    const int r = wrapped ? Ntag424_AuthenticateEV2First(&reader.adr, 0, 0, key, &err, 1)
                          : Desfire_AuthenticateEV2First(&reader.adr, 0, 0, key, &err, 1);
    if (r != RESULT_OK) {
      state.SkipWithError("authentication failed");
      return;
    }
    total += std::chrono::duration<double>(Clock::now() - t0).count();
  }
  state.counters["ratio_to_wire"] =
      total / static_cast<double>(state.iterations()) / (wire_bytes * 10.0 / 19200.0);
}

void BM_PacedEv2FirstDesfire(benchmark::State& state) {
  auto c = std::make_shared<card::DesfireCard>(kUid, card::Key{});
  c->set_ev3(true);
  c->picc().key_type = card::KeyType::kAes;
  c->picc().keys = {card::CardKey{}};
  Run(state, c, false, kNativeWire);
}
BENCHMARK(BM_PacedEv2FirstDesfire)->Iterations(100)->Unit(benchmark::kMillisecond);

void BM_PacedEv2FirstNtag424(benchmark::State& state) {
  Run(state, std::make_shared<vorlex::sim::ntag424::Ntag424Tag>(kUid), true, kWrappedWire);
}
BENCHMARK(BM_PacedEv2FirstNtag424)->Iterations(100)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
