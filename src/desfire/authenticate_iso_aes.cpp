// The EV1 authentications: 0x1A with two- or three-key Triple DES, 0xAA with AES. Both run CBC with
// the vector carried across the exchange as the card does (each side starts from the last cipher
// block the other sent), prove the host's random number back, and open the EV1 session whose
// CMAC chain every later command runs through.
#include <cstring>
#include <memory>

#include "common/constant_time.h"
#include "common/wipe.h"
#include "crypto/aes.h"
#include "crypto/block_modes.h"
#include "crypto/triple_des.h"
#include "desfire/native.h"
#include "desfire/session_keys.h"
#include "platform/platform.h"
#include "vorlex.h"

using namespace vorlex::desfire;

namespace {

constexpr uint8_t kAuthenticateIso = 0x1A, kAuthenticateAes = 0xAA;

// Everything the authentication holds in the clear; wiped whichever way the function returns.
struct Secrets {
  uint8_t rnd_a[16];
  uint8_t rnd_b[16];
  uint8_t token[32];
  uint8_t proof[16];
  uint8_t iv[16];
  uint8_t session_key[24];
  ~Secrets() { vorlex::common::Wipe(this, sizeof *this); }
};

void RotateLeft(const uint8_t* in, size_t n, uint8_t* out) {
  std::memmove(out, in + 1, n - 1);
  out[n - 1] = in[0];
}

std::unique_ptr<vorlex::crypto::BlockCipher> CipherOf(int key_type, const unsigned char* key) {
  if (key_type == kKeyAes) return std::make_unique<vorlex::crypto::Aes128>(key);
  return std::make_unique<vorlex::crypto::TripleDes>(key, key_type == kKey3K3Des ? 24 : 16);
}

int Authenticate(uint8_t command, unsigned char* ComAdr, int CID, int KeyNo, int KeyType, unsigned char* Key,
                 unsigned char* ErrorCode, int port) {
  if (ComAdr == nullptr || Key == nullptr) return RESULT_BAD_PARAM;
  Native native(ComAdr, CID, ErrorCode, port);
  // The card drops whatever session it held as soon as an authentication starts.
  native.session().End();
  Secrets s{};
  const auto cipher = CipherOf(KeyType, Key);
  // Two-key Triple DES exchanges 8-byte random numbers, the others 16.
  const size_t n = KeyType == kKey2K3Des ? 8 : 16;
  const uint8_t answer_len = static_cast<uint8_t>(3 + n);
  if (!vorlex::platform::SecureRandom(s.rnd_a, n)) {
    native.ReportError(RESULT_AUTH_ERROR);
    return RESULT_AUTH_ERROR;
  }
  if (!native.Exchange(command, Params().Byte(KeyNo), answer_len)) return native.result();
  if (!native.AnswerWaitingTime()) return native.result();
  if (native.answer().status() != kAdditionalFrame) {
    const uint8_t status = native.answer().status();
    native.ReportError(status);
    return status != kDone ? static_cast<int>(status) : static_cast<int>(RESULT_BAD_RESPONSE);
  }
  if (native.answer().data_size() < n) {
    native.ReportError(0);
    return RESULT_BAD_RESPONSE;
  }
  // The card's challenge from a zero vector; its last cipher block starts the host's token.
  vorlex::crypto::CbcDecrypt(*cipher, s.iv, native.answer().data(), s.rnd_b, n);
  std::memcpy(s.token, s.rnd_a, n);
  RotateLeft(s.rnd_b, n, s.token + n);
  vorlex::crypto::CbcEncrypt(*cipher, s.iv, s.token, s.token, 2 * n);
  if (!native.Exchange(kAdditionalFrame, Params().Bytes(s.token, 2 * n), answer_len)) return native.result();
  if (native.answer().status() != kDone) {
    native.ReportError(native.answer().status());
    return native.answer().status();
  }
  if (native.answer().data_size() < n) {
    native.ReportError(0);
    return RESULT_BAD_RESPONSE;
  }
  vorlex::crypto::CbcDecrypt(*cipher, s.iv, native.answer().data(), s.proof, n);
  RotateLeft(s.rnd_a, n, s.token);
  if (!vorlex::common::ConstantTimeEqual(s.proof, s.token, n)) {
    return native.ProofMismatch();
  }
  const bool single = KeyType == kKey2K3Des && std::memcmp(Key, Key + 8, 8) == 0;
  const size_t len = SessionKeyOf(KeyType, single, s.rnd_a, s.rnd_b, s.session_key);
  native.session().StartEv1(KeyType, static_cast<uint8_t>(KeyNo & 0xFF), s.session_key, len);
  native.ReportError(0);
  return RESULT_OK;
}

}  // namespace

int Desfire_AuthenticateISO(unsigned char* ComAdr, int CID, int KeyNo, int KeyType, unsigned char* Key,
                            unsigned char* ErrorCode, int port) {
  if (KeyType != kKey2K3Des && KeyType != kKey3K3Des) return RESULT_BAD_PARAM;
  return Authenticate(kAuthenticateIso, ComAdr, CID, KeyNo, KeyType, Key, ErrorCode, port);
}

int Desfire_AuthenticateAES(unsigned char* ComAdr, int CID, int KeyNo, unsigned char* Key,
                            unsigned char* ErrorCode, int port) {
  return Authenticate(kAuthenticateAes, ComAdr, CID, KeyNo, kKeyAes, Key, ErrorCode, port);
}
