// Commands of several exchanges, or built on another export, racing the open and close of their
// index: a command that began while the index had no connection must fail without sending a
// block, even when another thread opens the index before its inner steps run; one that began on
// the connection runs there whole; and the owner of the index never sees its exchanges disturbed.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/deck.h"
#include "core/type_a_card.h"
#include "iso14443a/family.h"
#include "support/sim_fixture.h"
#include "support/tcp_fixture.h"
#include "support/type_a_activation.h"
#include "vorlex.h"

namespace {

namespace sim = vorlex::sim;
using sim::Bytes;

constexpr int kCycles = 2000, kIntruders = 8;
// Where a round trip costs much more (Windows sockets under Wine), the cycles stop after this long:
// a budget, not a limit the test checks.
constexpr auto kBudget = std::chrono::seconds(15);
// What an intruder waits after a command that ran on the connection (see below).
constexpr auto kAfterRun = std::chrono::microseconds(200);
// The CID the owner's RATS gives its connection, and that every command of the intruders uses.
constexpr uint8_t kCid = 5;
constexpr uint8_t kRefused = 0xAE;  // the card's status to every native command

// A card that answers every block at once with [its first two bytes, 0xAE]: to a DESFire command a
// well-formed refusal, to an ISO14443-4 sender an answer like any other.
class RefusingCard : public sim::TypeACard {
 public:
  Bytes uid() const override { return {0x04, 0x51, 0x7A, 0x2C, 0x39, 0x80, 0x11}; }
  std::array<uint8_t, 2> atqa() const override { return {0x44, 0x03}; }
  uint8_t sak() const override { return 0x20; }
  std::optional<Bytes> Transceive(const Bytes& block, uint8_t, uint8_t) override {
    return Bytes{block.empty() ? uint8_t{0} : block[0], block.size() < 2 ? uint8_t{0} : block[1], kRefused};
  }
};

enum class Kind {
  kSender,  // an ISO14443-4 sender: its I-blocks carry the CID of the connection it found
  kNative,  // a DESFire command: a well-formed refusal is never RESULT_BAD_RESPONSE nor success
};

struct Path {
  const char* name;
  Kind kind;
  std::function<int(int port)> run;
};

using Sender = int(VORLEX_CALL*)(unsigned char*, unsigned char*, int, unsigned char*, unsigned char*,
                                 unsigned char*, int);

Path SenderPath(const char* name, Sender send, Bytes data) {
  return {name, Kind::kSender, [send, data](int port) mutable {
            unsigned char adr = 0, response[256], resp_len = 0, error = 0;
            return send(&adr, data.data(), static_cast<int>(data.size()), response, &resp_len, &error, port);
          }};
}

std::vector<Path> CompositePaths() {
  static unsigned char key[24] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC};
  const Bytes apdu = {0x00, 0xA4, 0x00, 0x0C, 0x02, 0x00, 0x01};
  std::vector<Path> paths = {
      SenderPath("SetRATS28", SetRATS28, {0xE0, 0x80 | kCid}),
      SenderPath("SetPPS28", SetPPS28, {0xD0 | kCid, 0x11, 0x00}),
      SenderPath("Select28", Select28, apdu),
      SenderPath("GetChallenge28", GetChallenge28, {0x00, 0x84, 0x00, 0x00, 0x08}),
      SenderPath("UpdateBinary28", UpdateBinary28, {0x00, 0xD6, 0x00, 0x00, 0x02, 0x12, 0x34}),
      SenderPath("SendWTX28", SendWTX28, {0xFA, kCid, 0x01}),
  };
  const auto native = [&paths](const char* name,
                               std::function<int(unsigned char*, unsigned char*, int)> call) {
    paths.push_back({name, Kind::kNative, [call](int port) {
                       unsigned char adr = 0, error = 0;
                       return call(&adr, &error, port);
                     }});
  };
  native("Desfire_GetVersion", [](unsigned char* a, unsigned char* e, int p) {
    unsigned char version[28];
    return Desfire_GetVersion(a, kCid, version, e, p);
  });
  native("Desfire_Authenticate", [](unsigned char* a, unsigned char* e, int p) {
    return Desfire_Authenticate(a, kCid, 0, key, e, p);
  });
  native("Desfire_AuthenticateAES", [](unsigned char* a, unsigned char* e, int p) {
    return Desfire_AuthenticateAES(a, kCid, 0, key, e, p);
  });
  native("Desfire_SelectApplication", [](unsigned char* a, unsigned char* e, int p) {
    unsigned char aid[3] = {0x01, 0x02, 0x03};
    return Desfire_SelectApplication(a, kCid, aid, e, p);
  });
  native("Desfire_Debit", [](unsigned char* a, unsigned char* e, int p) {
    int value = 7;
    return Desfire_Debit(a, kCid, 1, &value, e, p);
  });
  native("Desfire_ReadDataEx", [](unsigned char* a, unsigned char* e, int p) {
    unsigned char data[64];
    unsigned int got = 0;
    return Desfire_ReadDataEx(a, kCid, 1, 0, 0, 32, data, sizeof data, &got, e, p);
  });
  native("Desfire_WriteDataEx", [](unsigned char* a, unsigned char* e, int p) {
    const unsigned char data[80] = {1, 2, 3};
    return Desfire_WriteDataEx(a, kCid, 1, 0, 0, sizeof data, data, e, p);
  });
  native("Desfire_GetISOFileIDs", [](unsigned char* a, unsigned char* e, int p) {
    unsigned char ids[64];
    unsigned int got = 0;
    return Desfire_GetISOFileIDs(a, kCid, ids, sizeof ids, &got, e, p);
  });
  native("Desfire_ChangeKeyEx", [](unsigned char* a, unsigned char* e, int p) {
    return Desfire_ChangeKeyEx(a, kCid, 1, DESFIRE_KEY_AES, key, 0, key, e, p);
  });
  native("Desfire_FormatPICC",
         [](unsigned char* a, unsigned char* e, int p) { return Desfire_FormatPICC(a, kCid, e, p); });
  return paths;
}

