// The multi-frame receive: some commands are answered by a sequence of frames back to back, every
// one but the last marked by a "more frames follow" status.
#pragma once

namespace vorlex::link {

inline constexpr unsigned char kMoreFrames = 0x22, kMoreFramesToo = 0x23;

// True when bytes[0..count-1] is a whole sequence: stepping frame by frame (each length byte + 1
// long), the frame that ends exactly at the last byte carries a status other than 0x22/0x23.
// A final-status frame followed by further bytes does not end it; a frame whose length byte points
// past the end keeps it incomplete. A frame too short to hold a status byte marks no continuation.
// Reads nothing outside bytes[0..count-1]. Pure.
bool FrameSequenceComplete(const unsigned char* bytes, int count);

}  // namespace vorlex::link
