// The ISO14443A activation as an application runs it, for suites that need a selected card.
#pragma once

#include "core/frame.h"

namespace vorlex::test {

// Request with `mode` (0x26 REQA, 0x52 WUPA), then anticollision and select level by level until
// the SAK says the UID is complete, over at most the three cascade levels. Returns the last SAK,
// or -result of the step that failed. On success `uid`, when given, gets the UID bytes without the
// cascade tags. `err` gets what the exports write there.
int ActivateTypeA(unsigned char* adr, int port, int mode, unsigned char* err, sim::Bytes* uid = nullptr);

}  // namespace vorlex::test
