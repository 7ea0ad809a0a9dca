// The trace log: one line per frame sent and per chunk received, in a per-minute file.
#pragma once

#include <string>

#include "platform/platform.h"

namespace vorlex::link {

inline constexpr const char* kTraceProbeFile = "writelog.txt";

// Decides the trace flag of a connection at open: on when the probe file can be read now.
void TraceProbe(int port);

// "YYMMDDhhmm.log" for the given local time.
std::string TraceFileName(const platform::LocalTime& t);
// The bytes of a frame sent to the reader that never go to the log in the clear: the six key bytes
// (frame bytes 6-11) of the ISO14443A load-key and authenticate-with-key commands. Positions
// [first, first + count), cut to the frame's `size`; count 0 when nothing is secret.
struct SecretBytes {
  int first = 0;
  int count = 0;
};
SecretBytes SecretRange(const unsigned char* frame, int size);

// "[hh:mm:ss mmm]; W ; 05 FF ... ; \r\n" for the given tag ("W;" or "R;") and bytes; the secret
// bytes of a "W;" frame are written as "** ".
std::string TraceLine(const platform::LocalTime& t, const char* tag, const unsigned char* bytes, int count);

// Appends one line to the current file; a null bytes pointer writes nothing, a file that cannot
// be opened drops the line.
void WriteTraceLine(int count, const char* tag, const unsigned char* bytes);

}  // namespace vorlex::link
