// The emulator's DESFire EV3 card: AuthenticateEV2First replayed from NXP's worked example, data
// in the three communication modes over EV2 secure messaging, its key changes, and the card's
// refusals (each ending the session, nothing written), against a host written on OpenSSL.
#include <gtest/gtest.h>

#include <deque>
#include <memory>

#include "core/hex.h"
#include "desfire/desfire_card.h"
#include "ev2_host.h"
#include "ev3_card.h"

namespace {

using vorlex::sim::Bytes;
using vorlex::test::Ev2Host;
namespace card = vorlex::sim::desfire;

Bytes H(const std::string& hex) { return vorlex::sim::ParseHex(hex); }
Bytes Cat(const Bytes& a, const Bytes& b) { return Ev2Host::Cat(a, b); }
const Bytes kZero(16, 0);
const Bytes kKey1(vorlex::test::kEv3Key1, vorlex::test::kEv3Key1 + 16);

std::shared_ptr<card::DesfireCard> MakeCard() { return vorlex::test::MakeEv3Card(); }

class Ev3Card : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(c->Transceive({0xE0, 0x80}, 0, 0)); }
  // One native command in one I-block; the answer's [status, data].
  Bytes Frame(const Bytes& command) {
    std::optional<Bytes> a = c->Transceive(Cat({pcb}, command), 0, 0);
    pcb ^= 1;
    return a && a->size() > 1 ? Bytes(a->begin() + 1, a->end()) : Bytes{};
  }
  uint8_t Select() { return Frame({0x5A, 0x01, 0x02, 0x03}).at(0); }
  std::shared_ptr<card::DesfireCard> c = MakeCard();
  uint8_t pcb = 0x02;
  Ev2Host host{[this](const Bytes& command) { return Frame(command); }};
};

TEST_F(Ev3Card, ReplaysAuthenticateEv2FirstOfTheNotes) {
  auto queue = std::make_shared<std::deque<uint8_t>>();
  for (uint8_t b : Cat(H("B9E2FC789B64BF237CCCAA20EC7E6E48"), H("9D00C4DF"))) queue->push_back(b);
  c->set_random([queue](uint8_t* out, size_t n) {
    for (size_t i = 0; i < n; ++i, queue->pop_front()) out[i] = queue->front();
  });
  ASSERT_EQ(Select(), 0x00);
  EXPECT_EQ(vorlex::sim::ToHex(Frame({0x71, 0x00, 0x00})),
            vorlex::sim::ToHex(H("AF A04C124213C186F22399D33AC2A30215")));
  EXPECT_EQ(
      vorlex::sim::ToHex(Frame(H("AF35C3E05A752E0144BAC0DE51C1F22C56B34408A23D8AEA266CAB947EA8E0118D"))),
      vorlex::sim::ToHex(H("00 3FA64DB5446D1F34CD6EA311167F5E4985B89690C04A05F17FA7AB2F08120663")));
  ASSERT_TRUE(c->ev2_session());
  const card::Key enc = c->ev2_session()->enc_key(), mac = c->ev2_session()->mac_key();
  EXPECT_EQ(vorlex::sim::ToHex(Bytes(enc.begin(), enc.end())),
            vorlex::sim::ToHex(H("1309C877509E5A215007FF0ED19CA564")));
  EXPECT_EQ(vorlex::sim::ToHex(Bytes(mac.begin(), mac.end())),
            vorlex::sim::ToHex(H("4C6626F5E72EA694202139295C7A7FC7")));
}

