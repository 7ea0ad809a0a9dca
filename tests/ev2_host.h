// A host's side of EV2 authentication and secure messaging, on OpenSSL, for the suites of the
// emulator's EV2 cards: it speaks native commands ([code, parameters] out, [status, data] back)
// through whatever framing the card needs.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/hex.h"
#include "crypto_reference.h"

namespace vorlex::test {

class Ev2Host {
 public:
  using Bytes = std::vector<uint8_t>;
  using Exchange = std::function<Bytes(const Bytes& command)>;
  enum Mode { kPlain, kMac, kFull };

  explicit Ev2Host(Exchange exchange) : exchange_(std::move(exchange)) {}

  // [status, data] for one native command.
  Bytes Send(const Bytes& command) { return exchange_(command); }

  // AuthenticateEV2First (or NonFirst) with this key; 0 or the refusing status.
  uint8_t Authenticate(uint8_t key_no, const Bytes& key, bool first = true) {
    const Bytes challenge = Send(first ? Bytes{0x71, key_no, 0x00} : Bytes{0x77, key_no});
    if (challenge.empty() || challenge[0] != 0xAF) return challenge.empty() ? 0xFF : challenge[0];
    Bytes iv(16, 0);
    const Bytes rnd_b = openssl::Cbc(true, key, iv, Tail(challenge), false);
    Bytes rnd_a(16);
    for (size_t i = 0; i < 16; ++i)
      rnd_a[i] = static_cast<uint8_t>(0x31 * i + 7 + key_no + (first ? 0 : 0x55));
    iv.assign(16, 0);
    const Bytes proof = Send(Cat({0xAF}, openssl::Cbc(true, key, iv, Cat(rnd_a, Rotate(rnd_b)), true)));
    if (proof.empty() || proof[0] != 0) return proof.empty() ? 0xFF : proof[0];
    iv.assign(16, 0);
    const Bytes plain = openssl::Cbc(true, key, iv, Tail(proof), false);
    const size_t at = first ? 4 : 0;
    EXPECT_EQ(Bytes(plain.begin() + static_cast<long>(at), plain.begin() + static_cast<long>(at) + 16),
              Rotate(rnd_a));
    if (first) {
      ti_.assign(plain.begin(), plain.begin() + 4);
      counter_ = 0;
    }
    // SV1 and SV2 as NXP's notes print them.
    Bytes ctx{rnd_a[0], rnd_a[1]};
    for (size_t i = 0; i < 6; ++i) ctx.push_back(rnd_a[2 + i] ^ rnd_b[i]);
    ctx = Cat(Cat(ctx, Bytes(rnd_b.begin() + 6, rnd_b.end())), Bytes(rnd_a.begin() + 8, rnd_a.end()));
    enc_ = openssl::Cmac(true, key, Cat(Hex("A55A00010080"), ctx));
    mac_ = openssl::Cmac(true, key, Cat(Hex("5AA500010080"), ctx));
    return 0;
  }

  // Takes over a session a test replayed byte by byte.
  void UseSession(const std::string& enc, const std::string& mac, const Bytes& ti, uint16_t counter) {
    enc_ = Hex(enc);
    mac_ = Hex(mac);
    ti_ = ti;
    counter_ = counter;
  }

  Bytes Mac(uint8_t code, const Bytes& data) const {
    const Bytes full = openssl::Cmac(
        true, mac_,
        Cat(Cat({code, static_cast<uint8_t>(counter_), static_cast<uint8_t>(counter_ >> 8)}, ti_), data));
    Bytes t;
    for (size_t i = 1; i < 16; i += 2) t.push_back(full[i]);
    return t;
  }
  Bytes Iv(bool command) const {
    Bytes in = Cat(Cat(command ? Hex("A55A") : Hex("5AA5"), ti_),
                   {static_cast<uint8_t>(counter_), static_cast<uint8_t>(counter_ >> 8)});
    in.resize(16, 0);
    return openssl::Block(true, enc_, in, true);
  }

  // A command in a mode (full: `data` after `header` enciphered); the answer's plain data with
  // its status in *status, its MAC (mac_ok) and deciphering checked.
  Bytes Secure(uint8_t code, const Bytes& header, const Bytes& data, Mode command, Mode answer,
               uint8_t* status) {
    Bytes body = Cat(header, data);
    if (command == kFull && !data.empty()) {
      Bytes padded = Cat(data, {0x80});
      padded.resize((padded.size() + 15) / 16 * 16, 0);
      Bytes iv = Iv(true);
      body = Cat(header, openssl::Cbc(true, enc_, iv, padded, true));
    }
    if (command != kPlain) body = Cat(body, Mac(code, body));
    const Bytes a = Send(Cat({code}, body));
    *status = a.empty() ? 0xFF : a[0];
    ++counter_;
    mac_ok = false;
    Bytes r = a.empty() ? Bytes{} : Tail(a);
    if (*status != 0 || answer == kPlain) return r;
    if (r.size() < 8) return {};
    const Bytes mac(r.end() - 8, r.end());
    r.resize(r.size() - 8);
    mac_ok = Mac(*status, r) == mac;
    if (answer == kFull && !r.empty()) {
      Bytes iv = Iv(false);
      r = openssl::Cbc(true, enc_, iv, r, false);
      while (!r.empty() && r.back() == 0) r.pop_back();
      if (!r.empty()) r.pop_back();  // the 80
    }
    return r;
  }

  const Bytes& ti() const { return ti_; }
  uint16_t counter() const { return counter_; }
  bool mac_ok = false;

  static Bytes Cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  }
  static Bytes Hex(const std::string& hex) { return sim::ParseHex(hex); }

 private:
  static Bytes Tail(const Bytes& b) { return Bytes(b.begin() + 1, b.end()); }
  static Bytes Rotate(const Bytes& b) { return Cat(Bytes(b.begin() + 1, b.end()), {b[0]}); }

  Exchange exchange_;
  Bytes ti_, enc_, mac_;
  uint16_t counter_ = 0;
};

}  // namespace vorlex::test
