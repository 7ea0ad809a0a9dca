// Cards entering and leaving the field while the emulator serves: the control commands that
// vorlex-sim --control reads on its standard input, one per line.
//   add {"kind": "iso15693", "uid": "..."}   a card from a deck entry enters the field
//   remove <UID hex>                          the card with that UID (as its deck entry writes it;
//                                             a PUPI, an ICODE UID record's first 8 bytes, an EPC)
//                                             leaves the field, and its memory with it
//   vanish                                    the reader goes: over TCP it drops its clients and
//                                             takes no new one, on a serial line it answers nothing
//   back                                      the reader is there again
#pragma once

#include <string>

namespace vorlex::sim {

class Reader;

// Carries out one control line under the reader's lock. Returns "ok ..." or "error: ...".
std::string RunControlLine(Reader& reader, const std::string& line);

}  // namespace vorlex::sim
