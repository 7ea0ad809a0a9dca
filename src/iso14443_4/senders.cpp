// The processor-card senders: RATS, PPS, APDUs in I-blocks and the waiting-time answer, each one
// block over the transparent channel. The thirteen APDU names fall into three behaviours that
// differ only in how the block number is taken and which answer length is expected.
#include <cstring>

#include "common/wipe.h"
#include "iso14443_4/block_pcb.h"
#include "iso14443a/iso14443a.h"
#include "link/state.h"
#include "vorlex.h"

using namespace vorlex::link;
using namespace vorlex::iso14443_4;

namespace {

// The I-block is [control byte, CID, APDU] in a block buffer of 100 bytes.
constexpr size_t kBlockSize = 100;
constexpr size_t kMaxApdu = kBlockSize - 2;
// The most the transparent channel carries in one request frame.
constexpr size_t kMaxBlock = 246;
// Expected answer lengths sent with each kind of block.
constexpr uint8_t kActivationAnswer = 16, kChallengeAnswer = 8, kCommandAnswer = 4, kDataAnswer = 3;

enum class Numbering { kNext, kBlockZero };
// What follows the APDU's header (class, instruction, parameters, length) in the block: a key being
// written or a PIN being presented never goes to the trace log in the clear.
enum class Body { kPlain, kSecret };
constexpr size_t kApduHeader = 5;

bool Usable(const unsigned char* ComAdr, const unsigned char* Data, size_t n, const unsigned char* Response,
            const unsigned char* RespLen) {
  return n <= kMaxBlock && ComAdr != nullptr && Response != nullptr && RespLen != nullptr &&
         (n == 0 || Data != nullptr);
}

// One block on the connection the sender holds: never on one found again by its index.
int Send(Context& connection, unsigned char* ComAdr, const unsigned char* block, size_t n,
         unsigned char* Response, unsigned char* RespLen, unsigned char* ErrorCode, int port,
         const SecretMask& secret = {}) {
  return vorlex::iso14443a::Transparent(connection, ComAdr, kOption1, kOption2, static_cast<int>(n), RespLen,
                                        block, Response, ErrorCode, port, secret);
}

// An APDU wrapped in an I-block with CardCid. The block number changes before the exchange and
// stays changed whatever its outcome.
int SendApdu(unsigned char* ComAdr, const unsigned char* Data, int DataLen, unsigned char* Response,
             unsigned char* RespLen, unsigned char* ErrorCode, int port, Numbering numbering, uint8_t preset,
             Body body = Body::kPlain) {
  const size_t n = static_cast<size_t>(DataLen & 0xFF);
  if (n > kMaxApdu || !Usable(ComAdr, Data, n, Response, RespLen)) return RESULT_BAD_PARAM;
  PortGuard guard(port);
  unsigned char block[kBlockSize] = {};
  block[0] = numbering == Numbering::kNext ? NextIBlock(*guard) : ForceBlockZero(*guard);
  block[1] = ProtocolOf(*guard).CardCid;
  if (n > 0) std::memcpy(block + 2, Data, n);
  *RespLen = preset;
  SecretMask secret;
  if (body == Body::kSecret && n > kApduHeader) secret.Mark(2 + kApduHeader, n - kApduHeader);
  const int r = Send(*guard, ComAdr, block, n + 2, Response, RespLen, ErrorCode, port, secret);
  vorlex::common::Wipe(block, sizeof block);
  return r;
}

// A block that goes to the card as the caller built it (RATS, PPS, waiting-time answer).
int SendAsIs(Context& connection, unsigned char* ComAdr, unsigned char* Data, int DataLen,
             unsigned char* Response, unsigned char* RespLen, unsigned char* ErrorCode, int port) {
  const size_t n = static_cast<size_t>(DataLen & 0xFF);
  if (!Usable(ComAdr, Data, n, Response, RespLen)) return RESULT_BAD_PARAM;
  return Send(connection, ComAdr, Data, n, Response, RespLen, ErrorCode, port);
}

int CommandApdu(unsigned char* ComAdr, unsigned char* Data, int DataLen, unsigned char* Response,
                unsigned char* RespLen, unsigned char* ErrorCode, int port) {
  return SendApdu(ComAdr, Data, DataLen, Response, RespLen, ErrorCode, port, Numbering::kNext,
                  kCommandAnswer);
}

int DataApdu(unsigned char* ComAdr, unsigned char* Data, int DataLen, unsigned char* Response,
             unsigned char* RespLen, unsigned char* ErrorCode, int port, Body body = Body::kPlain) {
  return SendApdu(ComAdr, Data, DataLen, Response, RespLen, ErrorCode, port, Numbering::kNext, kDataAnswer,
                  body);
}

}  // namespace

int SetRATS28(unsigned char* ComAdr, unsigned char* Data, int DataLen, unsigned char* Response,
              unsigned char* RespLen, unsigned char* ErrorCode, int port) {
  // The CID is the low nibble of the parameter byte: without it there is no RATS.
  const size_t n = static_cast<size_t>(DataLen & 0xFF);
  if (n < 2 || !Usable(ComAdr, Data, n, Response, RespLen)) return RESULT_BAD_PARAM;
  PortGuard guard(port);
  ProtocolOf(*guard).CardCid = Data[1] & 0x0F;
  // Read before the answer, which may land on the same bytes.
  const uint8_t parameter = Data[1];
  *RespLen = kActivationAnswer;
  const int r = SendAsIs(*guard, ComAdr, Data, DataLen, Response, RespLen, ErrorCode, port);
  // The layers above end their card sessions; the ATS gives the frame size the card accepts, the
  // RATS the one it may send.
  RatsSent(*guard, parameter, r == RESULT_OK ? Response : nullptr, r == RESULT_OK ? *RespLen : 0);
  return r;
}

