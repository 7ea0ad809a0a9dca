// The library against a hostile reader: the sessions of every family (fuzz/exports/sessions.h)
// run over the in-memory platform, serial and TCP, against the emulator's reader model with its
// hostile mode spoiling the answers, and the header's promises checked after every call
// (exact-size buffers, nothing written on a failure beyond what is documented, RESULT_OK only for
// an answer that holds what the call hands back, every call back within its limit on the virtual
// clock). Then the hostile mode itself, and the emulator's server with it switched on.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "core/deck.h"
#include "core/frame.h"
#include "core/hostile.h"
#include "core/reader.h"
#include "core/server.h"
#include "harness.h"
#include "sessions.h"
#include "vorlex.h"

namespace {

using vorlex::fuzz::Built;
using vorlex::sim::Bytes;
using vorlex::sim::Hostile;

// How a hostile reader's answer reaches the in-memory line: the write plan as pieces.
Built ToPieces(const vorlex::sim::WritePlan& plan) {
  Built b;
  for (size_t k = 0; k < plan.chunks.size(); ++k) {
    const uint32_t after = static_cast<uint32_t>(k == 0 ? plan.delay_ms : plan.gap_ms);
    b.out.push_back({vorlex::fake::Piece::Kind::kBytes, after, plan.chunks[k]});
    b.wire.insert(b.wire.end(), plan.chunks[k].begin(), plan.chunks[k].end());
  }
  if (plan.hang_up) b.out.push_back({vorlex::fake::Piece::Kind::kClose, 0, {}});
  return b;
}

TEST(HostileReader, EveryFamilyKeepsTheHeadersPromises) {
  constexpr int kRounds = 40;
  size_t calls = 0;
  std::map<Hostile::Mutation, int> seen;
  std::set<std::string> broken, known;
  for (int round = 0; round < kRounds; ++round) {
    int n = 0;
    for (vorlex::fuzz::Session session : vorlex::fuzz::Sessions()) {
      session.network = round % 2 == 1;  // every other round over TCP
      const uint64_t seed = 1000u * static_cast<uint64_t>(round) + static_cast<uint64_t>(n++);
      auto reader =
          session.deck.is_null() ? vorlex::sim::DefaultReader() : vorlex::sim::BuildReader(session.deck);
      Hostile hostile(seed);
      vorlex::fuzz::PlannedSource calls_of(session);
      const vorlex::fuzz::Answerer answer = [&](vorlex::fuzz::Source&, const uint8_t* request, size_t size) {
        const auto req = vorlex::sim::ParseRequest(Bytes(request, request + size));
        if (!req) return Built{};  // the emulator ignores a frame that fails its CRC
        const Built b = ToPieces(hostile.Plan(*req, reader->Respond(*req)));
        ++seen[hostile.last()];
        return b;
      };
      const auto started = std::chrono::steady_clock::now();
      vorlex::fuzz::RunInput(calls_of, answer, [&](const vorlex::fuzz::Violation& v) {
        const std::string what = v.what.substr(0, v.what.find(" (requests"));
        if (!vorlex::fuzz::Fatal(v)) {
          if (known.insert(what).second) std::printf("known finding: %s\n", v.what.c_str());
          return;
        }
        if (broken.insert(what).second && broken.size() <= 20)
          ADD_FAILURE() << session.file << ", seed " << seed << ": " << v.what;
      });
      // The virtual clock makes every wait instant: real seconds here mean a call that spins.
      EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60)) << session.file;
      calls += session.steps.size();
    }
  }
  EXPECT_GE(calls, 4000u);
  // Every kind of spoiling came up, the card layer's too.
  for (int m = 0; m <= static_cast<int>(Hostile::Mutation::kCardRandomBlock); ++m)
    EXPECT_GT(seen[static_cast<Hostile::Mutation>(m)], 0) << Hostile::Name(static_cast<Hostile::Mutation>(m));
}

