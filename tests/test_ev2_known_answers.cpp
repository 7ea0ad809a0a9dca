// EV2 secure messaging and the offline SUN checks on the worked examples NXP publishes for the
// NTAG 424 DNA (AN12196) and the DESFire Light (AN12343), to the byte: session keys, MACs,
// enciphered commands and answers, ChangeKey, and the secure dynamic messages. Pure functions:
// no reader.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "crypto/aes.h"
#include "crypto/block_modes.h"
#include "desfire/ev2_channel.h"
#include "vorlex.h"

namespace {

using vorlex::desfire::Ev2Channel;
using Bytes = std::vector<uint8_t>;

Bytes H(const std::string& hex) {
  Bytes out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

std::string X(const uint8_t* b, size_t n) {
  static const char* d = "0123456789ABCDEF";
  std::string s;
  for (size_t i = 0; i < n; ++i) s += {d[b[i] >> 4], d[b[i] & 15]};
  return s;
}
std::string X(const Bytes& b) { return X(b.data(), b.size()); }

Bytes Cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The host's side of AuthenticateEV2First: RndB from the card's first answer, the token the host
// sends, and from the second answer TI and the session keys.
struct Ev2First {
  const char* where;
  std::string key, rnd_a, challenge, token, proof, ti, enc, mac;
};

TEST(Ev2KnownAnswers, AuthenticateEv2FirstGivesTheNotesSessionKeysAndTi) {
  const Ev2First cases[] = {
      {"AN12196 key 0", "00000000000000000000000000000000", "13C5DB8A5930439FC3DEF9A4C675360F",
       "A04C124213C186F22399D33AC2A30215", "35C3E05A752E0144BAC0DE51C1F22C56B34408A23D8AEA266CAB947EA8E0118D",
       "3FA64DB5446D1F34CD6EA311167F5E4985B89690C04A05F17FA7AB2F08120663", "9D00C4DF",
       "1309C877509E5A215007FF0ED19CA564", "4C6626F5E72EA694202139295C7A7FC7"},
      {"AN12196 key 3", "00000000000000000000000000000000", "B98F4C50CF1C2E084FD150E33992B048",
       "B875CEB0E66A6C5CD00898DC371F92D1", "FF0306E47DFBC50087C4D8A78E88E62DE1E8BE457AA477C707E2F0874916A8B1",
       "0CC9A8094A8EEA683ECAAC5C7BF20584206D0608D477110FC6B3D5D3F65C3A6A", "7614281A",
       "7A93D6571E4B180FCA6AC90C9A7488D4", "FC4AF159B62E549B5812394CAB1918CC"},
  };
  for (const Ev2First& c : cases) {
    SCOPED_TRACE(c.where);
    const Bytes key = H(c.key), rnd_a = H(c.rnd_a);
    const vorlex::crypto::Aes128 aes(key.data());
    uint8_t iv[16] = {};
    Bytes rnd_b = H(c.challenge);
    vorlex::crypto::CbcDecrypt(aes, iv, rnd_b.data(), rnd_b.data(), 16);
    Bytes token = Cat(rnd_a, Bytes(rnd_b.begin() + 1, rnd_b.end()));
    token.push_back(rnd_b[0]);
    std::memset(iv, 0, sizeof iv);
    vorlex::crypto::CbcEncrypt(aes, iv, token.data(), token.data(), 32);
    EXPECT_EQ(X(token), c.token);
    Bytes proof = H(c.proof);
    std::memset(iv, 0, sizeof iv);
    vorlex::crypto::CbcDecrypt(aes, iv, proof.data(), proof.data(), 32);
    EXPECT_EQ(X(proof.data(), 4), c.ti);
    EXPECT_EQ(X(proof.data() + 4, 16), X(Cat(Bytes(rnd_a.begin() + 1, rnd_a.end()), {rnd_a[0]})));
    uint8_t enc[16], mac[16];
    vorlex::desfire::Ev2SessionKeys(key.data(), rnd_a.data(), rnd_b.data(), enc, mac);
    EXPECT_EQ(X(enc, 16), c.enc);
    EXPECT_EQ(X(mac, 16), c.mac);
  }
}

Ev2Channel Channel(const std::string& enc, const std::string& mac, const std::string& ti, uint16_t counter) {
  const Bytes e = H(enc), m = H(mac), t = H(ti);
  return Ev2Channel(e.data(), m.data(), t.data(), counter);
}

TEST(Ev2KnownAnswers, MacedGetFileSettingsCommandAndAnswer) {
  // AN12196: GetFileSettings of file 2 in CommMode.MAC, counter 0.
  Ev2Channel ch =
      Channel("00000000000000000000000000000000", "8248134A386E86EB7FAF54A52E536CB6", "7A21085E", 0);
  const uint8_t file = 0x02;
  uint8_t mac[8];
  ch.CommandMac(0xF5, &file, 1, nullptr, 0, mac);
  EXPECT_EQ(X(mac, 8), "6597A457C8CD442C");
  ch.Advance();
  Bytes answer = H("0040EEEE000100D1FE001F00004400004400002000006A00002A474282E7A47986");
  EXPECT_TRUE(ch.CheckAnswerMac(0x00, answer.data(), answer.size()));
  // One bit anywhere, in the data, the MAC or the status, and it no longer holds.
  for (size_t at : {size_t{0}, answer.size() - 1}) {
    Bytes spoiled = answer;
    spoiled[at] ^= 0x01;
    EXPECT_FALSE(ch.CheckAnswerMac(0x00, spoiled.data(), spoiled.size()));
  }
  EXPECT_FALSE(ch.CheckAnswerMac(0xAF, answer.data(), answer.size()));
  EXPECT_FALSE(ch.CheckAnswerMac(0x00, answer.data(), 7)) << "shorter than a MAC";
}

TEST(Ev2KnownAnswers, FullModeWriteDataOf128BytesAndItsAnswer) {
  // AN12196: WriteData (0x8D) of 128 bytes to file 2 in CommMode.FULL, counter 0.
  Ev2Channel ch =
      Channel("1309C877509E5A215007FF0ED19CA564", "4C6626F5E72EA694202139295C7A7FC7", "9D00C4DF", 0);
  const Bytes header = H("02000000800000");
  Bytes data =
      H("0051D1014D550463686F6F73652E75726C2E636F6D2F6E7461673432343F653D30303030303030303030303030303030"
        "3030303030303030303030303030303026633D3030303030303030303030303030303000");
  data.resize(128, 0x00);
  Bytes cipher(128 + 16);
  ASSERT_EQ(ch.EncipherCommand(data.data(), data.size(), cipher.data()), 144u);
  uint8_t mac[8];
  ch.CommandMac(0x8D, header.data(), header.size(), cipher.data(), cipher.size(), mac);
  EXPECT_EQ(X(Cat(cipher, Bytes(mac, mac + 8))),
            "421C73A27D827658AF481FDFF20A5025B559D0E3AA21E58D347F343CFFC768BFE596C706BC00F2176781D4B0242642A0"
            "FF5A42C461AAF894D9A1284B8C76BCFA658ACD40555D362E08DB15CF421B51283F9064BCBE20E96CAE545B407C9D651A"
            "3315B27373772E5DA2367D2064AE054AF996C6F1F669170FA88CE8C4E3A4A7BBBEF0FD971FF532C3A802AF745660F2B4"
            "D1D9A8499661EBF3");
  ch.Advance();
  const Bytes answer = H("FC222E5F7A542452");
  EXPECT_TRUE(ch.CheckAnswerMac(0x00, answer.data(), answer.size()));
}

TEST(Ev2KnownAnswers, FullModeWriteDataOfTenBytesOnKeyThreesSession) {
  // AN12196: the session of the second authentication, WriteData of 10 bytes to file 3.
  Ev2Channel ch =
      Channel("7A93D6571E4B180FCA6AC90C9A7488D4", "FC4AF159B62E549B5812394CAB1918CC", "7614281A", 0);
  const Bytes header = H("030000000A0000");
  const Bytes data = H("0102030405060708090A");
  Bytes cipher(32);
  ASSERT_EQ(ch.EncipherCommand(data.data(), data.size(), cipher.data()), 16u);
  cipher.resize(16);
  uint8_t mac[8];
  ch.CommandMac(0x8D, header.data(), header.size(), cipher.data(), cipher.size(), mac);
  EXPECT_EQ(X(Cat(cipher, Bytes(mac, mac + 8))), "6B5E6804909962FC4E3FF5522CF0F8436C0C53315B9C73AA");
  ch.Advance();
  const Bytes answer = H("C26D236E4A7C046D");
  EXPECT_TRUE(ch.CheckAnswerMac(0x00, answer.data(), answer.size()));
}

TEST(Ev2KnownAnswers, GetCardUidsEncipheredAnswer) {
  // AN12196: GetCardUID (0x51) in CommMode.FULL, counter 0.
  Ev2Channel ch =
      Channel("2B4D963C014DC36F24F69A50A394F875", "379D32130CE61705DD5FD8C36B95D764", "DF055522", 0);
  uint8_t mac[8];
  ch.CommandMac(0x51, nullptr, 0, nullptr, 0, mac);
  EXPECT_EQ(X(mac, 8), "8E2C155ADDA99BE3");
  ch.Advance();
  Bytes answer = H("70756055688505B52A5E26E59E329CD6595F672298EA41B7");
  ASSERT_TRUE(ch.CheckAnswerMac(0x00, answer.data(), answer.size()));
  size_t n = 0;
  ASSERT_TRUE(ch.DecipherAnswer(answer.data(), 16, &n));
  EXPECT_EQ(X(answer.data(), n), "04958CAA5C5E80");
}

TEST(Ev2KnownAnswers, ChangeKeyOfTheKeyInUse) {
  struct Case {
    const char* where;
    std::string enc, mac, ti;
    uint16_t counter;
    std::string new_key;
    uint8_t version;
    std::string cipher, mac8;
  };
  const Case cases[] = {
      {"AN12196", "4CF3CB41A22583A61E89B158D252FC53", "5529860B2FC5FB6154B7F28361D30BF9", "7614281A", 3,
       "5004BF991F408672B1EF00F08F9E8647", 0x01,
       "C0EB4DEEFEDDF0B513A03A95A75491818580503190D4D05053FF75668A01D6FD", "A6610234BDED6432"},
      {"AN12343", "E156C8522F7C8DC82B0C99BA847DE723", "45D50C1570000D2F173DF949288E3CAD", "94297F4D", 0,
       "01234567890123456789012345678901", 0x00,
       "BF5400DC97A1FBD65BE870716D6F11F8161BB4CA472856DB94AB94B2EC1A13E6", "27CE07CF56C11091"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    Ev2Channel ch = Channel(c.enc, c.mac, c.ti, c.counter);
    const Bytes key = H(c.new_key);
    uint8_t data[21 + 16];
    const size_t n = vorlex::desfire::Ev2ChangeKeyData(true, key.data(), nullptr, c.version, data);
    ASSERT_EQ(n, 17u);
    ASSERT_EQ(ch.EncipherCommand(data, n, data), 32u);
    EXPECT_EQ(X(data, 32), c.cipher);
    const uint8_t key_no = 0;
    uint8_t mac[8];
    ch.CommandMac(0xC4, &key_no, 1, data, 32, mac);
    EXPECT_EQ(X(mac, 8), c.mac8);
  }
}

TEST(Ev2KnownAnswers, AnotherKeyTravelsXoredWithItsCrc32) {
  const Bytes old_key(16, 0x00), new_key = H("01000000000000000000000000000000");
  uint8_t data[21];
  ASSERT_EQ(vorlex::desfire::Ev2ChangeKeyData(false, new_key.data(), old_key.data(), 0x01, data), 21u);
  // The XOR equals the new key against a zero key; then the version, then CRC32 without its final
  // inversion (zlib's crc32 XOR FFFFFFFF), least significant byte first.
  EXPECT_EQ(X(data, 17), X(new_key) + "01");
  const Bytes zeros(16, 0x00);
  uint8_t z[21];
  vorlex::desfire::Ev2ChangeKeyData(false, zeros.data(), zeros.data(), 0x00, z);
  EXPECT_EQ(X(z + 17, 4), "AAB44413");
}

TEST(Ev2KnownAnswers, PaddingIsEightyThenZerosAndChecked) {
  struct Case {
    std::string block;
    bool ok;
    size_t plain;
  };
  const Case cases[] = {
      {"04958CAA5C5E80800000000000000000", true, 7},
      {"00112233445566778899AABBCCDDEE80", true, 15},
      {"80000000000000000000000000000000", true, 0},
      {"48656C6C6F2045563380000000000000", true, 9},     // bytes before the marker whose bits mislead
      {"04958CAA5C5E80810000000000000000", false, 0},    // the marker is not 0x80
      {"00000000000000000000000000000000", false, 0},    // no marker at all
      {"0495800000000000000000000000000001", false, 0},  // not a whole block
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.block);
    const Bytes b = H(c.block);
    size_t n = 99;
    EXPECT_EQ(vorlex::desfire::UnpadIso(b.data(), b.size(), &n), c.ok);
    if (c.ok) {
      EXPECT_EQ(n, c.plain);
    }
  }
  uint8_t buf[32] = {};
  EXPECT_EQ(vorlex::desfire::PadIso(buf, 16), 32u) << "a whole block gets a whole block more";
  EXPECT_EQ(X(buf + 16, 16), "80000000000000000000000000000000");
}

// ---- secure dynamic messages ----

const Bytes kZeroKey(16, 0x00);

TEST(SunKnownAnswers, PiccDataWithUidAndCounter61) {
  // AN12196: e=EF963FF7828658A599F3041510671E88&c=94EED9EE65337086, all keys zero.
  const Bytes picc = H("EF963FF7828658A599F3041510671E88");
  unsigned char uid[7] = {};
  int uid_len = -1;
  unsigned int counter = 0;
  ASSERT_EQ(Ntag424_DecryptPiccData(kZeroKey.data(), picc.data(), 16, uid, &uid_len, &counter), RESULT_OK);
  EXPECT_EQ(X(uid, 7), "04DE5F1EACC040");
  EXPECT_EQ(uid_len, 7);
  EXPECT_EQ(counter, 61u);
  // The MAC input is empty here: the MAC covers the session key alone.
  const Bytes mac = H("94EED9EE65337086");
  EXPECT_EQ(Ntag424_CheckSdmMac(kZeroKey.data(), uid, 7, counter, nullptr, 0, mac.data()), RESULT_OK);
  EXPECT_EQ(Ntag424_CheckSdmMac(kZeroKey.data(), uid, 7, counter + 1, nullptr, 0, mac.data()),
            RESULT_INTEGRITY_ERROR);
}

TEST(SunKnownAnswers, EncipheredFileDataAndAMacOverAscii) {
  // AN12196: picc_data=FD91EC264309878BE6345CBE53BADF40&enc=CEE9A53E3E463EF1F459635736738962
  //          &cmac=ECC1E7F6C6C73BF6; the MAC covers the URL from the file data to "cmac=".
  const Bytes picc = H("FD91EC264309878BE6345CBE53BADF40");
  unsigned char uid[7];
  int uid_len = 0;
  unsigned int counter = 0;
  ASSERT_EQ(Ntag424_DecryptPiccData(kZeroKey.data(), picc.data(), 16, uid, &uid_len, &counter), RESULT_OK);
  EXPECT_EQ(X(uid, 7), "04958CAA5C5E80");
  EXPECT_EQ(counter, 8u);
  const std::string input = "CEE9A53E3E463EF1F459635736738962&cmac=";
  const Bytes mac = H("ECC1E7F6C6C73BF6");
  const auto* in = reinterpret_cast<const unsigned char*>(input.data());
  EXPECT_EQ(
      Ntag424_CheckSdmMac(kZeroKey.data(), uid, 7, counter, in, static_cast<int>(input.size()), mac.data()),
      RESULT_OK);
  const Bytes wrong = H("3CC1E7F6C6C33B33");
  EXPECT_EQ(
      Ntag424_CheckSdmMac(kZeroKey.data(), uid, 7, counter, in, static_cast<int>(input.size()), wrong.data()),
      RESULT_INTEGRITY_ERROR);
  const Bytes enc = H("CEE9A53E3E463EF1F459635736738962");
  unsigned char data[16];
  ASSERT_EQ(Ntag424_DecryptFileData(kZeroKey.data(), uid, 7, counter, enc.data(), 16, data), RESULT_OK);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data), 16), "xxxxxxxxxxxxxxxx");
}

