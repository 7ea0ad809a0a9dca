#include "harness.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "export_table.h"
#include "fake_platform.h"
#include "vorlex.h"

namespace vorlex::fuzz {
namespace {

constexpr int kMaxCalls = 48;
// Generous bounds on one call: its own time limits are far below them.
constexpr uint64_t kCallBaseMs = 30'000;
constexpr uint64_t kPerRequestMs = 27'000;  // the longest single wait: a 25.5 s inventory scan time
constexpr uint64_t kMaxRequestsPerCall = 1024;
constexpr int kTextCount = 5;
const char* const kTexts[kTextCount] = {"127.0.0.1", "localhost", "", "300.1.1.1", nullptr};

// What the reader side saw of the current call.
struct Exchanges {
  uint64_t requests = 0;
  Bytes last_wire;     // every byte sent back to the last request
  bool stale = false;  // an earlier answer was still on its way when the last request went out
  size_t unread = 0;   // bytes of earlier answers that lay unread when the last request went out
};

class ScriptPeer final : public fake::Peer {
 public:
  ScriptPeer(Source& in, const Answerer& answer, Exchanges& seen) : in_(in), answer_(answer), seen_(seen) {}
  size_t Written(const uint8_t* bytes, size_t n, const Line& line, fake::Outbox& out) override {
    if (n == 2 && bytes[0] == 0 && bytes[1] == 0) return n;  // a keepalive: nothing comes back
    ++seen_.requests;
    seen_.stale = line.in_flight;
    seen_.unread = line.unread;
    Built b = answer_(in_, bytes, n);
    seen_.last_wire = std::move(b.wire);
    out = std::move(b.out);
    return n;
  }

 private:
  Source& in_;
  const Answerer& answer_;
  Exchanges& seen_;
};

int DrawInt(Source& in) {
  static constexpr int kEdges[] = {-1,  255,  256,       246,       247, 248, 249, 251,
                                   252, 1000, INT32_MIN, INT32_MAX, 15,  16,  100};
  const uint8_t b = in.Byte();
  if (b < 0xF0) return b;
  if (b == 0xF0) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = (v << 8) | in.Byte();
    return static_cast<int>(v);
  }
  return kEdges[(b - 0xF1) % (sizeof kEdges / sizeof kEdges[0])];
}

int DrawPort(Source& in, int open_port) {
  // Mostly the open connection; else an index in neither range, one of either range that is not
  // open, or the other kind of connection.
  static constexpr int kOthers[] = {0, -1, 2, 300, 1023, kNetPort + 1, 65536};
  const uint8_t b = in.Byte();
  if (b < 0xF8) return open_port;
  if (b == 0xFF) return open_port == kSerialPort ? kNetPort : kSerialPort;
  return kOthers[b - 0xF8];
}

// ---- argument strings ----

struct Token {
  char kind = 'i';
  char rule = ' ';
  bool never_null = false;
  int from = -1;  // a RESULT_OK copies answer payload bytes from here on into the buffer
  int max = 0;
  std::string size;  // expression, for buffers
};

struct Parsed {
  std::vector<Token> tokens;
  std::string need;  // "-" for none
};

Parsed Parse(const Export& e) {
  Parsed p;
  const std::string text = e.args;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    std::string t = text.substr(at, end - at);
    at = end + 1;
    if (t.empty()) continue;
    if (t[0] == '>') {
      p.need = t.substr(1);
      continue;
    }
    Token k;
    if (t[0] == '*') {
      k.never_null = true;
      t.erase(0, 1);
    }
    if (t.back() == '!' || t.back() == '~') {
      k.rule = t.back();
      t.pop_back();
    }
    if (const size_t eq = t.find('='); eq != std::string::npos) {
      k.from = std::stoi(t.substr(eq + 1));
      t.resize(eq);
    }
    if (t.rfind("io", 0) == 0) {
      k.kind = 'B';
      k.size = t.substr(2);
    } else if (t.rfind("in", 0) == 0) {
      k.kind = 'I';
      k.size = t.substr(2);
    } else if (t[0] == 'o') {
      k.kind = 'O';
      k.size = t.substr(1);
    } else if (t[0] == 'c' || t[0] == 'u') {
      k.kind = t[0];
      k.max = std::stoi(t.substr(1));
    } else {
      k.kind = t[0];  // a i p s e
    }
    p.tokens.push_back(k);
  }
  if (p.tokens.size() != e.arity) {
    std::fprintf(stderr, "export table: %s has %zu tokens for %zu parameters\n", e.name, p.tokens.size(),
                 e.arity);
    std::abort();
  }
  return p;
}

