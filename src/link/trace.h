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
// "[hh:mm:ss mmm]; W ; 05 FF ... ; \r\n" for the given tag ("W;" or "R;") and bytes.
std::string TraceLine(const platform::LocalTime& t, const char* tag, const unsigned char* bytes, int count);

// Appends one line to the current file; a null bytes pointer writes nothing, a file that cannot
// be opened drops the line.
void WriteTraceLine(int count, const char* tag, const unsigned char* bytes);

}  // namespace vorlex::link
