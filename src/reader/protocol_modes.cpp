// The reader runs one card protocol at a time; these choose which. The connection remembers the
// mode the last change set, so that a card monitor can leave out a change to the mode already set.
#include "reader/mode_state.h"
#include "reader/reader_control.h"

namespace {

int ChangeMode(unsigned char* ComAdr, int state, int port) {
  vorlex::link::PortGuard guard(port);
  // Unknown until the reader says it switched: a lost answer may leave it in either mode.
  vorlex::reader::ReaderModeOf(*guard) = 0;
  return vorlex::link::RunCommand(
      *guard, ComAdr, vorlex::link::Request(vorlex::reader::kReaderControl, state), port, {},
      [&](const vorlex::link::Reply&) { vorlex::reader::ReaderModeOf(*guard) = state; });
}

}  // namespace

int ChangeTo14443A(unsigned char* ComAdr, int port) { return ChangeMode(ComAdr, 0x05, port); }
int ChangeTo15693(unsigned char* ComAdr, int port) { return ChangeMode(ComAdr, 0x06, port); }
int ChangeTo14443B(unsigned char* ComAdr, int port) { return ChangeMode(ComAdr, 0x09, port); }
int ChangeToICODEUID(unsigned char* ComAdr, int port) { return ChangeMode(ComAdr, 0x0A, port); }
int ChangeToStandby(unsigned char* ComAdr, int port) { return ChangeMode(ComAdr, 0x0C, port); }
int ChangeTo180003M3(unsigned char* ComAdr, int port) { return ChangeMode(ComAdr, 0x0D, port); }
