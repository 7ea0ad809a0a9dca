#include "desfire/card_session.h"


#include "common/wipe.h"
#include "crypto/aes.h"
#include "crypto/cmac.h"
#include "crypto/triple_des.h"

namespace vorlex::desfire {

CardSession::CardSession() = default;
CardSession::~CardSession() {
  End();
  common::Wipe(legacy_key, sizeof legacy_key);
}

size_t CardSession::block_size() const { return key_type == kKeyAes ? 16 : 8; }

void CardSession::StartEv1(int type, uint8_t key_number, const uint8_t* session_key, size_t n) {
  End();
  key_type = type;
  key_no = key_number;
  if (type == kKeyAes)
    cipher = std::make_unique<crypto::Aes128>(session_key);
  else
    cipher = std::make_unique<crypto::TripleDes>(session_key, n);
  cmac = std::make_unique<crypto::Cmac>(*cipher);
  kind = SessionKind::kEv1;
}

void CardSession::StartLegacy(uint8_t key_number, const uint8_t* session_key) {
  End();
  key_no = key_number;
  for (size_t i = 0; i < sizeof legacy_key; ++i) legacy_key[i] = session_key[i];
  kind = SessionKind::kLegacy;
}

void CardSession::End() {
  kind = SessionKind::kNone;
  // The CMAC object refers to the cipher: it goes first.
  cmac.reset();
  cipher.reset();
  common::Wipe(iv, sizeof iv);
  key_no = 0;
  key_type = kKey2K3Des;
}

void CardSession::Select(const uint8_t* aid) {
  End();
  for (int i = 0; i < 3; ++i) application[i] = aid[i];
}

void CardSession::Activated(size_t card_frame_size, size_t host_frame) {
  End();
  for (uint8_t& b : application) b = 0;
  frame_size = card_frame_size;
  host_frame_size = host_frame;
}

CardSession& SessionOf(link::Context& connection) {
  if (connection.card_session == nullptr) connection.card_session = std::make_shared<CardSession>();
  return *static_cast<CardSession*>(connection.card_session.get());
}

CardSession& SessionOf(int port) { return SessionOf(*link::FindContext(port)); }

namespace {

// FSCI and FSDI share their code: 0-8, and 256 bytes for the codes above.
size_t FrameSizeOfCode(uint8_t code) {
  static constexpr size_t kSizes[16] = {16,  24,  32,  40,  48,  64,  96,  128,
                                        256, 256, 256, 256, 256, 256, 256, 256};
  return kSizes[code & 0x0F];
}

}  // namespace

size_t FrameSizeOfAts(const unsigned char* ats, size_t available) {
  // TL counts itself; a format byte is there when TL is at least 2.
  if (ats == nullptr || available < 2 || ats[0] < 2) return kDefaultFrameSize;
  return FrameSizeOfCode(ats[1]);
}

size_t FrameSizeOfRats(uint8_t parameter) { return FrameSizeOfCode(parameter >> 4); }

}  // namespace vorlex::desfire
