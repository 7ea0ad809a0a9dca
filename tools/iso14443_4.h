// The ISO14443-4 block protocol over the reader's transparent channel: I-blocks with CID 0, the
// card's waiting-time requests answered, its chained answers gathered.
#pragma once

#include <string>
#include <vector>

#include "connection.h"

namespace cli {

class BlockChannel {
 public:
  explicit BlockChannel(Connection& link) : link_(link) {}

  // Sends the RATS (CID 0, 64-byte frames from the card) and takes the card's frame size from the
  // ATS. Returns an exit code; `ats` receives the ATS.
  int Rats(std::vector<unsigned char>& ats);

  // One command: `data` as one I-block, the whole answer (every chained block) into `answer`.
  // Returns an exit code; a failure is reported naming `what`.
  int Exchange(const std::vector<unsigned char>& data, std::vector<unsigned char>& answer,
               const std::string& what);

  int waiting_time_requests() const { return wtx_; }

 private:
  int Transceive(const std::vector<unsigned char>& block, std::vector<unsigned char>& answer,
                 const std::string& what);

  Connection& link_;
  unsigned char block_number_ = 0;
  std::size_t card_frame_ = 32;  // the largest block the card takes, CRC included (from the ATS)
  int wtx_ = 0;
};

}  // namespace cli
