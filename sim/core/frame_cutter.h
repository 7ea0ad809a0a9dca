// Cuts a received byte stream into request frames: the first byte is the length byte, a frame is
// that many bytes plus one. A partial frame that gets no further byte for a while is dropped, so
// the stream finds the next frame start again after a lost or stray byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

#include "core/clock.h"
#include "core/frame.h"

namespace vorlex::sim {

class FrameCutter {
 public:
  static constexpr Nanos kResyncGap = 100'000'000;  // 100 ms

  // byte_time: how long one byte takes on the wire (0: no pacing, bytes count as there on arrival).
  explicit FrameCutter(Nanos byte_time = 0) : byte_time_(byte_time) {}

  // Bytes that arrived at `now`.
  void Feed(const uint8_t* data, size_t size, Nanos now);
  // Drops a partial frame whose last byte came more than kResyncGap before `now`.
  void Expire(Nanos now);
  // When the pending partial frame expires if nothing follows; nullopt when none is pending.
  std::optional<Nanos> expiry() const;

  struct Frame {
    Bytes raw;
    Nanos start = 0;  // when its first byte was on the wire
  };
  // The next complete frame, in order of arrival.
  std::optional<Frame> Next();

  // Zero bytes found where a frame would start: a TCP client's keepalive (00 00) or line noise.
  size_t zero_bytes() const { return zero_bytes_; }
  // Partial frames dropped for want of their remaining bytes.
  size_t dropped() const { return dropped_; }

 private:
  struct Byte {
    uint8_t value;
    Nanos arrival;
  };
  Nanos byte_time_;
  std::deque<Byte> pending_;
  Nanos wire_free_ = 0;  // when the receive wire is done carrying the last frame cut
  size_t zero_bytes_ = 0;
  size_t dropped_ = 0;
};

}  // namespace vorlex::sim
