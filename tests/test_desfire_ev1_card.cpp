// The EV1 card model against a host written here on OpenSSL: the 0x1A and 0xAA authentications
// for each key type, the CMAC chain over commands and answers, MACed and enciphered data across
// chained frames, and the card's own refusals (each ending the session), shown at the card's
// frames where the library's checks would hide them.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

#include "core/deck.h"
#include "core/hex.h"
#include "desfire/desfire_card.h"
#include "iso14443a/family.h"
#include "support/sim_fixture.h"
#include "support/type_a_activation.h"
#include "vorlex.h"

namespace {

using vorlex::sim::Bytes;
namespace card = vorlex::sim::desfire;
using card::KeyType;

const Bytes kAesKey = {0x2B, 0x7E, 0x15, 0x16, 0x28, 0xAE, 0xD2, 0xA6, 0xAB, 0xF7, 0x15, 0x88, 0x09, 0xCF, 0x4F, 0x3C};
const Bytes k3K3DesKey = {0x3C, 0x19, 0xA7, 0x52, 0xE8, 0x0D, 0x6B, 0x94, 0x71, 0xC4, 0x2F, 0x8A,
                          0x05, 0xDE, 0x63, 0xB9, 0x51, 0xE2, 0x9C, 0x07, 0xB3, 0x4A, 0xD8, 0x6F};
const Bytes k2K3DesKey = {0x8E, 0x34, 0xD1, 0x5A, 0x27, 0xF9, 0x60, 0xCB, 0x71, 0xC4, 0x2F, 0x8A, 0x05, 0xDE, 0x63, 0xB9};

std::string Hex(const Bytes& b) { return vorlex::sim::ToHex(b); }

// ---- the host's own cryptography, from OpenSSL ----

size_t BlockSize(KeyType t) { return t == KeyType::kAes ? 16 : 8; }

// CBC from `iv`, which becomes the last cipher block.
Bytes Cbc(KeyType t, const Bytes& key, Bytes& iv, const Bytes& in, bool encrypt) {
  const EVP_CIPHER* c = t == KeyType::kAes ? EVP_aes_128_cbc() : t == KeyType::k3K3Des ? EVP_des_ede3_cbc() : EVP_des_ede_cbc();
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  Bytes out(in.size() + 16);
  int n = 0, tail = 0;
  EXPECT_EQ(EVP_CipherInit_ex(ctx.get(), c, nullptr, key.data(), iv.data(), encrypt ? 1 : 0), 1);
  EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
  EXPECT_EQ(EVP_CipherUpdate(ctx.get(), out.data(), &n, in.data(), static_cast<int>(in.size())), 1);
  EXPECT_EQ(EVP_CipherFinal_ex(ctx.get(), out.data() + n, &tail), 1);
  out.resize(static_cast<size_t>(n + tail));
  const Bytes& cipher = encrypt ? out : in;
  iv.assign(cipher.end() - static_cast<std::ptrdiff_t>(iv.size()), cipher.end());
  return out;
}

Bytes Shift(const Bytes& in) {
  Bytes out(in.size());
  for (size_t i = 0; i < in.size(); ++i) out[i] = static_cast<uint8_t>(in[i] << 1 | (i + 1 < in.size() ? in[i + 1] >> 7 : 0));
  if (in[0] & 0x80) out.back() ^= in.size() == 8 ? 0x1B : 0x87;
  return out;
}

// CMAC whose chaining starts at `iv`.
Bytes Cmac(KeyType t, const Bytes& key, const Bytes& iv, Bytes m) {
  const size_t bs = BlockSize(t);
  Bytes zero_iv(bs, 0);
  const Bytes k1 = Shift(Cbc(t, key, zero_iv, Bytes(bs, 0), true)), k2 = Shift(k1);
  const bool whole = !m.empty() && m.size() % bs == 0;
  if (!whole) {
    m.push_back(0x80);
    while (m.size() % bs) m.push_back(0);
  }
  for (size_t j = 0; j < bs; ++j) m[m.size() - bs + j] ^= (whole ? k1 : k2)[j];
  Bytes chain = iv;
  const Bytes out = Cbc(t, key, chain, m, true);
  return Bytes(out.end() - static_cast<std::ptrdiff_t>(bs), out.end());
}

Bytes Crc32(const Bytes& data) {
  uint32_t crc = 0xFFFFFFFF;
  for (uint8_t b : data) {
    crc ^= b;
    for (int i = 0; i < 8; ++i) crc = crc & 1 ? crc >> 1 ^ 0xEDB88320u : crc >> 1;
  }
  return {static_cast<uint8_t>(crc), static_cast<uint8_t>(crc >> 8), static_cast<uint8_t>(crc >> 16),
          static_cast<uint8_t>(crc >> 24)};
}

Bytes Cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
Bytes Part(const Bytes& b, size_t from, size_t n) {
  return Bytes(b.begin() + static_cast<std::ptrdiff_t>(from), b.begin() + static_cast<std::ptrdiff_t>(from + n));
}
Bytes RotateLeft(const Bytes& b) { return Cat(Part(b, 1, b.size() - 1), {b[0]}); }

// ---- a host speaking ISO14443-4 blocks (no CID) straight to the card ----

struct Result {
  uint8_t status = 0xFF;
  Bytes data;
  bool checked = false;  // the answer's CMAC or CRC32 checked
};

class Host {
 public:
  Host(card::DesfireCard& c, KeyType type, Bytes key) : card_(c), type_(type), key_(std::move(key)) {
    ats_ = card_.Transceive({0xE0, 0x50}, 0, 0).value_or(Bytes{});  // RATS, 64-byte frames
    EXPECT_FALSE(ats_.empty());
  }

