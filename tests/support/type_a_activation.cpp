#include "support/type_a_activation.h"

#include "vorlex.h"

namespace vorlex::test {

int ActivateTypeA(unsigned char* adr, int port, int mode, unsigned char* err, sim::Bytes* uid) {
  unsigned char atqa[2], part[4], sak = 0;
  if (const int s = ISO14443ARequest(adr, mode, atqa, err, port); s != RESULT_OK) return -s;
  sim::Bytes all;
  using Anticoll = int(VORLEX_CALL*)(unsigned char*, int, unsigned char*, unsigned char*, int);
  using Select = int(VORLEX_CALL*)(unsigned char*, unsigned char*, unsigned char*, unsigned char*, int);
  const Anticoll anticoll[] = {ISO14443AAnticollLevel1, ISO14443AAnticollLevel2, ISO14443AAnticollLevel3};
  const Select select[] = {ISO14443ASelectLevel1, ISO14443ASelectLevel2, ISO14443ASelectLevel3};
  for (int level = 0; level < 3; ++level) {
    if (const int s = anticoll[level](adr, 0, part, err, port); s != RESULT_OK) return -s;
    if (const int s = select[level](adr, part, &sak, err, port); s != RESULT_OK) return -s;
    all.insert(all.end(), part + ((sak & 0x04) ? 1 : 0), part + 4);
    if (!(sak & 0x04)) break;
  }
  if (uid) *uid = all;
  return sak;
}

}  // namespace vorlex::test
