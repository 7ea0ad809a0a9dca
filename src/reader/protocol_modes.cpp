// The reader runs one card protocol at a time; these choose which. The library keeps no record of it.
#include "reader/reader_control.h"

using vorlex::reader::Control;

int ChangeTo14443A(unsigned char* ComAdr, int port) { return Control(ComAdr, 0x05, port); }
int ChangeTo15693(unsigned char* ComAdr, int port) { return Control(ComAdr, 0x06, port); }
int ChangeTo14443B(unsigned char* ComAdr, int port) { return Control(ComAdr, 0x09, port); }
int ChangeToICODEUID(unsigned char* ComAdr, int port) { return Control(ComAdr, 0x0A, port); }
int ChangeToStandby(unsigned char* ComAdr, int port) { return Control(ComAdr, 0x0C, port); }
int ChangeTo180003M3(unsigned char* ComAdr, int port) { return Control(ComAdr, 0x0D, port); }