const std::vector<Parsed>& ParsedTable() {
  static const std::vector<Parsed> parsed = [] {
    std::vector<Parsed> v;
    for (const Export& e : Exports()) v.push_back(Parse(e));
    return v;
  }();
  return parsed;
}

// ---- size expressions ----

long Factor(const Call& c, const std::string& f) {
  if (f.empty()) return 0;
  if (f[0] >= '0' && f[0] <= '9') return std::stol(f);
  const size_t k = static_cast<size_t>(std::stoul(f.substr(1)));
  const Slot& s = c.slots.at(k);
  switch (f[0]) {
    case '@':
      return s.value < 0 ? 0 : (s.value > 4096 ? 4096 : s.value);
    case '%':
      return s.value & 0xFF;
    case '$': {  // block size of a read: 8 for State 4 and 5, else 4
      const int state = s.buffer ? s.buffer[0] : 0;
      return state == 4 || state == 5 ? 8 : 4;
    }
    case '&': {  // block size of a write: 4 for State 0, 1, 8, 9, else 8
      const int state = s.buffer ? s.buffer[0] : 0;
      return state == 0 || state == 1 || state == 8 || state == 9 ? 4 : 8;
    }
    case '#': {
      if (!s.buffer || s.size < 3) return 0;
      const long v = (long{s.buffer[0]} << 16) | (long{s.buffer[1]} << 8) | s.buffer[2];
      return v > 4096 ? 4096 : v;
    }
  }
  std::abort();
}

long Eval(const Call& c, const std::string& expr) {
  long sum = 0;
  size_t at = 0;
  while (at <= expr.size()) {
    size_t plus = expr.find('+', at);
    if (plus == std::string::npos) plus = expr.size();
    const std::string term = expr.substr(at, plus - at);
    long product = 1;
    size_t f = 0;
    while (f <= term.size()) {
      size_t star = term.find('*', f);
      if (star == std::string::npos) star = term.size();
      product *= Factor(c, term.substr(f, star - f));
      f = star + 1;
    }
    sum += product;
    at = plus + 1;
  }
  return sum;
}

// ---- one call ----

void MakeBuffer(Slot& s, size_t size, Source* fill_from) {
  s.size = size;
  // Exactly the documented size, so that AddressSanitizer reports any byte outside it.
  s.storage.reset(new unsigned char[size]);
  s.buffer = s.storage.get();
  for (size_t i = 0; i < size; ++i)
    s.buffer[i] = fill_from ? fill_from->Byte() : static_cast<unsigned char>(0xA5 ^ i);
}

uint8_t ErrorStatus(Family f) {
  switch (f) {
    case Family::kVicinity:
      return 0x0F;
    case Family::kTypeA:
    case Family::kBlocks:
    case Family::kDesfire:
      return 0x10;
    case Family::kTypeB:
      return 0x1B;
    case Family::kSri:
      return 0x11;
    case Family::kNdef:
      return RESULT_BAD_RESPONSE;
    default:
      return 0xFF;  // never a family error
  }
}

std::string Hex(const Bytes& b, size_t max = 24) {
  std::string s;
  char x[4];
  for (size_t i = 0; i < b.size() && i < max; ++i) {
    std::snprintf(x, sizeof x, "%02X ", b[i]);
    s += x;
  }
  if (b.size() > max) s += "...";
  return s;
}

struct Session {
  Source& in;
  const Answerer& answer;
  const ViolationSink& violation;
  Exchanges seen;
  int open_port = kSerialPort;
};

