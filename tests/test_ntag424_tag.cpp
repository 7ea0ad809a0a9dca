// The emulator's NTAG 424 DNA tag and the EV2 secure messaging it shares with the DESFire EV3
// card, against the worked examples NXP publishes for the tag (AN12196) and a host written here on
// OpenSSL: the session keys, a full-mode command and its answer, ChangeKey, the SDM messages, and
// the tag end to end through its ISO14443-4 blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <string>
#include <tuple>

#include "core/deck.h"
#include "core/hex.h"
#include "crypto_reference.h"
#include "desfire/ev2_session.h"
#include "ev2_host.h"
#include "ntag424/ntag424_tag.h"
#include "ntag424/sdm.h"

namespace {

using vorlex::sim::Bytes;
namespace card = vorlex::sim::desfire;
namespace tag = vorlex::sim::ntag424;
namespace ossl = vorlex::test::openssl;

Bytes H(const std::string& hex) { return vorlex::sim::ParseHex(hex); }
std::string Hex(const Bytes& b) {
  std::string s = vorlex::sim::ToHex(b);
  s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
  return s;
}
card::Key K(const std::string& hex) {
  const Bytes b = H(hex);
  card::Key k{};
  std::copy(b.begin(), b.end(), k.begin());
  return k;
}
using vorlex::test::Ev2Host;
Bytes Cat(const Bytes& a, const Bytes& b) { return Ev2Host::Cat(a, b); }
Bytes Ascii(const std::string& s) { return Bytes(s.begin(), s.end()); }

const card::Key kZero{};
// AuthenticateEV2First with key 0 all zero (AN12196, table 14).
const Bytes kRndA = H("13C5DB8A5930439FC3DEF9A4C675360F"), kRndB = H("B9E2FC789B64BF237CCCAA20EC7E6E48");
const card::Ti kTi = {0x9D, 0x00, 0xC4, 0xDF};
const std::string kSesEnc = "1309C877509E5A215007FF0ED19CA564", kSesMac = "4C6626F5E72EA694202139295C7A7FC7";

TEST(SdmMessages, KnownAnswers) {
  // PICC data: UID 04DE5F1EACC040, counter 61, padding DA5CF60941.
  const Bytes picc = tag::PiccData(H("04DE5F1EACC040"), 61, true, true, H("DA5CF60941"));
  EXPECT_EQ(Hex(picc), "C704DE5F1EACC0403D0000DA5CF60941");
  EXPECT_EQ(Hex(tag::EncipherPiccData(kZero, picc)), "EF963FF7828658A599F3041510671E88");
  EXPECT_EQ(Hex(tag::AsciiHex(H("EF96"))), Hex(Ascii("EF96")));
  // The session keys of the file read key for UID 04C767F2066180, counter 1.
  const card::Key file_key = K("5ACE7E50AB65D5D51FD5BF5A16B8205B");
  const Bytes uid = H("04C767F2066180");
  const card::Key enc_key = tag::SessionKey(file_key, true, uid, 1, true, true);
  EXPECT_EQ(Hex(Bytes(enc_key.begin(), enc_key.end())), "66DA61797E23DECA5D8ECA13BBADF7A9");
  const card::Key mac_key = tag::SessionKey(file_key, false, uid, 1, true, true);
  EXPECT_EQ(Hex(Bytes(mac_key.begin(), mac_key.end())), "3A3E8110E05311F7A3FCF0D969BF2B48");
  struct Case {
    const char* name;
    std::string uid;
    uint32_t counter;
    Bytes input;
    const char* mac;
  } cases[] = {
      {"enciphered PICC data, empty input", "04DE5F1EACC040", 61, {}, "94EED9EE65337086"},
      {"UID and counter in the clear", "041E3C8A2D6B80", 6, {}, "4B00064004B0B3D3"},
      {"input over enciphered file data", "04958CAA5C5E80", 8,
       Ascii("CEE9A53E3E463EF1F459635736738962&cmac="), "ECC1E7F6C6C73BF6"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Hex(tag::SdmMac(kZero, H(c.uid), c.counter, true, true, c.input)), c.mac) << c.name;
  EXPECT_EQ(Hex(tag::EncipherFileData(kZero, H("04958CAA5C5E80"), 1, Ascii("xxxxxxxxxxxxxxxx"))),
            "94592FDE69FA06E8E3B6CA686A22842B");
}

// GetFileSettings of an NDEF file with SDM on (UID, counter and file data mirrored under key 0),
// MACed at counter 0, as the notes print it: the tag's settings form and the MACs.
TEST(Ev2SecureMessaging, GetFileSettingsWithSdmKnownAnswer) {
  const Bytes sdm_part = H("D1FE001F00004400004400002000006A0000");
  size_t taken = 0;
  bool too_short = false;
  const std::optional<tag::SdmSettings> s = tag::DecodeSdm(sdm_part, 256, &taken, &too_short);
  ASSERT_TRUE(s);
  EXPECT_EQ(taken, sdm_part.size());
  EXPECT_EQ(std::make_tuple(s->meta_read, s->file_read, s->counter_access, s->picc_data_offset, s->enc_offset,
                            s->enc_length, s->mac_offset),
            std::make_tuple(0, 0, 0xE, 0x1Fu, 0x44u, 0x20u, 0x6Au));
  EXPECT_EQ(Hex(tag::EncodeSdm(*s)), Hex(sdm_part));
  card::Ev2Session m(kZero, K("8248134A386E86EB7FAF54A52E536CB6"), {0x7A, 0x21, 0x08, 0x5E}, 0);
  EXPECT_EQ(Hex(m.Mac(0xF5, {0x02})), "6597A457C8CD442C");
  m.Advance();
  EXPECT_EQ(Hex(m.Mac(0x00, Cat(H("0040EEEE000100"), sdm_part))), "2A474282E7A47986");
  // The tag holding those settings shows them so.
  tag::Ntag424Tag t(H("04958CAA5C5E80"));
  t.files().at(2).access = 0xEEEE;
  t.files().at(2).sdm = *s;
  ASSERT_TRUE(t.Transceive({0xE0, 0x80}, 0, 0));
  ASSERT_EQ(Hex(t.Transceive(H("0200A4040C07D276000085010100"), 0, 0).value_or(Bytes{})), "029000");
  EXPECT_EQ(Hex(t.Transceive(H("0390F50000010200"), 0, 0).value_or(Bytes{})),
            "03" + Hex(Cat(H("0040EEEE000100"), sdm_part)) + "9100");
}

TEST(Ev2SecureMessaging, KnownAnswers) {
  card::Ev2Session s(kZero, kRndA, kRndB, kTi);
  EXPECT_EQ(Hex(Bytes(s.enc_key().begin(), s.enc_key().end())), kSesEnc);
  EXPECT_EQ(Hex(Bytes(s.mac_key().begin(), s.mac_key().end())), kSesMac);
  // ChangeFileSettings of file 2 in full mode at counter 1 (table 18), and its answer's MAC.
  s.set_counter(1);
  const Bytes cipher = s.EncipherCommand(H("4000E0C1F121200000430000430000"));
  EXPECT_EQ(Hex(cipher), "61B6D97903566E84C3AE5274467E89EA");
  EXPECT_EQ(Hex(s.Mac(0x5F, Cat({0x02}, cipher))), "D799B7C1A0EF7A04");
  s.Advance();
  EXPECT_EQ(Hex(s.Mac(0x00, {})), "57BFF87B1241E93D");
  // ChangeKey of key 2 (table 25): the card's view of the cryptogram and the MAC.
  card::Ev2Session c(K("4CF3CB41A22583A61E89B158D252FC53"), K("5529860B2FC5FB6154B7F28361D30BF9"),
                     {0x76, 0x14, 0x28, 0x1A}, 2);
  const Bytes key_data = H("2CF362B7BF4311FF3BE1DAA295E8C68DE09050560D19B9E16C2393AE9CD1FAC7");
  EXPECT_EQ(Hex(c.DecipherCommand(key_data).value_or(Bytes{})), "F3847D627727ED3BC9C4CC050489B96601789DFADC");
  EXPECT_EQ(Hex(c.Mac(0xC4, Cat({0x02}, key_data))), "5D0CE20BCD1D06E6");
  // GetCardUID in full mode at counter 0: the command's MAC, then the enciphered UID and its MAC.
  card::Ev2Session u(K("2B4D963C014DC36F24F69A50A394F875"), K("379D32130CE61705DD5FD8C36B95D764"),
                     {0xDF, 0x05, 0x55, 0x22}, 0);
  EXPECT_EQ(Hex(u.Mac(0x51, {})), "8E2C155ADDA99BE3");
  u.Advance();
  const Bytes uid_cipher = u.EncipherAnswer(H("04958CAA5C5E80"));
  EXPECT_EQ(Hex(uid_cipher), "70756055688505B52A5E26E59E329CD6");
  EXPECT_EQ(Hex(u.Mac(0x00, uid_cipher)), "595F672298EA41B7");
  // WriteData of 10 bytes to file 3 in full mode on key 3's session.
  card::Ev2Session w(K("7A93D6571E4B180FCA6AC90C9A7488D4"), K("FC4AF159B62E549B5812394CAB1918CC"),
                     {0x76, 0x14, 0x28, 0x1A}, 0);
  EXPECT_EQ(Hex(w.DecipherCommand(H("6B5E6804909962FC4E3FF5522CF0F843")).value_or(Bytes{})),
            "0102030405060708090A");
  EXPECT_EQ(Hex(w.Mac(0x8D, H("030000000A00006B5E6804909962FC4E3FF5522CF0F843"))), "6C0C53315B9C73AA");
  // Padding: always present, and only 80 00... is taken back.
  EXPECT_EQ(card::Pad(Bytes(16, 1)).size(), 32u);
  for (const Bytes& bad : {Bytes(16, 0), Cat(Bytes(15, 1), {0x81}), Cat(Bytes(32, 1), {})})
    EXPECT_FALSE(card::Unpad(bad)) << Hex(bad);
  EXPECT_EQ(card::Unpad(Cat(Bytes(15, 1), {0x80})).value_or(Bytes{}), Bytes(15, 1));
}

// A host talking ISO14443-4 blocks (no CID, 256-byte frames) to the tag, the native commands
// wrapped, with its own EV2 cryptography.
class Host : public vorlex::test::Ev2Host {
 public:
  explicit Host(tag::Ntag424Tag& t) : Ev2Host([this](const Bytes& c) { return Wrapped(c); }), tag_(t) {
    EXPECT_TRUE(tag_.Transceive({0xE0, 0x80}, 0, 0));
  }

  // The whole answer (data and status word) to an APDU.
  Bytes Apdu(const Bytes& apdu) {
    std::optional<Bytes> a = tag_.Transceive(Cat({pcb_}, apdu), 0, 0);
    pcb_ ^= 1;
    Bytes out;
    // The tag chains answers longer than a frame; an R(ACK) asks for each further block.
    while (a && !a->empty() && (a->front() & 0x10)) {
      out = Cat(out, Bytes(a->begin() + 1, a->end()));
      a = tag_.Transceive({static_cast<uint8_t>(0xA2 | pcb_)}, 0, 0);
      pcb_ ^= 1;
    }
    return a && !a->empty() ? Cat(out, Bytes(a->begin() + 1, a->end())) : Bytes{};
  }
  // A native command wrapped: the answer's data, and the status in *status.
  Bytes Native(uint8_t ins, const Bytes& data, uint8_t* status) {
    const Bytes r = Wrapped(Cat({ins}, data));
    *status = r.empty() ? 0xFF : r[0];
    return r.empty() ? Bytes{} : Bytes(r.begin() + 1, r.end());
  }
  uint16_t Select() {
    const Bytes r = Apdu(H("00A4040C07D276000085010100"));
    return r.size() == 2 ? static_cast<uint16_t>(r[0] << 8 | r[1]) : 0;
  }
  uint8_t Authenticate(uint8_t key_no, const card::Key& key, bool first = true) {
    return Ev2Host::Authenticate(key_no, Bytes(key.begin(), key.end()), first);
  }
  void UseSession(const std::string& enc, const std::string& mac, const card::Ti& ti, uint16_t counter) {
    Ev2Host::UseSession(enc, mac, Bytes(ti.begin(), ti.end()), counter);
  }

 private:
  // [code, data] as 90 code 00 00 [Lc data] 00; the answer 91 status back as [status, data].
  Bytes Wrapped(const Bytes& command) {
    Bytes apdu{0x90, command[0], 0x00, 0x00};
    if (command.size() > 1)
      apdu = Cat(Cat(apdu, {static_cast<uint8_t>(command.size() - 1)}),
                 Bytes(command.begin() + 1, command.end()));
    const Bytes r = Apdu(Cat(apdu, {0x00}));
    if (r.size() < 2 || r[r.size() - 2] != 0x91) return {};
    return Cat({r.back()}, Bytes(r.begin(), r.end() - 2));
  }

  tag::Ntag424Tag& tag_;
  uint8_t pcb_ = 0x02;
};

// Random bytes from a queue the test fills (then zeros).
struct Script {
  std::shared_ptr<std::deque<uint8_t>> bytes = std::make_shared<std::deque<uint8_t>>();
  card::RandomSource source() const {
    return [q = bytes](uint8_t* out, size_t n) {
      for (size_t i = 0; i < n; ++i) {
        out[i] = q->empty() ? 0 : q->front();
        if (!q->empty()) q->pop_front();
      }
    };
  }
  void Add(const Bytes& b) { bytes->insert(bytes->end(), b.begin(), b.end()); }
};

// AN12196's personalisation replayed to the byte: authentication with key 0, a 128-byte write of
// the NDEF file in full mode at counter 0, ChangeFileSettings turning SDM on at counter 1; then
// unauthenticated reads show the mirrored PICC data and MAC, counting up.
TEST(Ntag424Tag, ReplaysThePersonalisationOfTheNotes) {
  auto t = std::make_shared<tag::Ntag424Tag>(H("04DE5F1EACC040"));
  t->files().at(2).comm = 3;  // the write the notes show is enciphered
  t->files().at(2).access = 0xE000;
  Script random;
  random.Add(kRndB);
  random.Add(Bytes(kTi.begin(), kTi.end()));
  t->set_random(random.source());
  Host h(*t);
  ASSERT_EQ(h.Select(), 0x9000);
  EXPECT_EQ(Hex(h.Apdu(H("9071000002000000"))), "A04C124213C186F22399D33AC2A3021591AF");
  EXPECT_EQ(Hex(h.Apdu(H("90AF00002035C3E05A752E0144BAC0DE51C1F22C56B34408A23D8AEA266CAB947EA8E0118D00"))),
            "3FA64DB5446D1F34CD6EA311167F5E4985B89690C04A05F17FA7AB2F081206639100");
  ASSERT_TRUE(t->session());
  EXPECT_EQ(Hex(Bytes(t->session()->enc_key().begin(), t->session()->enc_key().end())), kSesEnc);

  // The NDEF message https://choose.url.com/ntag424?e=<32>&c=<16>, with zeros to 128 bytes.
  Bytes ndef = H("0051D1014D5504");
  ndef = Cat(ndef, Ascii("choose.url.com/ntag424?e=" + std::string(32, '0') + "&c=" + std::string(16, '0')));
  ndef.resize(128, 0);
  const Bytes write_cipher =
      H("421C73A27D827658AF481FDFF20A5025B559D0E3AA21E58D347F343CFFC768BFE596C706BC00F2176781D4B0242642A0"
        "FF5A42C461AAF894D9A1284B8C76BCFA658ACD40555D362E08DB15CF421B51283F9064BCBE20E96CAE545B407C9D651A"
        "3315B27373772E5DA2367D2064AE054AF996C6F1F669170FA88CE8C4E3A4A7BBBEF0FD971FF532C3A802AF745660F2B4");
  const Bytes write = Cat(H("02000000800000"), write_cipher);
  h.UseSession(kSesEnc, kSesMac, kTi, 0);
  uint8_t s = 0;
  const Bytes answer_mac = h.Native(0x8D, Cat(write, h.Mac(0x8D, write)), &s);
  ASSERT_EQ(s, 0x00);
  h.UseSession(kSesEnc, kSesMac, kTi, 1);
  EXPECT_EQ(Hex(answer_mac), Hex(h.Mac(0x00, {})));
  EXPECT_EQ(Bytes(t->files().at(2).data.begin(), t->files().at(2).data.begin() + 128), ndef);
  EXPECT_EQ(t->session()->counter(), 1);

  EXPECT_EQ(Hex(h.Apdu(H("905F0000190261B6D97903566E84C3AE5274467E89EAD799B7C1A0EF7A0400"))),
            "57BFF87B1241E93D9100");
  ASSERT_TRUE(t->files().at(2).sdm);

  // Unauthenticated reads: a fresh selection ends the session.
  ASSERT_EQ(h.Select(), 0x9000);
  EXPECT_FALSE(t->session());
  for (uint32_t counter = 1; counter <= 3; ++counter) {
    const Bytes padding = {0x11, 0x22, 0x33, 0x44, static_cast<uint8_t>(counter)};
    random.Add(padding);
    const Bytes r = h.Native(0xAD, H("02000000000000"), &s);
    ASSERT_EQ(s, 0x00);
    ASSERT_EQ(r.size(), 256u);
    const Bytes picc = H(std::string(r.begin() + 0x20, r.begin() + 0x40));
    const Bytes expected_picc =
        Cat(Cat(H("C704DE5F1EACC040"), {static_cast<uint8_t>(counter), 0, 0}), padding);
    EXPECT_EQ(Hex(ossl::Block(true, Bytes(16, 0), picc, false)), Hex(expected_picc)) << counter;
    EXPECT_EQ(std::string(r.begin() + 0x43, r.begin() + 0x53),
              Hex(tag::SdmMac(kZero, H("04DE5F1EACC040"), counter, true, true, {})));
    EXPECT_EQ(std::string(r.begin() + 7, r.begin() + 0x20), "choose.url.com/ntag424?e=");
  }
  EXPECT_EQ(t->files().at(2).read_counter, 3u);
  // What is stored stays the template.
  EXPECT_EQ(Bytes(t->files().at(2).data.begin(), t->files().at(2).data.begin() + 128), ndef);
}

// The counter at the notes' example (60 before the read) and the PICC data's padding given: the
// URL carries exactly the example's PICC data and MAC, through ISO READ BINARY too.
TEST(Ntag424Tag, MirrorsTheNotesExampleThroughReadBinary) {
  auto t = std::make_shared<tag::Ntag424Tag>(H("04DE5F1EACC040"));
  tag::TagFile& f = t->files().at(2);
  const std::string url = "ntag.nxp.com/424?e=" + std::string(32, '0') + "&c=" + std::string(16, '0');
  f.data = Cat(Cat(H("0000D101"), {static_cast<uint8_t>(url.size() + 1), 0x55, 0x04}), Ascii(url));
  f.data.resize(256, 0);
  tag::SdmSettings sdm;
  sdm.uid = sdm.counter = true;
  sdm.meta_read = 0;
  sdm.file_read = 0;
  sdm.picc_data_offset = 7 + 19;
  sdm.mac_input_offset = sdm.mac_offset = 7 + 19 + 32 + 3;
  f.sdm = sdm;
  f.read_counter = 60;
  Script random;
  random.Add(H("DA5CF60941"));
  t->set_random(random.source());
  Host h(*t);
  ASSERT_EQ(h.Select(), 0x9000);
  ASSERT_EQ(Hex(h.Apdu(H("00A4000C02E104"))), "9000");
  const Bytes r = h.Apdu(H("00B0000000"));
  ASSERT_EQ(r.size(), 258u);
  EXPECT_EQ(std::string(r.begin() + 7, r.begin() + 7 + static_cast<long>(url.size())),
            "ntag.nxp.com/424?e=EF963FF7828658A599F3041510671E88&c=94EED9EE65337086");
  EXPECT_EQ(f.read_counter, 61u);
}

TEST(Ntag424Tag, SessionsKeysAndRefusals) {
  auto t = std::make_shared<tag::Ntag424Tag>(H("04958CAA5C5E80"));
  Host h(*t);
  uint8_t s = 0;
  // Before the application is selected only GetVersion answers.
  h.Native(0x51, {}, &s);
  EXPECT_EQ(s, 0x1C);
  ASSERT_EQ(h.Select(), 0x9000);
  struct Refusal {
    const char* name;
    Bytes apdu;
    std::string answer;
  } refusals[] = {
      {"GetCardUID without a session", H("9051000000"), "91AE"},
      {"ChangeKey without a session", Cat(Cat(H("90C4000012"), Bytes(18, 0)), {0x00}), "91AE"},
      {"the proprietary file without its key", H("90AD0000070300000000000000"), "91AE"},
      {"a file there is not", H("90F50000010900"), "91F0"},
      {"a read past the end", H("90AD0000070200010000010000"), "91BE"},
      {"Lc that is not the data's length", H("90F50000030200"), "6700"},
      {"another class", H("80F50000010200"), "6E00"},
      {"NonFirst without a session", H("90770000010000"), "91AE"},
  };
  for (const Refusal& r : refusals) EXPECT_EQ(Hex(h.Apdu(r.apdu)), r.answer) << r.name;
  EXPECT_EQ(Hex(h.Native(0xF5, {0x02}, &s)), "0000E0EE000100");
  EXPECT_EQ(s, 0x00);
  EXPECT_EQ(h.Native(0x3C, {0x00}, &s).size(), 56u);

  // EV2 session: GetCardUID enciphered, the proprietary file in full mode.
  ASSERT_EQ(h.Authenticate(0, kZero), 0);
  EXPECT_EQ(Hex(h.Secure(0x51, {}, {}, Ev2Host::kMac, Ev2Host::kFull, &s)), "04958CAA5C5E80");
  EXPECT_TRUE(h.mac_ok);
  ASSERT_EQ(h.Authenticate(3, kZero), 0);  // key 3 writes and reads the proprietary file
  const Bytes data = Ascii("forty bytes of secret data for file 3.");
  const Bytes where = {0x03, 0x05, 0x00, 0x00, static_cast<uint8_t>(data.size()), 0x00, 0x00};
  h.Secure(0x8D, where, data, Ev2Host::kFull, Ev2Host::kMac, &s);
  EXPECT_EQ(s, 0x00);
  EXPECT_TRUE(h.mac_ok);
  EXPECT_EQ(Bytes(t->files().at(3).data.begin() + 5, t->files().at(3).data.begin() + 5 + 38), data);
  EXPECT_EQ(h.Secure(0xAD, where, {}, Ev2Host::kMac, Ev2Host::kFull, &s), data);
  EXPECT_TRUE(h.mac_ok);
  // A spoiled answer MAC shows at the host; the tag's counter went on with it.
  t->TamperNextAnswer(tag::Tamper::kMac);
  EXPECT_EQ(h.Secure(0xAD, where, {}, Ev2Host::kMac, Ev2Host::kFull, &s), data);
  EXPECT_FALSE(h.mac_ok);

  // NonFirst: new session keys, the same TI and counter on both sides.
  const Bytes ti = h.ti();
  const card::Key old_enc = t->session()->enc_key();
  ASSERT_EQ(h.Authenticate(3, kZero, false), 0);
  EXPECT_EQ(Bytes(t->session()->ti().begin(), t->session()->ti().end()), ti);
  EXPECT_EQ(t->session()->counter(), h.counter());
  EXPECT_NE(t->session()->enc_key(), old_enc);
  h.Secure(0xF5, {0x03}, {}, Ev2Host::kMac, Ev2Host::kMac, &s);
  EXPECT_EQ(s, 0x00);
  EXPECT_TRUE(h.mac_ok);

  // A wrong command MAC, and a counter at its end: integrity error, the session over, nothing done.
  Bytes wrong = Cat(where, data);
  h.Native(0x8D, Cat(wrong, Bytes(8, 0)), &s);
  EXPECT_EQ(s, 0x1E);
  EXPECT_FALSE(t->session());
  ASSERT_EQ(h.Authenticate(3, kZero), 0);
  t->set_command_counter(0xFFFF);
  h.Native(0x8D, Cat(where, Bytes(8, 0)), &s);
  EXPECT_EQ(s, 0x1E);
  EXPECT_FALSE(t->session());

  // ChangeKey: key 1 (XORed with the old key, with the new key's CRC32), then key 0 itself.
  const card::Key new1 = K("F3847D627727ED3BC9C4CC050489B966"), new0 = K("000102030405060708090A0B0C0D0E0F");
  ASSERT_EQ(h.Authenticate(0, kZero), 0);
  uint32_t crc = 0xFFFFFFFF;
  for (uint8_t b : new1)
    for (int i = 0, c = (crc ^= b, 0); i < 8; ++i, (void)c) crc = crc & 1 ? crc >> 1 ^ 0xEDB88320u : crc >> 1;
  const Bytes key1 = Cat(Cat(Bytes(new1.begin(), new1.end()), {0x01}),
                         {static_cast<uint8_t>(crc), static_cast<uint8_t>(crc >> 8),
                          static_cast<uint8_t>(crc >> 16), static_cast<uint8_t>(crc >> 24)});
  h.Secure(0xC4, {0x01}, key1, Ev2Host::kFull, Ev2Host::kMac, &s);
  EXPECT_EQ(s, 0x00);
  EXPECT_TRUE(h.mac_ok);
  h.Secure(0xC4, {0x00}, Cat(Bytes(new0.begin(), new0.end()), {0x02}), Ev2Host::kFull, Ev2Host::kPlain, &s);
  EXPECT_EQ(s, 0x00);
  EXPECT_FALSE(t->session()) << "a new key 0 ends the session";
  EXPECT_EQ(h.Authenticate(1, kZero), 0xAE);
  EXPECT_EQ(h.Authenticate(1, new1), 0);
  EXPECT_EQ(h.Authenticate(0, new0), 0);
  EXPECT_EQ(t->keys()[1].version, 1);
  EXPECT_EQ(t->keys()[0].version, 2);
}

// Deck entries: SDM settings the tag itself would refuse are refused in the deck too.
TEST(Ntag424Deck, EntriesAndRefusals) {
  const char* good = R"({"cards": [{"kind": "ntag424", "uid": "04 11 22 33 44 55 66",
      "keys": ["00112233445566778899AABBCCDDEEFF", {"key": "00000000000000000000000000000000", "version": 3}],
      "files": [{"no": 2, "data": "0000", "access": "E0EE", "read_counter": 7,
                 "sdm": {"uid": true, "counter": true, "meta_read": 2, "file_read": 1, "counter_access": 1,
                         "picc_data_offset": 32, "mac_input_offset": 67, "mac_offset": 67}}]}]})";
  EXPECT_NO_THROW(vorlex::sim::BuildReader(nlohmann::json::parse(good)));
  const std::pair<const char*, const char*> bad[] = {
      {R"({"cards": [{"kind": "ntag424", "uid": "04 11"}]})", "uid"},
      {R"({"cards": [{"kind": "ntag424", "keys": ["00", "00", "00", "00", "00", "00"]}]})", "keys"},
      {R"({"cards": [{"kind": "ntag424", "files": [{"no": 4}]}]})", "no"},
      {R"({"cards": [{"kind": "ntag424", "files": [{"no": 3, "sdm": {}}]}]})", "sdm"},
      {R"({"cards": [{"kind": "ntag424", "files": [{"no": 2, "sdm": {"uid": true, "meta_read": 2,
          "picc_data_offset": 240}}]}]})",
       "sdm"},
      {R"({"cards": [{"kind": "ntag424", "files": [{"no": 2, "sdm": {"file_read": 1, "mac_input_offset": 80,
          "mac_offset": 40}}]}]})",
       "sdm"},
      {R"({"cards": [{"kind": "ntag424", "colour": "red"}]})", "colour"},
  };
  for (const auto& [text, word] : bad) {
    try {
      vorlex::sim::BuildReader(nlohmann::json::parse(text));
      ADD_FAILURE() << text << " was accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(word), std::string::npos) << e.what();
    }
  }
}

}  // namespace
