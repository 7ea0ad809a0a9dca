#include "desfire/card_session.h"

#include "common/wipe.h"
#include "crypto/aes.h"
#include "crypto/cmac.h"
#include "crypto/triple_des.h"
#include "desfire/ev2_channel.h"

namespace vorlex::desfire {

CardSession::CardSession(link::Context& connection) { iso14443_4::Subscribe(connection, *this); }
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

void CardSession::StartEv2(uint8_t key_number, std::unique_ptr<Ev2Channel> channel) {
  End();
  key_type = kKeyAes;
  key_no = key_number;
  ev2_channel = std::move(channel);
  kind = SessionKind::kEv2;
}

void CardSession::End() {
  kind = SessionKind::kNone;
  ev2_channel.reset();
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

void CardSession::Activated() {
  End();
  for (uint8_t& b : application) b = 0;
}

CardSession& SessionOf(link::Context& connection) { return connection.State<CardSession>(); }

CardSession& SessionOf(int port) { return SessionOf(*link::FindContext(port)); }

}  // namespace vorlex::desfire
