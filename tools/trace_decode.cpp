#include "trace_decode.h"

#include <algorithm>
#include <cstdio>

#include "vorlex.h"

namespace cli {

namespace {

std::string ByteText(int b) {
  if (b == kMaskedByte) return "**";
  char s[3];
  std::snprintf(s, sizeof s, "%02X", b);
  return s;
}

std::string BytesText(const std::vector<int>& v, std::size_t from, std::size_t to) {
  std::string s;
  for (std::size_t i = from; i < to && i < v.size(); ++i) {
    if (i > from) s += ' ';
    s += ByteText(v[i]);
  }
  return s;
}

std::string Named(const std::string& field, int value, const char* name) {
  std::string s = field + " " + ByteText(value);
  if (name != nullptr) s += std::string(" (") + name + ")";
  return s;
}

// The CRC test the library runs, over the frame with its two CRC bytes.
std::string CrcText(const std::vector<int>& frame) {
  if (std::find(frame.begin(), frame.end(), kMaskedByte) != frame.end())
    return "CRC not checked (masked key bytes)";
  const int n = static_cast<int>(frame.size());
  std::vector<unsigned char> buf(frame.size() + 2);
  std::copy(frame.begin(), frame.end(), buf.begin());
  if (CheckCRC(buf.data(), n) == RESULT_OK) return "CRC ok";
  std::copy(frame.begin(), frame.end(), buf.begin());
  GetCRC(buf.data(), n - 2);
  char s[40];
  std::snprintf(s, sizeof s, "CRC bad (should be %02X %02X)", buf[n - 2], buf[n - 1]);
  return s;
}

// "len 05", and what is wrong when the length byte disagrees with the bytes there are.
std::string LengthText(const std::vector<int>& frame) {
  std::string s = "len " + ByteText(frame[0]);
  if (frame[0] != kMaskedByte && static_cast<std::size_t>(frame[0]) + 1 != frame.size())
    s += " (but " + std::to_string(frame.size()) + " bytes)";
  return s;
}

std::string StatusName(int status, int code, Family request_family) {
  char s[64];
  if (status == 0x00) return "ok";
  if (status == 0x22 || status == 0x23) return "more frames follow";
  std::string family;
  if (const char* name = FamilyCodeName(status))
    family = std::string(name) + " card";
  else if (status == 0x0F && request_family == Family::kIso15693)
    family = "ISO15693 tag";
  else
    return "";
  if (code < 0)
    std::snprintf(s, sizeof s, "%s error", family.c_str());
  else
    std::snprintf(s, sizeof s, "%s error, code %02X", family.c_str(), code);
  return s;
}

}  // namespace

std::string DescribeRequest(const std::vector<int>& frame) {
  if (frame.empty()) return "empty frame";
  // length, address, command, state, data, CRC low, CRC high
  if (frame.size() < 6)
    return LengthText(frame) + "  too short for a request: " + BytesText(frame, 0, frame.size());
  const int command = frame[2], state = frame[3];
  const Family family = RequestFamily(command, state);
  std::string s = LengthText(frame) + "  adr " + ByteText(frame[1]) + "  ";
  if (family == Family::kReaderControl) {
    s += Named("cmd", command, "reader control") + "  " + Named("state", state, ReaderControlName(state));
  } else {
    const char* name = CommandName(family, command);
    const std::string full = name != nullptr ? std::string(FamilyName(family)) + " " + name : "";
    s += Named("cmd", command, name != nullptr ? full.c_str() : nullptr) + "  " +
         Named("state", state, FamilyCodeName(state));
  }
  if (frame.size() > 6) s += "  data " + BytesText(frame, 4, frame.size() - 2);
  return s + "  " + CrcText(frame);
}

std::string DescribeAnswer(const std::vector<int>& frame, Family request_family) {
  if (frame.empty()) return "empty frame";
  // length, address, status, payload, CRC low, CRC high
  if (frame.size() < 5)
    return LengthText(frame) + "  too short for an answer: " + BytesText(frame, 0, frame.size());
  const int status = frame[2];
  const int code = frame.size() > 5 ? frame[3] : -1;
  std::string s = LengthText(frame) + "  adr " + ByteText(frame[1]) + "  ";
  const std::string name = StatusName(status, code, request_family);
  s += Named("status", status, name.empty() ? nullptr : name.c_str());
  if (frame.size() > 5) s += "  data " + BytesText(frame, 3, frame.size() - 2);
  return s + "  " + CrcText(frame);
}

std::string TraceBytesText(const std::vector<int>& bytes) { return BytesText(bytes, 0, bytes.size()); }

std::string DescribeFrame(const TraceFrame& f) {
  std::string text;
  if (f.direction == 'W') {
    text = DescribeRequest(f.bytes);
  } else if (f.direction == 'D') {
    text = "discarded before the next request: " + BytesText(f.bytes, 0, f.bytes.size());
  } else if (!f.complete) {
    text = "incomplete answer: " + BytesText(f.bytes, 0, f.bytes.size());
    if (!f.bytes.empty() && f.bytes[0] != kMaskedByte)
      text += " (" + std::to_string(f.bytes.size()) + " of " + std::to_string(f.bytes[0] + 1) + " bytes)";
  } else {
    text = DescribeAnswer(f.bytes, f.request_family);
  }
  std::string s = f.time + "  " + f.direction + "  " + text;
  if (f.lines > 1) s += "  [joined from " + std::to_string(f.lines) + " lines]";
  return s;
}

void TraceDecoder::Emit(const std::string& time, char direction, std::vector<int> bytes, bool complete,
                        int lines) {
  sink_(TraceFrame{time, direction, std::move(bytes), complete, lines, last_request_});
}

void TraceDecoder::FlushPartial() {
  if (pending_.empty()) return;
  Emit(pending_time_, 'R', pending_, false, pending_lines_);
  pending_.clear();
}

void TraceDecoder::Feed(const TraceLine& line) {
  // Bytes thrown away belong to no frame: whatever answer was still being joined ends before them.
  if (line.direction == 'D') {
    FlushPartial();
    Emit(line.time, 'D', line.bytes, true, 1);
    return;
  }
  if (line.direction == 'W') {
    FlushPartial();
    last_request_ = line.bytes.size() >= 4 ? RequestFamily(line.bytes[2], line.bytes[3]) : Family::kUnknown;
    Emit(line.time, 'W', line.bytes, true, 1);
    return;
  }
  if (line.bytes.empty()) return;
  if (pending_.empty()) {
    pending_time_ = line.time;
    pending_lines_ = 0;
  }
  pending_.insert(pending_.end(), line.bytes.begin(), line.bytes.end());
  ++pending_lines_;
  while (!pending_.empty()) {
    if (pending_[0] == kMaskedByte) {  // no length to cut by
      FlushPartial();
      return;
    }
    const std::size_t size = static_cast<std::size_t>(pending_[0]) + 1;
    if (pending_.size() < size) return;
    Emit(pending_time_, 'R',
         std::vector<int>(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(size)), true,
         pending_lines_);
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(size));
    // What is left began in this line.
    pending_time_ = line.time;
    pending_lines_ = 1;
  }
}

void TraceDecoder::Finish() { FlushPartial(); }

}  // namespace cli
