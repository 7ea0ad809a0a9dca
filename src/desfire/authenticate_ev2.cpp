// The EV2 authentications. The card sends E(RndB) from a zero vector; the host answers E(RndA ||
// RndB rotated) from a zero vector; First's proof is E(TI || RndA rotated || PDcap2 || PCDcap2),
// NonFirst's E(RndA rotated), both from a zero vector again. The session keys come from both
// random numbers (Ev2SessionKeys); NonFirst keeps the transaction: TI and command counter.
#include "desfire/authenticate_ev2.h"

#include <cstring>
#include <memory>

#include "common/constant_time.h"
#include "common/wipe.h"
#include "crypto/aes.h"
#include "crypto/block_modes.h"
#include "desfire/ev2_channel.h"
#include "desfire/native.h"
#include "platform/platform.h"
#include "vorlex.h"

namespace vorlex::desfire {

namespace {

constexpr uint8_t kEv2First = 0x71, kEv2NonFirst = 0x77, kNoCapabilities = 0x00;
constexpr size_t kRandom = 16;

struct Secrets {
  uint8_t rnd_a[kRandom];
  uint8_t rnd_b[kRandom];
  uint8_t token[2 * kRandom];
  uint8_t proof[2 * kRandom];
  uint8_t iv[16];
  uint8_t enc[16];
  uint8_t mac[16];
  uint8_t ti[kTiSize];
  ~Secrets() { common::Wipe(this, sizeof *this); }
};

void RotateLeft(const uint8_t* in, uint8_t* out) {
  std::memcpy(out, in + 1, kRandom - 1);
  out[kRandom - 1] = in[0];
}

// A refusal or a short answer: the card's status (also in ErrorCode), or RESULT_BAD_RESPONSE.
int Refused(Native& native, uint8_t expected_status, size_t expected_data) {
  const CardAnswer& a = native.answer();
  if (a.status() != expected_status) {
    native.ReportError(a.status());
    return a.status() != kDone ? static_cast<int>(a.status()) : static_cast<int>(RESULT_BAD_RESPONSE);
  }
  if (a.data_size() < expected_data) {
    native.ReportError(0);
    return RESULT_BAD_RESPONSE;
  }
  return RESULT_OK;
}

}  // namespace

int AuthenticateEv2(unsigned char* ComAdr, int CID, int KeyNo, const unsigned char* Key,
                    unsigned char* ErrorCode, int port, bool first, bool wrapped, const uint8_t* rnd_a) {
  if (ComAdr == nullptr || Key == nullptr || KeyNo < 0 || KeyNo > 0x0D) return RESULT_BAD_PARAM;
  Native native(ComAdr, CID, ErrorCode, port);
  if (wrapped) native.WrapIso7816();
  CardSession& session = native.session();
  // NonFirst goes on with the transaction of a First.
  if (!first && !session.ev2()) return RESULT_BAD_PARAM;
  uint8_t ti[kTiSize] = {};
  uint16_t counter = 0;
  if (!first) {
    std::memcpy(ti, session.ev2_channel->ti(), kTiSize);
    counter = session.ev2_channel->counter();
  }
  // The card drops its authentication as soon as another starts; it lives again only on success.
  session.End();
  Secrets s{};
  if (rnd_a != nullptr) {
    std::memcpy(s.rnd_a, rnd_a, kRandom);
  } else if (!platform::SecureRandom(s.rnd_a, kRandom)) {
    native.ReportError(RESULT_AUTH_ERROR);
    return RESULT_AUTH_ERROR;
  }
  const crypto::Aes128 aes(Key);
  Params start;
  start.Byte(KeyNo);
  if (first) start.Byte(kNoCapabilities);
  if (!native.Exchange(first ? kEv2First : kEv2NonFirst, start, 3 + kRandom)) return native.result();
  if (!native.AnswerWaitingTime()) return native.result();
  if (const int r = Refused(native, kAdditionalFrame, kRandom); r != RESULT_OK) return r;
  crypto::CbcDecrypt(aes, s.iv, native.answer().data(), s.rnd_b, kRandom);

  std::memcpy(s.token, s.rnd_a, kRandom);
  RotateLeft(s.rnd_b, s.token + kRandom);
  std::memset(s.iv, 0, sizeof s.iv);
  crypto::CbcEncrypt(aes, s.iv, s.token, s.token, sizeof s.token);
  const size_t proof_n = first ? 2 * kRandom : kRandom;
  if (!native.Exchange(kAdditionalFrame, Params().Bytes(s.token, sizeof s.token),
                       static_cast<uint8_t>(3 + proof_n)))
    return native.result();
  if (const int r = Refused(native, kDone, proof_n); r != RESULT_OK) return r;
  std::memset(s.iv, 0, sizeof s.iv);
  crypto::CbcDecrypt(aes, s.iv, native.answer().data(), s.proof, proof_n);
  // The card's proof: its RndA rotated, behind TI in First's.
  const uint8_t* rotated = first ? s.proof + kTiSize : s.proof;
  RotateLeft(s.rnd_a, s.token);
  if (!common::ConstantTimeEqual(rotated, s.token, kRandom)) return native.ProofMismatch();
  if (first) std::memcpy(ti, s.proof, kTiSize);
  Ev2SessionKeys(Key, s.rnd_a, s.rnd_b, s.enc, s.mac);
  session.StartEv2(static_cast<uint8_t>(KeyNo), std::make_unique<Ev2Channel>(s.enc, s.mac, ti, counter));
  common::Wipe(ti);
  native.ReportError(0);
  return RESULT_OK;
}

}  // namespace vorlex::desfire

using vorlex::desfire::AuthenticateEv2;

int Desfire_AuthenticateEV2First(unsigned char* ComAdr, int CID, int KeyNo, unsigned char* Key,
                                 unsigned char* ErrorCode, int port) {
  return AuthenticateEv2(ComAdr, CID, KeyNo, Key, ErrorCode, port, true, false, nullptr);
}

int Desfire_AuthenticateEV2NonFirst(unsigned char* ComAdr, int CID, int KeyNo, unsigned char* Key,
                                    unsigned char* ErrorCode, int port) {
  return AuthenticateEv2(ComAdr, CID, KeyNo, Key, ErrorCode, port, false, false, nullptr);
}