TEST(SunKnownAnswers, PlainUidAndCounter) {
  // AN12196: UID and counter mirrored in the clear, the MAC over nothing.
  const Bytes uid = H("041E3C8A2D6B80"), mac = H("4B00064004B0B3D3");
  EXPECT_EQ(Ntag424_CheckSdmMac(kZeroKey.data(), uid.data(), 7, 6, nullptr, 0, mac.data()), RESULT_OK);
  const Bytes wrong = H("AB00064004B0B3AB");
  EXPECT_EQ(Ntag424_CheckSdmMac(kZeroKey.data(), uid.data(), 7, 6, nullptr, 0, wrong.data()),
            RESULT_INTEGRITY_ERROR);
}

TEST(SunKnownAnswers, KeysOtherThanZero) {
  // From sdm-backend's tests: keys other than zero, counter 291.
  const Bytes meta = H("42AFF114F2CB3B6141BE6DC95DFC5416"), file = H("B62A9BAF092439BD43C62AEE96B970C5");
  const Bytes picc = H("8ACADDEF0A9B62CDAE39A16B83FC14DE"), enc = H("B8436E11F627BB7F543FCC0C1E0D1A89");
  unsigned char uid[7];
  int uid_len = 0;
  unsigned int counter = 0;
  ASSERT_EQ(Ntag424_DecryptPiccData(meta.data(), picc.data(), 16, uid, &uid_len, &counter), RESULT_OK);
  EXPECT_EQ(X(uid, 7), "041D3C8A2D6B80");
  EXPECT_EQ(counter, 291u);
  unsigned char data[16];
  ASSERT_EQ(Ntag424_DecryptFileData(file.data(), uid, 7, counter, enc.data(), 16, data), RESULT_OK);
  EXPECT_EQ(X(data, 16), "4E545858716E6F5F6F42467077792D56");
  const Bytes mac = H("238B2543A8DEBAD8");
  const std::string input = "B8436E11F627BB7F543FCC0C1E0D1A89";  // no MAC parameter between them
  EXPECT_EQ(
      Ntag424_CheckSdmMac(file.data(), uid, 7, counter, reinterpret_cast<const unsigned char*>(input.data()),
                          static_cast<int>(input.size()), mac.data()),
      RESULT_OK);
}

