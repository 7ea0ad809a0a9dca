// Names for the bytes of request and answer frames, where a frame shows what it is.
#pragma once

namespace cli {

enum class Family { kReaderControl, kIso15693, kIso14443A, kIso14443B, kSri, kIcodeUid, kIso18000, kUnknown };

// Which family a request belongs to: command 0x00 is reader control; for the card families the
// state byte is the family code; an ISO15693 request carries its caller's State byte there instead,
// so it is told by its command byte.
Family RequestFamily(int command, int state);

// "ISO14443A", ... for a family code (0x10, 0x1B, 0x11, 0x20, 0x30); nullptr for any other byte.
const char* FamilyCodeName(int code);

// "reader information", "ISO15693 mode", ...; nullptr for a state the library does not send.
const char* ReaderControlName(int state);

// "ISO15693", "ISO14443A", ...; "reader control" for kReaderControl.
const char* FamilyName(Family family);

// "read block", "anticollision level 2", ...; nullptr when the family has no such command.
const char* CommandName(Family family, int command);

}  // namespace cli