  // One I-block with this information field; the card's answer field (status, data).
  Bytes Exchange(const Bytes& inf) {
    const std::optional<Bytes> a = card_.Transceive(Cat({pcb_}, inf), 0, 0);
    pcb_ ^= 1;
    return a && a->size() > 1 ? Part(*a, 1, a->size() - 1) : Bytes{};
  }

  uint8_t Authenticate(uint8_t command, uint8_t key_no) {
    const Bytes first = Exchange({command, key_no});
    if (first.empty() || first[0] != 0xAF) return first.empty() ? 0xFF : first[0];
    Bytes iv(BlockSize(type_), 0);
    const Bytes rnd_b = Cbc(type_, key_, iv, Part(first, 1, first.size() - 1), false);
    Bytes rnd_a(rnd_b.size());
    RAND_bytes(rnd_a.data(), static_cast<int>(rnd_a.size()));
    const Bytes token = Cbc(type_, key_, iv, Cat(rnd_a, RotateLeft(rnd_b)), true);
    const Bytes second = Exchange(Cat({0xAF}, token));
    if (second.empty() || second[0] != 0x00) return second.empty() ? 0xFF : second[0];
    EXPECT_EQ(Hex(Cbc(type_, key_, iv, Part(second, 1, second.size() - 1), false)), Hex(RotateLeft(rnd_a)));
    session_ = Cat(Part(rnd_a, 0, 4), Part(rnd_b, 0, 4));
    if (type_ == KeyType::k2K3Des) session_ = Cat(session_, Cat(Part(rnd_a, 4, 4), Part(rnd_b, 4, 4)));
    if (type_ == KeyType::k3K3Des)
      session_ = Cat(Cat(session_, Cat(Part(rnd_a, 6, 4), Part(rnd_b, 6, 4))), Cat(Part(rnd_a, 12, 4), Part(rnd_b, 12, 4)));
    if (type_ == KeyType::kAes) session_ = Cat(session_, Cat(Part(rnd_a, 12, 4), Part(rnd_b, 12, 4)));
    iv_.assign(BlockSize(type_), 0);
    return 0;
  }