void RunCall(Session& ss, size_t index) {
  const Export& e = Exports()[index];
  const Parsed& p = ParsedTable()[index];
  Source& in = ss.in;
  Call c;
  c.slots.resize(p.tokens.size());
  // Which pointer (if any) is passed as null.
  const uint8_t nulls = in.Byte();
  const size_t null_slot = nulls >= 0xF0 ? static_cast<size_t>(nulls - 0xF0) : SIZE_MAX;
  // Scalars first: buffer sizes refer to them.
  for (size_t k = 0; k < p.tokens.size(); ++k) {
    const Token& t = p.tokens[k];
    Slot& s = c.slots[k];
    s.kind = t.kind;
    s.rule = t.rule;
    switch (t.kind) {
      case 'i':
        s.value = DrawInt(in);
        break;
      case 'p':
        s.value = DrawPort(in, ss.open_port);
        break;
      case 'c':
        s.value = static_cast<int>(((in.Byte() << 8) | in.Byte()) % (t.max + 3)) - 2;
        break;
      case 'u':
        s.value = static_cast<int>(((in.Byte() << 8) | in.Byte()) % (t.max + 1));
        break;
      case 's':
        s.text = kTexts[in.Byte() % kTextCount];
        break;
      default:
        break;
    }
  }
  // Input buffers next (their sizes may refer to earlier ones), then outputs.
  for (int pass = 0; pass < 2; ++pass) {
    for (size_t k = 0; k < p.tokens.size(); ++k) {
      const Token& t = p.tokens[k];
      Slot& s = c.slots[k];
      const bool input = t.kind == 'a' || t.kind == 'I' || t.kind == 'B';
      const bool output = t.kind == 'O' || t.kind == 'e';
      if ((pass == 0 && input) || (pass == 1 && output)) {
        const size_t size = (t.kind == 'a' || t.kind == 'e') ? 1 : static_cast<size_t>(Eval(c, t.size));
        MakeBuffer(s, size, input ? &in : nullptr);
      }
    }
  }
  if (null_slot < c.slots.size() && c.slots[null_slot].buffer && !p.tokens[null_slot].never_null) {
    c.slots[null_slot].buffer = nullptr;
    c.slots[null_slot].size = 0;
  }
  for (Slot& s : c.slots)
    if (s.buffer) s.before.assign(s.buffer, s.buffer + s.size);

  ss.seen.requests = 0;
  ss.seen.last_wire.clear();
  ss.seen.stale = false;
  ss.seen.unread = 0;
  const uint64_t start = fake::VirtualMs();
  const int result = e.invoke(c);
  const uint64_t elapsed = fake::VirtualMs() - start;
  const Proof proof = Examine(ss.seen.last_wire);
  // VORLEX_FUZZ_TRACE=1 lists the calls, for reading what an input does.
  static const bool trace = std::getenv("VORLEX_FUZZ_TRACE") != nullptr;
  if (trace)
    std::fprintf(stderr, "%-28s -> 0x%02X  %llu requests, %llu ms, last answer %s\n", e.name,
                 static_cast<unsigned>(result), static_cast<unsigned long long>(ss.seen.requests),
                 static_cast<unsigned long long>(elapsed), Hex(ss.seen.last_wire).c_str());

  const auto fail = [&](const std::string& what, Finding known = Finding::kNone) {
    char head[160];
    std::snprintf(head, sizeof head, "%s returned 0x%02X: ", e.name,
                  static_cast<unsigned>(result) & 0xFFFFFFFFu);
    ss.violation(Violation{head + what + " (requests " + std::to_string(ss.seen.requests) + ", last answer " +
                               Hex(ss.seen.last_wire) + ")",
                           known});
  };

  // Nothing written on a failure beyond what the header allows.
  // A status passed through from this request's answer - or from an earlier one still on its way.
  const bool passed_through = (proof.frame && result == proof.status) || ss.seen.stale;
  for (size_t k = 0; k < c.slots.size(); ++k) {
    const Slot& s = c.slots[k];
    if (!s.buffer || s.size == 0 || std::memcmp(s.before.data(), s.buffer, s.size) == 0) continue;
    bool allowed;
    switch (s.kind) {
      case 'a':
      case 'I':
        allowed = false;
        break;
      case 'e':
        allowed = s.rule == '!' || result == ErrorStatus(e.family);
        break;
      default:
        allowed = s.rule == '!' || result == RESULT_OK || (s.rule == '~' && passed_through);
        break;
    }
    if (!allowed) fail("wrote argument " + std::to_string(k + 1) + " where the header says it stays");
  }

  // RESULT_OK only for an answer that holds what the call hands back. An answer still on its way
  // from an earlier request when this one went out is indistinguishable from this one's (frames
  // name no command): no host can be blamed for taking it. What had arrived by then, it must drop.
  if (result == RESULT_OK && p.need != "-" && ss.seen.unread > 0) {
    // An earlier answer that lay unread is read first: the call may hand back that answer.
    fail("RESULT_OK for a request sent while " + std::to_string(ss.seen.unread) +
             " bytes of an earlier answer lay unread",
         Finding::kStaleNetworkAnswer);
  } else if (result == RESULT_OK && p.need != "-" && !ss.seen.stale) {
    const long need = Eval(c, p.need);
    if (ss.seen.requests == 0) {
      fail("RESULT_OK without a request");
    } else if (!proof.frame) {
      fail("RESULT_OK for an answer that is no frame with a good CRC");
    } else if (proof.status != 0) {
      fail("RESULT_OK for an answer with status " + std::to_string(proof.status));
    } else if (static_cast<long>(proof.payload.size()) < need) {
      fail("RESULT_OK for an answer of " + std::to_string(proof.payload.size()) + " bytes, " +
           std::to_string(need) + " needed");
    } else if (e.family == Family::kDesfire && proof.payload.size() >= 3 && proof.payload[2] != 0) {
      fail("RESULT_OK for a card status " + std::to_string(proof.payload[2]));
    } else {
      // What the answer carries is what the caller gets.
      for (size_t k = 0; k < c.slots.size(); ++k) {
        const Slot& s = c.slots[k];
        const int from = p.tokens[k].from;
        if (from < 0 || !s.buffer || s.size == 0 || proof.payload.size() < from + s.size) continue;
        if (std::memcmp(s.buffer, proof.payload.data() + from, s.size) != 0)
          fail("argument " + std::to_string(k + 1) + " is not answer bytes " + std::to_string(from) + "-" +
               std::to_string(from + s.size - 1));
      }
    }
  }

  // Back within its limits.
  if (elapsed > kCallBaseMs + ss.seen.requests * kPerRequestMs)
    fail("took " + std::to_string(elapsed) + " ms of virtual time");
  if (ss.seen.requests > kMaxRequestsPerCall) fail("sent " + std::to_string(ss.seen.requests) + " requests");
}

}  // namespace

