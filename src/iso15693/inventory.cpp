// Inventory: the tags in the field, one DSFID+UID record each, repeats dropped, newest first.
#include "iso15693/inventory_records.h"
#include "link/command.h"

using namespace vorlex::link;

namespace {

constexpr int kInventoryCommand = 0x01;

bool SendsAfi(uint8_t state) { return state == 1 || state == 3 || state == 7; }

// The receive step waits ScanTime x 100 ms for the answer while this is alive; cleared on every path.
class InventoryInProgress {
 public:
  explicit InventoryInProgress(Context& c) : c_(c) {
    c_.answer_limit_ms = static_cast<uint32_t>(c_.ScanTime) * 100u;
  }
  ~InventoryInProgress() { c_.answer_limit_ms.reset(); }
  InventoryInProgress(const InventoryInProgress&) = delete;
  InventoryInProgress& operator=(const InventoryInProgress&) = delete;

 private:
  Context& c_;
};

}  // namespace

int Inventory(unsigned char* ComAdr, unsigned char* State, unsigned char* AFI, unsigned char* DSFIDAndUID,
              unsigned char* CardNum, int port) {
  if (State == nullptr || DSFIDAndUID == nullptr || CardNum == nullptr) return RESULT_BAD_PARAM;
  const bool with_afi = SendsAfi(*State);
  if (with_afi && AFI == nullptr) return RESULT_BAD_PARAM;
  Request request(kInventoryCommand, *State);
  if (with_afi) request.Byte(*AFI);

  PortGuard guard(port);
  Reply reply;
  int result;
  {
    InventoryInProgress scanning(*guard);
    result = ExchangeCommand(*guard, ComAdr, request, port, &reply);
  }
  if (result != RESULT_OK) return result;
  // The records are handed over whatever the status says.
  *CardNum = static_cast<unsigned char>(
      vorlex::iso15693::CollectInventoryRecords(reply.at(3), reply.payload_size(), DSFIDAndUID));
  return reply.status();
}