  // A command in plain (its CMAC chained) whose answer carries a CMAC or, for `enciphered`
  // answers of `n` plain bytes, E(data || CRC32 || zeros).
  Result Command(const Bytes& command, bool enciphered = false, size_t n = 0) {
    iv_ = Cmac(type_, session_, iv_, command);
    return Receive(Exchange(command), enciphered, n);
  }

  // A write in the file's mode, split into frames of the card's frame size.
  Result Write(const Bytes& header, const Bytes& data, card::Comm comm) {
    Bytes whole = Cat(header, data);
    if (comm == card::Comm::kEnciphered) {
      Bytes plain = Cat(Cat(data, Crc32(whole)), {});
      while (plain.size() % BlockSize(type_)) plain.push_back(0);
      whole = Cat(header, Cbc(type_, session_, iv_, plain, true));
    } else {
      iv_ = Cmac(type_, session_, iv_, whole);
      if (comm == card::Comm::kMaced) whole = Cat(whole, Part(iv_, 0, 8));
    }
    const size_t room = 64 - 3;  // PCB and CRC_A
    Bytes answer = Exchange(Part(whole, 0, std::min(room, whole.size())));
    for (size_t at = room; at < whole.size() && !answer.empty() && answer[0] == 0xAF; at += room - 1)
      answer = Exchange(Cat({0xAF}, Part(whole, at, std::min(room - 1, whole.size() - at))));
    return Receive(answer, false, 0);
  }

  // ChangeKey: the key authenticated with when `old_key` is empty (its answer carries no CMAC),
  // else another key, XORed with its old value.
  Result ChangeKey(uint8_t key_no, const Bytes& new_key, const Bytes& old_key, uint8_t version) {
    Bytes body = new_key;
    for (size_t i = 0; i < old_key.size(); ++i) body[i] ^= old_key[i];
    if (type_ == KeyType::kAes) body.push_back(version);
    Bytes plain = Cat(body, Crc32(Cat({0xC4, key_no}, body)));
    if (!old_key.empty()) plain = Cat(plain, Crc32(new_key));
    while (plain.size() % BlockSize(type_)) plain.push_back(0);
    const Bytes answer = Exchange(Cat({0xC4, key_no}, Cbc(type_, session_, iv_, plain, true)));
    if (old_key.empty()) return Result{answer.empty() ? uint8_t{0xFF} : answer[0], Part(answer, 1, answer.size() - 1)};
    return Receive(answer, false, 0);
  }

  void set_key(Bytes key) { key_ = std::move(key); }
  const Bytes& session_key() const { return session_; }
  const Bytes& ats() const { return ats_; }

 private:
  Result Receive(Bytes answer, bool enciphered, size_t n) {
    Result r;
    if (answer.empty()) return r;
    Bytes data = Part(answer, 1, answer.size() - 1);
    while (answer[0] == 0xAF) {
      answer = Exchange({0xAF});
      if (answer.empty()) return r;
      data = Cat(data, Part(answer, 1, answer.size() - 1));
    }
    r.status = answer[0];
    if (r.status != 0) return r;
    if (enciphered) {
      const Bytes plain = Cbc(type_, session_, iv_, data, false);
      r.data = Part(plain, 0, n);
      r.checked = Part(plain, n, 4) == Crc32(Cat(r.data, {0x00})) &&
                  std::all_of(plain.begin() + static_cast<std::ptrdiff_t>(n + 4), plain.end(), [](uint8_t b) { return b == 0; });
    } else if (data.size() >= 8) {
      r.data = Part(data, 0, data.size() - 8);
      iv_ = Cmac(type_, session_, iv_, Cat(r.data, {0x00}));
      r.checked = Part(iv_, 0, 8) == Part(data, data.size() - 8, 8);
    }
    return r;
  }