vorlex::sim::Request Req(uint8_t command, uint8_t state, Bytes data = {}) {
  return *vorlex::sim::ParseRequest(vorlex::sim::EncodeRequest(0x00, command, state, data));
}

Bytes Joined(const vorlex::sim::WritePlan& plan) {
  Bytes all;
  for (const Bytes& c : plan.chunks) all.insert(all.end(), c.begin(), c.end());
  return all;
}

TEST(HostileMode, TheSeedDecidesEveryAnswer) {
  const vorlex::sim::Reader::Reply reply{0x00, {{0x00, {1, 2, 3, 4, 5, 6, 7, 8}}}};
  const auto req = Req(0x00, 0x00);
  Hostile a(7), b(7), c(8);
  bool differs = false;
  for (int i = 0; i < 200; ++i) {
    const auto pa = a.Plan(req, reply), pb = b.Plan(req, reply), pc = c.Plan(req, reply);
    ASSERT_EQ(Joined(pa), Joined(pb));
    ASSERT_EQ(pa.delay_ms, pb.delay_ms);
    ASSERT_EQ(pa.hang_up, pb.hang_up);
    differs |= Joined(pa) != Joined(pc);
  }
  EXPECT_TRUE(differs);
}

TEST(HostileMode, SpoiledFramesLookRightWhereTheyShould) {
  const vorlex::sim::Reader::Reply reply{0x00, {{0x00, {1, 2, 3, 4, 5, 6, 7, 8}}}};
  const Bytes model = vorlex::sim::EncodeAnswer(0x00, reply.frames[0]);
  const auto plain = Req(0x00, 0x00);
  const auto transparent = Req(0x89, 0x10, {0xCF, 0x0F, 0x02, 0x08, 0x0A, 0x00});
  Hostile h(1);
  std::set<Hostile::Mutation> checked;
  for (int i = 0; i < 3000; ++i) {
    const bool card = i % 2 == 1;
    const auto plan = h.Plan(card ? transparent : plain, reply);
    const Bytes wire = Joined(plan);
    const Hostile::Mutation m = h.last();
    checked.insert(m);
    if (!card) {
      EXPECT_LT(m, Hostile::Mutation::kCardWaitingTime) << "a card mutation on a reader command";
    }
    switch (m) {
      case Hostile::Mutation::kIntact:
        EXPECT_EQ(wire, model);
        break;
      case Hostile::Mutation::kWrongLength:  // the CRC holds over every byte sent; the length does not
        EXPECT_EQ(vorlex::sim::Crc16(wire.data(), wire.size()), 0);
        EXPECT_NE(static_cast<size_t>(wire[0]) + 1, wire.size());
        break;
      case Hostile::Mutation::kShortPayload:
      case Hostile::Mutation::kLongPayload:  // a well-formed frame of another size
        EXPECT_EQ(static_cast<size_t>(wire[0]) + 1, wire.size());
        EXPECT_EQ(vorlex::sim::Crc16(wire.data(), wire.size()), 0);
        EXPECT_NE(wire.size(), model.size());
        break;
      case Hostile::Mutation::kEndless:
        EXPECT_GT(wire.size(), 8000u);
        EXPECT_EQ(wire[2], 0x22);
        break;
      case Hostile::Mutation::kCardWaitingTime:  // S(WTX) with the CID the request carried
        EXPECT_EQ(Bytes(wire.begin() + 3, wire.begin() + 5), (Bytes{0xFA, 0x00}));
        break;
      case Hostile::Mutation::kCardShortBlock:
        EXPECT_LE(wire.size(), 5u + 2u);
        break;
      case Hostile::Mutation::kSilence:
        EXPECT_TRUE(wire.empty());
        break;
      case Hostile::Mutation::kLate:
        EXPECT_GT(plan.delay_ms, 1500);
        break;
      case Hostile::Mutation::kOneByteAtATime:
        EXPECT_EQ(plan.chunks.size(), model.size());
        break;
      case Hostile::Mutation::kHangUp:
        EXPECT_TRUE(plan.hang_up);
        EXPECT_LT(wire.size(), model.size());
        break;
      default:
        break;
    }
  }
  EXPECT_EQ(checked.size(), static_cast<size_t>(Hostile::Mutation::kCardRandomBlock) + 1);
}