// A tag byte that names no layout is a wrong key or altered data; the right layouts are found.
TEST(Sun, PiccDataLayoutsAndWhatIsRefused) {
  const vorlex::crypto::Aes128 aes(kZeroKey.data());
  struct Case {
    uint8_t tag;
    int result, uid_len;
    unsigned int counter;
  };
  const Case cases[] = {
      {0xC7, RESULT_OK, 7, 0x030201},       {0x87, RESULT_OK, 7, 0xFFFFFFFF},
      {0x40, RESULT_OK, 0, 0x1A1B1C},       {0x47, RESULT_OK, 0, 0x1A1B1C},
      {0x07, RESULT_INTEGRITY_ERROR, 0, 0}, {0xC6, RESULT_INTEGRITY_ERROR, 0, 0},
      {0xF7, RESULT_INTEGRITY_ERROR, 0, 0}, {0x43, RESULT_INTEGRITY_ERROR, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.tag));
    uint8_t plain[16] = {c.tag, 0x1C, 0x1B, 0x1A, 0x44, 0x55, 0x66, 0x77,
                         0x01,  0x02, 0x03, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    if ((c.tag & 0x80) == 0) plain[1] = 0x1C, plain[2] = 0x1B, plain[3] = 0x1A;
    uint8_t cipher[16];
    aes.EncryptBlock(plain, cipher);
    unsigned char uid[7] = {0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99};
    int uid_len = -1;
    unsigned int counter = 12345;
    EXPECT_EQ(Ntag424_DecryptPiccData(kZeroKey.data(), cipher, 16, uid, &uid_len, &counter), c.result);
    if (c.result != RESULT_OK) {
      EXPECT_EQ(uid_len, -1) << "nothing written";
      EXPECT_EQ(counter, 12345u);
      continue;
    }
    EXPECT_EQ(uid_len, c.uid_len);
    EXPECT_EQ(counter, c.counter);
    EXPECT_EQ(X(uid, 7), c.uid_len == 7 ? "1C1B1A44556677" : "99999999999999");
  }
}

