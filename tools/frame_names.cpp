#include "frame_names.h"

namespace cli {

namespace {

struct Name {
  int value;
  const char* text;
};

template <int N>
const char* Lookup(const Name (&table)[N], int value) {
  for (const Name& n : table)
    if (n.value == value) return n.text;
  return nullptr;
}

constexpr Name kFamilyCodes[] = {
    {0x10, "ISO14443A"}, {0x1B, "ISO14443B"}, {0x11, "SRI"}, {0x20, "ICODE UID"}, {0x30, "ISO18000-3 mode 3"},
};

constexpr Name kReaderControl[] = {
    {0x00, "reader information"}, {0x01, "RF off"},         {0x02, "RF on"},          {0x03, "new address"},
    {0x04, "scan time"},          {0x05, "ISO14443A mode"}, {0x06, "ISO15693 mode"},  {0x07, "LED pattern"},
    {0x08, "beeper pattern"},     {0x09, "ISO14443B mode"}, {0x0A, "ICODE UID mode"}, {0x0C, "standby"},
    {0x0D, "ISO18000-3 mode 3"},
};

constexpr Name kIso15693[] = {
    {0x01, "inventory"},      {0x02, "stay quiet"},         {0x04, "transparent"}, {0x20, "read block"},
    {0x21, "write block"},    {0x22, "lock block"},         {0x23, "read blocks"}, {0x25, "select"},
    {0x26, "reset to ready"}, {0x27, "write AFI"},          {0x28, "lock AFI"},    {0x29, "write DSFID"},
    {0x2A, "lock DSFID"},     {0x2B, "system information"},
};

constexpr Name kIso14443A[] = {
    {0x41, "request"},
    {0x42, "anticollision level 1"},
    {0x43, "select level 1"},
    {0x44, "authentication"},
    {0x45, "halt"},
    {0x46, "read"},
    {0x47, "write"},
    {0x48, "increment"},
    {0x49, "decrement"},
    {0x4A, "restore"},
    {0x4B, "transfer"},
    {0x4C, "load key"},
    {0x4D, "anticollision level 2"},
    {0x4E, "select level 2"},
    {0x4F, "anticollision level 3"},
    {0x50, "select level 3"},
    {0x53, "check write"},
    {0x61, "read E2"},
    {0x62, "write E2"},
    {0x70, "value"},
    {0x71, "anticollision"},
    {0x72, "authentication with a stored key"},
    {0x73, "authentication with a given key"},
    {0x78, "init value"},
    {0x79, "read value"},
    {0x7A, "Ultralight anticollision"},
    {0x7B, "Ultralight write"},
    {0x89, "transparent"},
};

constexpr Name kIso14443B[] = {
    {0x81, "request"}, {0x82, "request"}, {0x83, "anticollision"}, {0x84, "anticollision"},
    {0x85, "select"},  {0x86, "halt"},    {0x89, "transparent"},
};

constexpr Name kSri[] = {
    {0x01, "initiate"},           {0x02, "select"},       {0x03, "completion"},
    {0x04, "read block"},         {0x05, "write block"},  {0x08, "get UID"},
    {0x09, "reset to inventory"}, {0x0A, "16-slot call"}, {0x0B, "slot marker"},
};

constexpr Name kIcodeUid[] = {{0x01, "inventory"}, {0x02, "write"}, {0x03, "destroy"}};

}  // namespace

Family RequestFamily(int command, int state) {
  if (command == 0x00) return Family::kReaderControl;
  switch (state) {
    case 0x10:
      return Family::kIso14443A;
    case 0x1B:
      return Family::kIso14443B;
    case 0x11:
      return Family::kSri;
    case 0x20:
      return Family::kIcodeUid;
    case 0x30:
      return Family::kIso18000;
    default:
      return Lookup(kIso15693, command) != nullptr ? Family::kIso15693 : Family::kUnknown;
  }
}

const char* FamilyCodeName(int code) { return Lookup(kFamilyCodes, code); }

const char* ReaderControlName(int state) { return Lookup(kReaderControl, state); }

const char* FamilyName(Family family) {
  switch (family) {
    case Family::kReaderControl:
      return "reader control";
    case Family::kIso15693:
      return "ISO15693";
    case Family::kIso14443A:
      return "ISO14443A";
    case Family::kIso14443B:
      return "ISO14443B";
    case Family::kSri:
      return "SRI";
    case Family::kIcodeUid:
      return "ICODE UID";
    case Family::kIso18000:
      return "ISO18000-3 mode 3";
    case Family::kUnknown:
      break;
  }
  return "unknown";
}

const char* CommandName(Family family, int command) {
  switch (family) {
    case Family::kIso15693:
      return Lookup(kIso15693, command);
    case Family::kIso14443A:
      return Lookup(kIso14443A, command);
    case Family::kIso14443B:
      return Lookup(kIso14443B, command);
    case Family::kSri:
      return Lookup(kSri, command);
    case Family::kIcodeUid:
      return Lookup(kIcodeUid, command);
    case Family::kIso18000:
      return "inventory";  // the command byte is the reader's inventory command
    case Family::kReaderControl:
    case Family::kUnknown:
      break;
  }
  return nullptr;
}

}  // namespace cli