int SetPPS28(unsigned char* ComAdr, unsigned char* Data, int DataLen, unsigned char* Response,
             unsigned char* RespLen, unsigned char* ErrorCode, int port) {
  if (!Usable(ComAdr, Data, static_cast<size_t>(DataLen & 0xFF), Response, RespLen)) return RESULT_BAD_PARAM;
  PortGuard guard(port);
  PpsSent(*guard);
  *RespLen = kActivationAnswer;
  return SendAsIs(*guard, ComAdr, Data, DataLen, Response, RespLen, ErrorCode, port);
}

int GetChallenge28(unsigned char* ComAdr, unsigned char* Data, int DataLen, unsigned char* Response,
                   unsigned char* RespLen, unsigned char* ErrorCode, int port) {
  return SendApdu(ComAdr, Data, DataLen, Response, RespLen, ErrorCode, port, Numbering::kBlockZero,
                  kChallengeAnswer);
}

int Select28(unsigned char* ComAdr, unsigned char* Data, int DataLen, unsigned char* Response,
             unsigned char* RespLen, unsigned char* ErrorCode, int port) {
  return CommandApdu(ComAdr, Data, DataLen, Response, RespLen, ErrorCode, port);
}
int ExternalAuthenticate28(unsigned char* ComAdr, unsigned char* Data, int DataLen, unsigned char* Response,
                           unsigned char* RespLen, unsigned char* ErrorCode, int port) {
  return CommandApdu(ComAdr, Data, DataLen, Response, RespLen, ErrorCode, port);
}
int InternalAuthenticate28(unsigned char* ComAdr, unsigned char* Data, int DataLen, unsigned char* Response,
                           unsigned char* RespLen, unsigned char* ErrorCode, int port) {
  return CommandApdu(ComAdr, Data, DataLen, Response, RespLen, ErrorCode, port);
}
int ReadRecord28(unsigned char* ComAdr, unsigned char* Data, int DataLen, unsigned char* Response,
                 unsigned char* RespLen, unsigned char* ErrorCode, int port) {
  return CommandApdu(ComAdr, Data, DataLen, Response, RespLen, ErrorCode, port);
}

int Writekey28(unsigned char* ComAdr, unsigned char* Data, int DataLen, unsigned char* Response,
               unsigned char* RespLen, unsigned char* ErrorCode, int port) {
  return DataApdu(ComAdr, Data, DataLen, Response, RespLen, ErrorCode, port, Body::kSecret);
}
int Erase28(unsigned char* ComAdr, unsigned char* Data, int DataLen, unsigned char* Response,
            unsigned char* RespLen, unsigned char* ErrorCode, int port) {
  return DataApdu(ComAdr, Data, DataLen, Response, RespLen, ErrorCode, port);
}
int CreateFile28(unsigned char* ComAdr, unsigned char* Data, int DataLen, unsigned char* Response,
                 unsigned char* RespLen, unsigned char* ErrorCode, int port) {
  return DataApdu(ComAdr, Data, DataLen, Response, RespLen, ErrorCode, port);
}
int ReadBinaryFile28(unsigned char* ComAdr, unsigned char* Data, int DataLen, unsigned char* Response,
                     unsigned char* RespLen, unsigned char* ErrorCode, int port) {
  return DataApdu(ComAdr, Data, DataLen, Response, RespLen, ErrorCode, port);
}
int UpdateBinary28(unsigned char* ComAdr, unsigned char* Data, int DataLen, unsigned char* Response,
                   unsigned char* RespLen, unsigned char* ErrorCode, int port) {
  return DataApdu(ComAdr, Data, DataLen, Response, RespLen, ErrorCode, port);
}
int UpdateRecord28(unsigned char* ComAdr, unsigned char* Data, int DataLen, unsigned char* Response,
                   unsigned char* RespLen, unsigned char* ErrorCode, int port) {
  return DataApdu(ComAdr, Data, DataLen, Response, RespLen, ErrorCode, port);
}
int AppendRecord28(unsigned char* ComAdr, unsigned char* Data, int DataLen, unsigned char* Response,
                   unsigned char* RespLen, unsigned char* ErrorCode, int port) {
  return DataApdu(ComAdr, Data, DataLen, Response, RespLen, ErrorCode, port);
}
int Verifypin28(unsigned char* ComAdr, unsigned char* Data, int DataLen, unsigned char* Response,
                unsigned char* RespLen, unsigned char* ErrorCode, int port) {
  return DataApdu(ComAdr, Data, DataLen, Response, RespLen, ErrorCode, port, Body::kSecret);
}

int SendWTX28(unsigned char* ComAdr, unsigned char* Data, int DataLen, unsigned char* Response,
              unsigned char* RespLen, unsigned char* ErrorCode, int port) {
  PortGuard guard(port);
  return SendAsIs(*guard, ComAdr, Data, DataLen, Response, RespLen, ErrorCode, port);
}

unsigned char CheckWTX28(unsigned char* Response, int RespLen) {
  if (Response == nullptr) return 0;
  // An S(WTX) block, with or without CID, as the whole answer.
  return (Response[0] == 0xFA || Response[0] == 0xF2) && (RespLen & 0xFF) == 3 ? 1 : 0;
}
