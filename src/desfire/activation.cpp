// Bringing a DESFire card into its ISO14443-4 protocol: the RATS and the PPS. Either ends the
// card's session; the RATS also selects the card level, and its answer tells the frame size the
// card accepts.
#include "iso14443_4/block_pcb.h"
#include "iso14443_4/protocol_state.h"
#include "iso14443a/iso14443a.h"
#include "link/state.h"
#include "vorlex.h"

using namespace vorlex::link;
using namespace vorlex::iso14443_4;

namespace {

// The CID fills the low nibble of the block's byte; a larger value would change the block itself
// (the frame size the RATS asks for, the kind of block the PPS is).
bool UsableCid(int CID) { return (CID & 0xFF) <= 0x0F; }

int SendActivation(Context& connection, unsigned char* ComAdr, const unsigned char* block, int n,
                   uint8_t preset, unsigned char* Response, unsigned char* ErrorCode, int port) {
  unsigned char resp_len = preset;
  return vorlex::iso14443a::Transparent(connection, ComAdr, kOption1, kOption2, n, &resp_len, block, Response,
                                        ErrorCode, port, {});
}

// The RATS with frame size index fsdi: the card sends frames of at most that size (16-256 bytes).
int SendRats(unsigned char* ComAdr, int CID, int fsdi, unsigned char* Response, unsigned char* ErrorCode,
             int port) {
  if (ComAdr == nullptr || Response == nullptr || !UsableCid(CID)) return RESULT_BAD_PARAM;
  unsigned char block[2] = {0xE0, static_cast<unsigned char>(fsdi << 4 | CID)};
  PortGuard guard(port);
  const int r = SendActivation(*guard, ComAdr, block, sizeof block, 6, Response, ErrorCode, port);
  // The card's sessions end; its ATS gives the frame size it accepts, the RATS the one it may send.
  RatsSent(*guard, block[1], r == RESULT_OK ? Response : nullptr, 251);
  return r;
}

}  // namespace

int Desfire_Rats(unsigned char* ComAdr, int CID, unsigned char* Response, unsigned char* ErrorCode,
                 int port) {
  // Frame size index 5: the card sends frames of at most 64 bytes.
  return SendRats(ComAdr, CID, 5, Response, ErrorCode, port);
}

int Desfire_RatsEx(unsigned char* ComAdr, int CID, int Fsdi, unsigned char* Response,
                   unsigned char* ErrorCode, int port) {
  if (Fsdi < 0 || Fsdi > 8) return RESULT_BAD_PARAM;
  return SendRats(ComAdr, CID, Fsdi, Response, ErrorCode, port);
}

int Desfire_Pps(unsigned char* ComAdr, int CID, int PPS1, unsigned char* Response, unsigned char* ErrorCode,
                int port) {
  if (ComAdr == nullptr || Response == nullptr || !UsableCid(CID)) return RESULT_BAD_PARAM;
  unsigned char block[3] = {static_cast<unsigned char>(0xD0 | CID), 0x11,
                            static_cast<unsigned char>(PPS1 & 0xFF)};
  PortGuard guard(port);
  PpsSent(*guard);
  return SendActivation(*guard, ComAdr, block, sizeof block, 1, Response, ErrorCode, port);
}