TEST_F(Ev3Card, DataInEveryModeOverEv2) {
  ASSERT_EQ(Select(), 0x00);
  ASSERT_EQ(host.Authenticate(1, kKey1), 0);
  const Bytes data = H("00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF 10 20 30 40 50");
  struct Case {
    uint8_t file;
    Ev2Host::Mode mode;
  } cases[] = {{1, Ev2Host::kPlain}, {2, Ev2Host::kMac}, {3, Ev2Host::kFull}};
  for (const Case& k : cases) {
    const Bytes where = {k.file, 0x04, 0x00, 0x00, static_cast<uint8_t>(data.size()), 0x00, 0x00};
    uint8_t s = 0xFF;
    const Ev2Host::Mode answer = k.mode == Ev2Host::kPlain ? Ev2Host::kPlain : Ev2Host::kMac;
    host.Secure(0x3D, where, data, k.mode, answer, &s);
    EXPECT_EQ(s, 0x00) << int(k.file);
    EXPECT_EQ(host.mac_ok, k.mode != Ev2Host::kPlain) << int(k.file);
    const auto& stored = c->applications().at({1, 2, 3}).files.at(k.file).data;
    EXPECT_EQ(Bytes(stored.begin() + 4, stored.begin() + 4 + 21), data) << int(k.file);
    const Ev2Host::Mode in = k.mode == Ev2Host::kPlain ? Ev2Host::kPlain : Ev2Host::kMac;
    EXPECT_EQ(host.Secure(0xBD, where, {}, in, k.mode, &s), data) << int(k.file);
    EXPECT_EQ(s, 0x00);
    EXPECT_EQ(host.mac_ok, k.mode != Ev2Host::kPlain) << int(k.file);
  }
  // GetCardUID enciphered, GetKeySettings MACed: the counter kept in step all along.
  uint8_t s = 0;
  EXPECT_EQ(host.Secure(0x51, {}, {}, Ev2Host::kMac, Ev2Host::kFull, &s), H("04 5D 21 8A 3C 29 80"));
  EXPECT_TRUE(host.mac_ok);
  EXPECT_EQ(host.Secure(0x45, {}, {}, Ev2Host::kMac, Ev2Host::kMac, &s), H("0F 82"));
  EXPECT_TRUE(host.mac_ok);
  EXPECT_EQ(c->ev2_session()->counter(), host.counter());

  // NonFirst: new keys, the same TI and counter.
  const Bytes ti = host.ti();
  ASSERT_EQ(host.Authenticate(1, kKey1, false), 0);
  EXPECT_EQ(Bytes(c->ev2_session()->ti().begin(), c->ev2_session()->ti().end()), ti);
  EXPECT_EQ(c->ev2_session()->counter(), host.counter());
  EXPECT_EQ(host.Secure(0xBD, {3, 4, 0, 0, 21, 0, 0}, {}, Ev2Host::kMac, Ev2Host::kFull, &s), data);
  EXPECT_TRUE(host.mac_ok);
}

// Each refusal ends the session and leaves the file as it was.
TEST_F(Ev3Card, RefusalsEndTheSessionAndWriteNothing) {
  const Bytes where = {0x02, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00}, data = H("DE AD BE EF");
  const std::function<void()> spoil[] = {
      [&] {
        const Bytes body = Cat(where, data);
        Frame(Cat(Cat({0x3D}, body), Bytes(8, 0)));  // a MAC that is not the command's
      },
      [&] {
        c->set_command_counter(0xFFFF);
        uint8_t s = 0;
        host.Secure(0x3D, where, data, Ev2Host::kMac, Ev2Host::kMac, &s);
      },
      [&] {
        uint8_t s = 0;  // enciphered data where the file takes MACed: the length does not fit
        host.Secure(0x3D, where, data, Ev2Host::kFull, Ev2Host::kMac, &s);
      },
  };
  for (const auto& f : spoil) {
    ASSERT_EQ(Select(), 0x00);
    ASSERT_EQ(host.Authenticate(1, kKey1), 0);
    f();
    EXPECT_FALSE(c->ev2_session());
    EXPECT_EQ(c->applications().at({1, 2, 3}).files.at(2).data, Bytes(64, 0));
  }
  // EV1 authentication switched off: refused; EV2 still taken.
  c->set_ev1_authentication(false);
  ASSERT_EQ(Select(), 0x00);
  EXPECT_EQ(Frame({0xAA, 0x01}).at(0), 0x9D);
  EXPECT_EQ(host.Authenticate(1, kKey1), 0);
}

TEST_F(Ev3Card, ChangesKeysInEv2Form) {
  ASSERT_EQ(Select(), 0x00);
  ASSERT_EQ(host.Authenticate(0, kZero), 0);
  const Bytes new1 = H("F3847D627727ED3BC9C4CC050489B966"), new0 = H("000102030405060708090A0B0C0D0E0F");
  Bytes body;
  for (size_t i = 0; i < 16; ++i) body.push_back(new1[i] ^ kKey1[i]);
  body.push_back(0x07);
  uint32_t crc = 0xFFFFFFFF;
  for (uint8_t b : new1) {
    crc ^= b;
    for (int i = 0; i < 8; ++i) crc = crc & 1 ? crc >> 1 ^ 0xEDB88320u : crc >> 1;
  }
  for (int i = 0; i < 4; ++i) body.push_back(static_cast<uint8_t>(crc >> (8 * i)));
  uint8_t s = 0;
  host.Secure(0xC4, {0x01}, body, Ev2Host::kFull, Ev2Host::kMac, &s);
  EXPECT_EQ(s, 0x00);
  EXPECT_TRUE(host.mac_ok);
  host.Secure(0xC4, {0x00}, Cat(new0, {0x01}), Ev2Host::kFull, Ev2Host::kPlain, &s);
  EXPECT_EQ(s, 0x00);
  EXPECT_FALSE(c->ev2_session()) << "a new key for the session's own key ends the session";
  EXPECT_EQ(host.Authenticate(1, kKey1), 0xAE);
  EXPECT_EQ(host.Authenticate(1, new1), 0);
  EXPECT_EQ(host.Authenticate(0, new0), 0);
  EXPECT_EQ(c->applications().at({1, 2, 3}).keys[1].aes_version, 7);
}

}  // namespace
