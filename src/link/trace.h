// The trace log: one line per frame sent and per chunk received, in a per-minute file.
#pragma once

#include <string>

#include "link/secret_mask.h"
#include "platform/platform.h"

namespace vorlex::link {

inline constexpr const char* kTraceProbeFile = "writelog.txt";

// Decides the trace flag of a connection at open: on when the probe file can be read now.
void TraceProbe(int port);

// "YYMMDDhhmm.log" for the given local time.
std::string TraceFileName(const platform::LocalTime& t);
// "[hh:mm:ss mmm]; W ; 05 FF ... ; \r\n" for the given tag ("W;" or "R;") and bytes. The key bytes
// of a "W;" frame are written as "** ": those its layout shows (KeyBytesOf) and those `secret`
// marks (a key the command's builder put inside the frame, such as one in a card's block).
std::string TraceLine(const platform::LocalTime& t, const char* tag, const unsigned char* bytes, int count,
                      const SecretMask& secret = {});

// Appends one line to the current file; a null bytes pointer writes nothing, a file that cannot
// be opened drops the line.
void WriteTraceLine(int count, const char* tag, const unsigned char* bytes, const SecretMask& secret = {});

}  // namespace vorlex::link