  card::DesfireCard& card_;
  KeyType type_;
  Bytes key_, session_, iv_, ats_;
  uint8_t pcb_ = 0x02;
};

const card::Aid kAid = {0x01, 0x02, 0x03};

// An EV1 card with one application of `type`: file 1 MACed (128 bytes), file 2 enciphered
// (32 bytes), both read and written with key 0; key 0 is `key`.
std::shared_ptr<card::DesfireCard> MakeCard(KeyType type, const Bytes& key) {
  auto c = std::make_shared<card::DesfireCard>(Bytes{0x04, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66}, card::Key{});
  c->set_ev1(true);
  card::Application app;
  app.aid = kAid;
  app.key_type = type;
  card::CardKey k;
  std::copy(key.begin(), key.end(), k.bytes.begin());
  app.keys = {k, card::CardKey{}};
  for (uint8_t no : {1, 2}) {
    card::File f;
    f.comm = no == 1 ? 1 : 3;
    f.access = 0x0000;
    f.data.assign(no == 1 ? 128 : 32, 0);
    app.files[no] = f;
  }
  c->applications()[kAid] = app;
  return c;
}

struct KeyCase {
  const char* name;
  KeyType type;
  Bytes key;
  uint8_t command;
};
const KeyCase kKeyCases[] = {{"AES", KeyType::kAes, kAesKey, 0xAA},
                             {"3K3DES", KeyType::k3K3Des, k3K3DesKey, 0x1A},
                             {"2K3DES", KeyType::k2K3Des, k2K3DesKey, 0x1A}};

Bytes Select() { return {0x5A, kAid[0], kAid[1], kAid[2]}; }

TEST(DesfireEv1Card, AuthenticatesAndChainsTheCmacForEveryKeyType) {
  for (const KeyCase& k : kKeyCases) {
    SCOPED_TRACE(k.name);
    auto c = MakeCard(k.type, k.key);
    Host host(*c, k.type, k.key);
    ASSERT_EQ(Hex(host.Exchange(Select())), "00");
    ASSERT_EQ(host.Authenticate(k.command, 0), 0);
    EXPECT_EQ(Hex(c->session_key()), Hex(host.session_key()));
    EXPECT_TRUE(c->ev1_session());

    // Each answer's CMAC chains on from the one before: a key settings answer, then data over
    // three frames in both ways, MACed and enciphered.
    Result r = host.Command({0x45});
    EXPECT_TRUE(r.checked);
    EXPECT_EQ(Hex(r.data), k.type == KeyType::kAes ? "0F 82" : k.type == KeyType::k3K3Des ? "0F 42" : "0F 02");
    Bytes data(100);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
    r = host.Write({0x3D, 0x01, 0x10, 0x00, 0x00, 100, 0x00, 0x00}, data, card::Comm::kMaced);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.checked);
    r = host.Command({0xBD, 0x01, 0x10, 0x00, 0x00, 100, 0x00, 0x00});
    EXPECT_TRUE(r.checked);
    EXPECT_EQ(Hex(r.data), Hex(data));
    r = host.Write({0x3D, 0x02, 0x00, 0x00, 0x00, 20, 0x00, 0x00}, Part(data, 0, 20), card::Comm::kEnciphered);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.checked);
    r = host.Command({0xBD, 0x02, 0x00, 0x00, 0x00, 20, 0x00, 0x00}, true, 20);
    EXPECT_TRUE(r.checked);
    EXPECT_EQ(Hex(r.data), Hex(Part(data, 0, 20)));
    r = host.Command({0x51}, true, 7);
    EXPECT_TRUE(r.checked);
    EXPECT_EQ(Hex(r.data), "04 11 22 33 44 55 66");
    EXPECT_TRUE(c->ev1_session());

    // Both forms of ChangeKey: key 1 (all zero) from the session of key 0, then key 0 itself,
    // which ends the session; the new key 0 authenticates.
    Bytes new_key = k.key;
    for (uint8_t& b : new_key) b ^= 0xA5;
    r = host.ChangeKey(1, new_key, Bytes(new_key.size(), 0), 0x21);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.checked);
    r = host.Command({0x64, 0x01});
    EXPECT_EQ(Hex(r.data), k.type == KeyType::kAes ? "21" : Hex({card::KeyVersion(new_key.data())}));
    r = host.ChangeKey(0, new_key, {}, 0x22);
    EXPECT_EQ(Hex(Cat({r.status}, r.data)), "00") << "no CMAC: the session is gone";
    EXPECT_FALSE(c->authenticated_key().has_value());
    host.set_key(new_key);
    EXPECT_EQ(host.Authenticate(k.command, 0), 0);
  }
}

