#include "link/crc.h"

#include <array>

#include "vorlex.h"

namespace vorlex::link {
namespace {

constexpr std::array<uint16_t, 256> MakeTable() {
  std::array<uint16_t, 256> table{};
  for (unsigned i = 0; i < 256; ++i) {
    uint16_t reg = static_cast<uint16_t>(i);
    for (int bit = 0; bit < 8; ++bit)
      reg = (reg & 1u) ? static_cast<uint16_t>((reg >> 1) ^ 0x8408u) : static_cast<uint16_t>(reg >> 1);
    table[i] = reg;
  }
  return table;
}

constexpr auto kTable = MakeTable();

}  // namespace

uint16_t Crc16(const unsigned char* bytes, size_t n) {
  uint16_t reg = 0xFFFF;
  for (size_t i = 0; i < n; ++i) reg = static_cast<uint16_t>((reg >> 8) ^ kTable[(reg ^ bytes[i]) & 0xFFu]);
  return reg;
}

}  // namespace vorlex::link

void GetCRC(unsigned char* buf, int count) {
  if (buf == nullptr) return;  // nowhere to compute over or to write to
  const uint16_t crc = count > 0 ? vorlex::link::Crc16(buf, static_cast<size_t>(count)) : 0xFFFF;
  const int at = count > 0 ? count : 0;
  buf[at] = static_cast<unsigned char>(crc & 0xFF);
  buf[at + 1] = static_cast<unsigned char>(crc >> 8);
}

int CheckCRC(unsigned char* buf, int count) {
  if (buf == nullptr) return RESULT_BAD_PARAM;
  GetCRC(buf, count);
  const int at = count > 0 ? count : 0;
  return (buf[at] == 0 && buf[at + 1] == 0) ? RESULT_OK : RESULT_CRC_ERROR;
}