bool Fatal(const Violation& v) {
  static const bool strict = std::getenv("VORLEX_FUZZ_STRICT") != nullptr;
  return v.known == Finding::kNone || strict;
}

Built DefaultAnswer(Source& in, const uint8_t* request, size_t n) { return BuildAnswer(in, request, n); }

size_t ExportCount() { return Exports().size(); }
const char* ExportName(size_t index) { return Exports()[index].name; }
size_t ExportIndex(const std::string& name) {
  for (size_t i = 0; i < Exports().size(); ++i)
    if (name == Exports()[i].name) return i;
  return Exports().size();
}

Bytes EncodeCall(const std::string& name, const std::vector<Bytes>& slots) {
  const size_t index = ExportIndex(name);
  if (index == ExportCount() || slots.size() != ParsedTable()[index].tokens.size()) {
    std::fprintf(stderr, "EncodeCall: %s takes %zu slots\n", name.c_str(),
                 index == ExportCount() ? 0 : ParsedTable()[index].tokens.size());
    std::abort();
  }
  const std::vector<Token>& tokens = ParsedTable()[index].tokens;
  Bytes out{static_cast<uint8_t>(index), 0x00};  // no null pointer
  const std::string scalars = "ipcus", inputs = "aIB";
  for (const std::string& group : {scalars, inputs})
    for (size_t k = 0; k < tokens.size(); ++k)
      if (group.find(tokens[k].kind) != std::string::npos)
        out.insert(out.end(), slots[k].begin(), slots[k].end());
  return out;
}

void RunInput(Source& in, const Answerer& answer, const ViolationSink& on_violation) {
  ParsedTable();  // a malformed row stops here, before any input runs
  fake::Reset();
  Session ss{in, answer, on_violation, {}, kSerialPort};
  const uint8_t flags = in.Byte();
  const bool network = flags & 1;
  fake::SetTraceFileReadable((flags & 2) != 0);
  fake::SetRandomFails((flags & 4) != 0);
  fake::Install([&ss](const fake::Endpoint& where) -> std::unique_ptr<fake::Peer> {
    // Readers on COM1-COM12 and on two network ports of the loopback address.
    const bool exists = where.network ? (where.port == kNetPort || where.port == kNetPort + 1) &&
                                            (where.host == "127.0.0.1" || where.host == "localhost")
                                      : where.port >= 1 && where.port <= 12;
    if (!exists) return nullptr;
    return std::make_unique<ScriptPeer>(ss.in, ss.answer, ss.seen);
  });

  // The session opens its connection the way an application does.
  unsigned char adr = 0xFF;
  int handle = -1;
  ss.open_port = network ? kNetPort : kSerialPort;
  if (network)
    OpenNetPort(kNetPort, "127.0.0.1", &adr, &handle);
  else
    OpenComPort(kSerialPort, &adr, &handle);

  uint8_t index = 0;
  for (int calls = 0; calls < kMaxCalls && in.NextCall(&index); ++calls)
    RunCall(ss, index % Exports().size());

  CloseComPort();
  CloseNetPort(kNetPort);
  CloseNetPort(kNetPort + 1);
  fake::Reset();
}

}  // namespace vorlex::fuzz
