// What the library knows of the card's security state on one connection: the kind of session the
// last authentication opened, its keys and chaining vector, and which application is selected.
// The DESFire layer's state of the connection, reached only through SessionOf; guarded by the
// connection's lock. It ends when the ISO14443-4 layer reports a RATS or a PPS.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "iso14443_4/protocol_state.h"
#include "link/state.h"
#include "vorlex.h"

namespace vorlex::crypto {
class BlockCipher;
class Cmac;
}  // namespace vorlex::crypto

namespace vorlex::desfire {

class Ev2Channel;

// Key types of the authentication and key-change exports.
inline constexpr int kKey2K3Des = DESFIRE_KEY_2K3DES, kKey3K3Des = DESFIRE_KEY_3K3DES,
                     kKeyAes = DESFIRE_KEY_AES;

enum class SessionKind : uint8_t {
  kNone,    // no authentication holds: only plain communication
  kLegacy,  // native 0x0A authentication: DES / two-key Triple DES, no chained MAC
  kEv1,     // 0x1A or 0xAA authentication: every command runs through the CMAC chain
  kEv2,     // 0x71 authentication: every command runs through EV2 secure messaging
};

struct CardSession final : link::LayerState, iso14443_4::ReactivationListener {
  // Made on the connection's first DESFire command: it follows the connection's activations.
  explicit CardSession(link::Context& connection);
  ~CardSession() override;
  CardSession(const CardSession&) = delete;
  CardSession& operator=(const CardSession&) = delete;

  SessionKind kind = SessionKind::kNone;

  // The session key of the last successful 0x0A authentication. The legacy enciphered commands
  // always use the last one, so it outlives the session (all zero until the first).
  uint8_t legacy_key[16] = {};

  // The key number the session was opened with (either kind).
  uint8_t key_no = 0;
  // EV1 session: the type of its key, the session cipher with its CMAC subkeys, and the vector
  // chained through every command and answer.
  int key_type = kKey2K3Des;
  std::unique_ptr<crypto::BlockCipher> cipher;
  std::unique_ptr<crypto::Cmac> cmac;
  uint8_t iv[16] = {};
  // EV2 session: its session keys, TI and command counter.
  std::unique_ptr<Ev2Channel> ev2_channel;

  // The selected application as the host sent its AID; 000000, the card level, after an
  // activation and after selecting it.
  uint8_t application[3] = {};
  bool card_level() const { return application[0] == 0 && application[1] == 0 && application[2] == 0; }
  bool Selected(const uint8_t* aid) const {
    return aid[0] == application[0] && aid[1] == application[1] && aid[2] == application[2];
  }
  bool ev1() const { return kind == SessionKind::kEv1; }
  bool ev2() const { return kind == SessionKind::kEv2; }
  // Sessions whose every command and answer the library protects, and which end on a failure.
  bool chained() const { return ev1() || ev2(); }
  // The cipher block of the EV1 session (8 for DES kinds, 16 for AES).
  size_t block_size() const;

  // Opens an EV1 session from its session key (8, 16 or 24 bytes for DES kinds, 16 for AES):
  // the vector zero, the CMAC subkeys derived.
  void StartEv1(int type, uint8_t key_number, const uint8_t* session_key, size_t n);
  // Opens a legacy session with the given 16-byte session key.
  void StartLegacy(uint8_t key_number, const uint8_t* session_key);
  // Opens an EV2 session (AES) on its channel.
  void StartEv2(uint8_t key_number, std::unique_ptr<Ev2Channel> channel);
  // The card has dropped its authentication: the EV1 secrets go; legacy_key stays (see above).
  void End();
  // An EV1 or EV2 session ends on every answer but 0x00 and 0xAF, and whenever the host loses
  // track of the chained vector or counter; a legacy session has no chain and lasts through those.
  void EndEv1() {
    if (chained()) End();
  }
  // The application `aid` is selected (or deleted while selected: then the card level is).
  void Select(const uint8_t* aid);
  // A new activation (RATS): the session ends and the card level is selected.
  void Activated() override;
  // A PPS: the session ends; the selected application stays.
  void ParametersSelected() override { End(); }
};

// The session of a connection, made on first use. The caller holds the connection's lock.
CardSession& SessionOf(link::Context& connection);
// The session of the connection open on `port` (for tests; the connection must be open).
CardSession& SessionOf(int port);

}  // namespace vorlex::desfire