// The server's hostile mode, over a real socket: the model's answers and spoiled ones both come.
TEST(HostileMode, TheServerSpoilsAnswersWhenAsked) {
  vorlex::sim::ServerOptions opts;
  opts.hostile_seed = 42;
  auto server = vorlex::sim::Server::OnTcp(vorlex::sim::DefaultReader(), 0, opts);
  const Bytes request = vorlex::sim::EncodeRequest(0x00, 0x00, 0x00);
  // GetReaderInformation of the default reader, as the model answers it.
  const auto model = vorlex::sim::DefaultReader()->Respond(*vorlex::sim::ParseRequest(request));
  const Bytes intact = vorlex::sim::EncodeAnswer(model.address, model.frames.at(0));
  int same = 0, spoiled = 0;
  int fd = -1;
  for (int i = 0; i < 40; ++i) {
    if (fd < 0) {
      fd = ::socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in addr{};
      addr.sin_family = AF_INET;
      addr.sin_port = htons(server->tcp_port());
      addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    }
    ASSERT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
    Bytes got;
    bool closed = false;
    for (;;) {  // what comes until the line is quiet for 150 ms
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 150) <= 0) break;
      uint8_t buf[9000];
      const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) {
        closed = true;
        break;
      }
      got.insert(got.end(), buf, buf + n);
    }
    (got == intact ? same : spoiled)++;
    if (closed) {
      ::close(fd);
      fd = -1;
    }
  }
  if (fd >= 0) ::close(fd);
  EXPECT_GT(same, 0);
  EXPECT_GT(spoiled, 0);
}

}  // namespace

// Faults the fuzzer found, kept as tests of their mending.
namespace findings {

// Over TCP, an answer that came late (here: a repeated answer to the opening probe, arriving while
// AutoOpenComPort searched the serial ports) lies unread when ISO14443ARead sends its request: it
// must be thrown away, never taken as the answer to that request.
TEST(HostileReader, NetworkNeverHandsAnEarlierAnswerToTheNextCommand) {
  using vorlex::fuzz::Bytes;
  Bytes input{0x01,                                                           // a network session
              vorlex::fuzz::kFrame | (vorlex::fuzz::kTwice << 4), 0x00, 16};  // the probe's answer, twice...
  input.insert(input.end(), 16, 0xAA);
  input.push_back(5);  // ...the second copy 50 ms after the first
  const Bytes search = vorlex::fuzz::EncodeCall("AutoOpenComPort", {{}, {}, {}});
  input.insert(input.end(), search.begin(), search.end());
  input.insert(input.end(), 24, vorlex::fuzz::kSilence);  // no reader on COM1-COM12
  const Bytes read = vorlex::fuzz::EncodeCall("ISO14443ARead", {{0x00}, {4}, {}, {}, {0}});
  input.insert(input.end(), read.begin(), read.end());
  input.insert(input.end(),
               {static_cast<uint8_t>(vorlex::fuzz::kFrame | vorlex::fuzz::kDelayFlag), 0x00, 16});
  input.insert(input.end(), 16, 0xBB);
  input.push_back(5);  // its own answer 100 ms after the request
  vorlex::fuzz::Source in(input.data(), input.size());
  vorlex::fuzz::RunInput(in, vorlex::fuzz::DefaultAnswer,
                         [](const vorlex::fuzz::Violation& v) { ADD_FAILURE() << v.what; });
}

// A null buffer is refused, never read or written.
TEST(HostileReader, CheckCrcRefusesANullBuffer) {
  EXPECT_EQ(CheckCRC(nullptr, 4), RESULT_BAD_PARAM);
  GetCRC(nullptr, 4);  // nothing to do, and nothing to crash on
}

}  // namespace findings