// What the card refuses, each from a fresh AES session: the status, and the session is gone.
TEST(DesfireEv1Card, RefusalsEndTheSession) {
  struct Case {
    const char* name;
    std::function<Bytes(Host&)> send;
    const char* status;
  } cases[] = {
      {"a MACed write whose CMAC is wrong",
       [](Host& h) {
         Bytes w = {0x3D, 0x01, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 1, 2, 3, 4};
         return h.Exchange(Cat(w, Bytes(8, 0x5A)));
       },
       "1E"},
      {"an enciphered write whose CRC32 does not check",
       [](Host& h) { return h.Exchange(Cat({0x3D, 0x02, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00}, Bytes(16, 0x33))); },
       "1E"},
      {"an I-block over the card's 64-byte frame",
       [](Host& h) { return h.Exchange(Cat({0x3D, 0x01, 0x00, 0x00, 0x00, 60, 0x00, 0x00}, Bytes(54, 0))); },
       "7E"},
      {"a command of the wrong length, answered without a CMAC", [](Host& h) { return h.Exchange({0x64}); }, "7E"},
      {"the three-key authentication on an AES application", [](Host& h) { return h.Exchange({0x1A, 0x00}); }, "AE"},
      {"a key the application lacks", [](Host& h) { return h.Exchange({0x64, 0x05}); }, "40"},
      {"a continuation with nothing pending", [](Host& h) { return h.Exchange({0xAF}); }, "1C"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    auto c = MakeCard(KeyType::kAes, kAesKey);
    Host host(*c, KeyType::kAes, kAesKey);
    ASSERT_EQ(Hex(host.Exchange(Select())), "00");
    ASSERT_EQ(host.Authenticate(0xAA, 0), 0);
    EXPECT_EQ(Hex(k.send(host)), k.status);
    EXPECT_FALSE(c->authenticated_key().has_value());
  }

  // The largest block the frame takes (62 bytes and CRC_A) goes in.
  auto c = MakeCard(KeyType::kAes, kAesKey);
  Host host(*c, KeyType::kAes, kAesKey);
  ASSERT_EQ(Hex(host.Exchange(Select())), "00");
  ASSERT_EQ(host.Authenticate(0xAA, 0), 0);
  EXPECT_EQ(Hex(host.Exchange(Cat({0x3D, 0x01, 0x00, 0x00, 0x00, 60, 0x00, 0x00}, Bytes(53, 0)))), "AF")
      << "the card waits for the rest of the data";
}

// A test's tampering spoils exactly what the host checks.
TEST(DesfireEv1Card, TamperedAnswersFailTheHostsChecks) {
  struct Case {
    card::Tamper what;
    bool enciphered;
  } cases[] = {{card::Tamper::kMac, false}, {card::Tamper::kCiphertext, true}, {card::Tamper::kCrc, true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(static_cast<int>(k.what));
    auto c = MakeCard(KeyType::kAes, kAesKey);
    Host host(*c, KeyType::kAes, kAesKey);
    ASSERT_EQ(Hex(host.Exchange(Select())), "00");
    ASSERT_EQ(host.Authenticate(0xAA, 0), 0);
    c->TamperNextAnswer(k.what);
    const Result r = k.enciphered ? host.Command({0xBD, 0x02, 0x00, 0x00, 0x00, 4, 0x00, 0x00}, true, 4)
                                  : host.Command({0xBD, 0x01, 0x00, 0x00, 0x00, 4, 0x00, 0x00});
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(r.checked);
  }
}

// An EV1 card from a deck: its frame size, key type and versions, enciphered file contents, ISO
// file IDs and DF names as the deck gives them; and the entries a deck may not combine.
TEST(DesfireEv1Deck, TheDeckCardHoldsWhatTheDeckSays) {
  auto reader = vorlex::sim::BuildReader(nlohmann::json::parse(R"({"cards": [{"kind": "desfire", "ev1": true,
      "fsci": 4, "uid": "04 11 22 33 44 55 66",
      "applications": [{"aid": "01 02 03", "key_type": "aes",
        "keys": ["2B 7E 15 16 28 AE D2 A6 AB F7 15 88 09 CF 4F 3C", {"key": "00000000000000000000000000000000", "version": 7}],
        "iso_fid": "E1 10", "df_name": "D2 76 00 00 85 01 01",
        "files": [{"no": 2, "comm": 3, "access": "00 00", "iso_fid": "E1 04", "size": 8, "data": "56 4F 52"}]}]}]})"));
  vorlex::test::SerialReader r(63, reader);
  ASSERT_EQ(r.Open(), RESULT_OK);
  ASSERT_EQ(ChangeTo14443A(&r.adr, r.port()), RESULT_OK);
  unsigned char err = 0;
  ASSERT_EQ(vorlex::test::ActivateTypeA(&r.adr, r.port(), 0x52, &err), 0x20);
  std::lock_guard<std::mutex> lock(r.reader().mutex());
  auto* c = dynamic_cast<card::DesfireCard*>(vorlex::sim::Iso14443A(r.reader()).selected());
  ASSERT_NE(c, nullptr);
  Host host(*c, KeyType::kAes, kAesKey);
  EXPECT_EQ(Hex(host.ats()), "06 74 77 81 02 80") << "FSCI 4";
  ASSERT_EQ(Hex(host.Exchange(Select())), "00");
  ASSERT_EQ(host.Authenticate(0xAA, 0), 0);
  Result got = host.Command({0xBD, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, true, 8);
  EXPECT_TRUE(got.checked);
  EXPECT_EQ(Hex(got.data), "56 4F 52 00 00 00 00 00");
  got = host.Command({0x64, 0x01});
  EXPECT_EQ(Hex(got.data), "07");
  got = host.Command({0x61});
  EXPECT_EQ(Hex(got.data), "04 E1");
  ASSERT_EQ(Hex(host.Exchange({0x5A, 0x00, 0x00, 0x00})), "00");
  EXPECT_EQ(Hex(host.Exchange({0x6D})), "00 01 02 03 10 E1 D2 76 00 00 85 01 01");

  const std::pair<const char*, const char*> bad[] = {
      {R"({"kind": "desfire", "picc_key_type": "aes"})", "ev1"},
      {R"({"kind": "desfire", "ev1": true, "picc_key_type": "3k3des", "picc_key": "00112233445566778899AABBCCDDEEFF"})",
       "picc_key"},
      {R"({"kind": "desfire", "ev1": true, "fsci": 9})", "fsci"},
      {R"({"kind": "desfire", "ev1": true, "applications": [{"aid": "01 02 03", "keys": ["00000000000000000000000000000000"],
          "df_name": "41"}]})",
       "df_name"},
      {R"({"kind": "desfire", "ev1": true, "applications": [{"aid": "01 02 03", "keys": ["00000000000000000000000000000000"],
          "files": [{"no": 1, "comm": 2}]}]})",
       "comm"},
      {R"({"kind": "desfire", "ev1": true, "applications": [{"aid": "01 02 03", "keys": ["00000000000000000000000000000000"],
          "files": [{"no": 1, "colour": "red"}]}]})",
       "colour"},
  };
  for (const auto& [text, word] : bad) {
    try {
      vorlex::sim::BuildReader(nlohmann::json::parse(std::string(R"({"cards": [)") + text + "]}"));
      ADD_FAILURE() << text << " was accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(word), std::string::npos) << e.what();
    }
  }
}

}  // namespace