TEST(Sun, EveryPointerAndLengthIsChecked) {
  const uint8_t block[16] = {};
  unsigned char uid[7], data[32];
  int uid_len = 0;
  unsigned int counter = 0;
  const uint8_t* k = kZeroKey.data();
  const int bad = RESULT_BAD_PARAM;
  EXPECT_EQ(Ntag424_DecryptPiccData(nullptr, block, 16, uid, &uid_len, &counter), bad);
  EXPECT_EQ(Ntag424_DecryptPiccData(k, nullptr, 16, uid, &uid_len, &counter), bad);
  EXPECT_EQ(Ntag424_DecryptPiccData(k, block, 24, uid, &uid_len, &counter), bad);
  EXPECT_EQ(Ntag424_DecryptPiccData(k, block, 16, nullptr, &uid_len, &counter), bad);
  EXPECT_EQ(Ntag424_DecryptPiccData(k, block, 16, uid, nullptr, &counter), bad);
  EXPECT_EQ(Ntag424_DecryptPiccData(k, block, 16, uid, &uid_len, nullptr), bad);
  EXPECT_EQ(Ntag424_CheckSdmMac(nullptr, uid, 7, 1, block, 4, block), bad);
  EXPECT_EQ(Ntag424_CheckSdmMac(k, nullptr, 7, 1, block, 4, block), bad);
  EXPECT_EQ(Ntag424_CheckSdmMac(k, uid, 4, 1, block, 4, block), bad);
  EXPECT_EQ(Ntag424_CheckSdmMac(k, uid, 7, 0x1000000, block, 4, block), bad);
  EXPECT_EQ(Ntag424_CheckSdmMac(k, uid, 7, 1, nullptr, 4, block), bad);
  EXPECT_EQ(Ntag424_CheckSdmMac(k, uid, 7, 1, block, -1, block), bad);
  EXPECT_EQ(Ntag424_CheckSdmMac(k, uid, 7, 1, block, 4, nullptr), bad);
  EXPECT_EQ(Ntag424_DecryptFileData(k, uid, 7, 1, block, 0, data), bad);
  EXPECT_EQ(Ntag424_DecryptFileData(k, uid, 7, 1, block, 15, data), bad);
  EXPECT_EQ(Ntag424_DecryptFileData(k, uid, 7, 1, nullptr, 16, data), bad);
  EXPECT_EQ(Ntag424_DecryptFileData(k, uid, 7, 1, block, 16, nullptr), bad);
  EXPECT_EQ(Ntag424_DecryptFileData(k, uid, 7, 0x1000000, block, 16, data), bad);
  // No UID mirrored: the session vector holds the counter alone, still accepted.
  EXPECT_EQ(Ntag424_DecryptFileData(k, nullptr, 0, 1, block, 16, data), RESULT_OK);
}

}  // namespace
