// The card's challenge-response authentication in its native mode. The card only ever enciphers:
// it enciphers what it sends and recovers what it receives by enciphering. So the host deciphers
// both ways: its token with the sending chaining (each block XORed with the previous output, then
// deciphered), the card's cryptograms (RndB, RndA') as plain CBC decryption from a zero vector.
#include <cstring>

#include "common/wipe.h"
#include "desfire/native.h"
#include "platform/platform.h"
#include "vorlex.h"

using namespace vorlex::desfire;

namespace {

constexpr uint8_t kAuthenticate = 0x0A;
// The first answer: control byte, CID, status and the 8 bytes of the card's cryptogram.
constexpr uint8_t kChallengeAnswer = 11;

// Everything the authentication holds in the clear; wiped whichever way the function returns.
struct Secrets {
  unsigned char rnd_a[8];
  unsigned char rnd_b[8];
  unsigned char token[16];
  unsigned char proof[8];
  ~Secrets() { vorlex::common::Wipe(this, sizeof *this); }
};

void RotateLeft(const unsigned char* in, unsigned char* out) {
  std::memcpy(out, in + 1, 7);
  out[7] = in[0];
}

// Plain CBC decryption of what the card sent.
void Decipher(unsigned char* Key, const unsigned char* in, unsigned char* out) {
  std::memcpy(out, in, 8);
  Des(Key, 16, out, 8, out, 0, 0);
}

}  // namespace

int Desfire_Authenticate(unsigned char* ComAdr, int CID, int KeyNo, unsigned char* Key,
                         unsigned char* ErrorCode, int port) {
  if (ComAdr == nullptr || Key == nullptr) return RESULT_BAD_PARAM;
  Native native(ComAdr, CID, ErrorCode, port);
  // The card drops whatever session it held as soon as an authentication starts.
  native.session().End();
  Secrets s;
  // Before anything goes out: without a random number there is no authentication to start.
  if (!vorlex::platform::SecureRandom(s.rnd_a, sizeof s.rnd_a)) {
    native.ReportError(RESULT_AUTH_ERROR);
    return RESULT_AUTH_ERROR;
  }
  if (!native.Exchange(kAuthenticate, Params().Byte(KeyNo), kChallengeAnswer)) return native.result();
  if (!native.AnswerWaitingTime()) return native.result();
  // A card that refused (no such key, ...) sends no challenge: its reason goes to the caller rather
  // than a token built from nothing, which the card would answer with a code that hides it.
  // Status 0 here would read as success although nothing was proved: it is a malformed answer.
  if (native.answer().status() != kAdditionalFrame) {
    const uint8_t status = native.answer().status();
    native.ReportError(status);
    return status != kDone ? static_cast<int>(status) : static_cast<int>(RESULT_BAD_RESPONSE);
  }
  if (native.answer().data_size() < 8) {
    native.ReportError(0);
    return RESULT_BAD_RESPONSE;
  }
  Decipher(Key, native.answer().data(), s.rnd_b);

  std::memcpy(s.token, s.rnd_a, 8);
  RotateLeft(s.rnd_b, s.token + 8);
  Des(Key, 16, s.token, 16, s.token, 1, 0);
  // The expected answer length stays what the previous answer brought.
  const uint8_t preset = static_cast<uint8_t>(native.answer().size());
  if (!native.Exchange(kAdditionalFrame, Params().Bytes(s.token, 16), preset)) return native.result();
  if (native.answer().status() != kDone) {
    native.ReportError(native.answer().status());
    return native.answer().status();
  }

  // A proof without its 8 bytes would be checked against whatever the answer buffer held.
  if (native.answer().data_size() < 8) {
    native.ReportError(0);
    return RESULT_BAD_RESPONSE;
  }
  Decipher(Key, native.answer().data(), s.proof);
  RotateLeft(s.rnd_a, s.token);
  if (std::memcmp(s.proof, s.token, 8) != 0) {
    return native.ProofMismatch();
  }
  // Halves of RndA and RndB; a single-DES key gives a session key with equal halves.
  unsigned char session[16];
  const bool single = std::memcmp(Key, Key + 8, 8) == 0;
  std::memcpy(session, s.rnd_a, 4);
  std::memcpy(session + 4, s.rnd_b, 4);
  std::memcpy(session + 8, single ? s.rnd_a : s.rnd_a + 4, 4);
  std::memcpy(session + 12, single ? s.rnd_b : s.rnd_b + 4, 4);
  native.session().StartLegacy(static_cast<uint8_t>(KeyNo & 0xFF), session);
  vorlex::common::Wipe(session);
  native.ReportError(0);
  return RESULT_OK;
}