// The I-blocks [PCB, CID, ...] among the requests of one connection that went out after the
// owner's RATS gave it its CID, yet carry another: blocks built from a context that was not the
// connection's.
int StrayBlocks(const std::vector<Bytes>& requests) {
  bool cid_set = false;
  int stray = 0;
  for (const Bytes& f : requests) {
    // [len, adr, 0x89, 0x10, option1, option2, DataLen, RespLen, block..., CRC, CRC]
    if (f.size() < 12 || f[2] != 0x89) continue;
    const uint8_t pcb = f[8], cid = f[9];
    if (pcb == 0xE0) {
      cid_set = cid_set || (cid & 0x0F) == kCid;
    } else if ((pcb == 0x0A || pcb == 0x0B) && cid_set && cid != kCid) {
      ++stray;
    }
  }
  return stray;
}

TEST(IndexReuse, ACommandBegunOnAClosedIndexNeverRunsOnTheConnectionOpenedThereMeanwhile) {
  auto card = std::make_shared<RefusingCard>();
  auto deck = sim::BuildReader({{"reader", {{"address", 0x00}}}});
  sim::Iso14443A(*deck).AddCard(card);
  vorlex::test::TcpReader r(0, deck);
  const int port = r.port();
  // The card stays selected across connections: the field is the reader's, not the connection's.
  ASSERT_EQ(r.Open(), RESULT_OK);
  ASSERT_EQ(ChangeTo14443A(&r.adr, port), RESULT_OK);
  unsigned char err = 0;
  ASSERT_EQ(vorlex::test::ActivateTypeA(&r.adr, port, 0x26, &err), 0x20);
  ASSERT_EQ(CloseNetPort(port), RESULT_OK);
  r.TakeRequests();

  const std::vector<Path> paths = CompositePaths();
  std::atomic<bool> stop{false};
  std::atomic<int> ran{0}, refused{0};
  std::vector<std::vector<std::string>> wrong(kIntruders);
  std::vector<std::thread> intruders;
  for (int t = 0; t < kIntruders; ++t) {
    intruders.emplace_back([&, t] {
      for (size_t n = static_cast<size_t>(t); !stop.load(); ++n) {
        const Path& p = paths[n % paths.size()];
        const int result = p.run(port);
        if (result == RESULT_COMM_ERROR) {
          ++refused;
          continue;
        }
        ++ran;
        // The owner's next step gets its turn: a lock that the intruders pass round among
        // themselves would starve it.
        std::this_thread::sleep_for(kAfterRun);
        // A command that found the connection gets the card's refusal (or, for a sender, the block
        // its answer); RESULT_BAD_RESPONSE or success from a DESFire command means its block went
        // out on a connection it never held.
        if (p.kind == Kind::kNative && (result == RESULT_OK || result == RESULT_BAD_RESPONSE) &&
            wrong[t].size() < 10)
          wrong[t].push_back(std::string(p.name) + " gave " + std::to_string(result));
      }
    });
  }

  int owner_failures = 0, stray = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int k = 0; k < kCycles && std::chrono::steady_clock::now() - start < kBudget; ++k) {
    unsigned char adr = 0xFF, response[32], resp_len = 0, error = 0;
    int handle = -1;
    if (OpenNetPort(port, "127.0.0.1", &adr, &handle) != RESULT_OK) {
      ++owner_failures;
      continue;
    }
    unsigned char rats[2] = {0xE0, 0x80 | kCid};
    if (SetRATS28(&adr, rats, 2, response, &resp_len, &error, port) != RESULT_OK) ++owner_failures;
    unsigned char a = adr, w1[2], b, w2[2], scan = 0;
    if (GetReaderInformation(&a, w1, &b, w2, &scan, port) != RESULT_OK || a != 0x00) ++owner_failures;
    if (CloseNetPort(port) != RESULT_OK) ++owner_failures;
    // Once closed, nothing more reaches the reader until the next open: these are the connection's.
    stray += StrayBlocks(r.TakeRequests());
  }
  stop = true;
  for (auto& t : intruders) t.join();

  EXPECT_EQ(owner_failures, 0) << "exchanges of the owner that another thread's command spoiled";
  EXPECT_EQ(stray, 0) << "I-blocks that went out on a connection their command never held";
  for (int t = 0; t < kIntruders; ++t)
    for (const std::string& w : wrong[t]) ADD_FAILURE() << "intruder " << t << ": " << w;
  // Both sides of the race were run: commands on the connection and commands on the closed index.
  EXPECT_GT(ran.load(), 0);
  EXPECT_GT(refused.load(), 0);
}

}  // namespace
