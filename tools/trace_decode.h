// Decoding traced frames: requests as the library sends them, answers as the reader sends them.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "frame_names.h"
#include "trace_line.h"

namespace cli {

// "len 05  adr FF  cmd 00 (reader control)  state 00 (reader information)  CRC ok"
std::string DescribeRequest(const std::vector<int>& frame);

// "len 06  adr 00  status 10 (ISO14443A card error, code 03)  data 03  CRC ok". The family of the
// request before it tells what a status 0x0F means.
std::string DescribeAnswer(const std::vector<int>& frame, Family request_family);

// One frame of a trace: a request, an answer, or the bytes of an answer cut short at the end.
struct TraceFrame {
  std::string time;                          // of its first line
  char direction = 'W';                      // 'W' sent, 'R' received, 'D' discarded before a request
  std::vector<int> bytes;                    // kMaskedByte where the log masks a key byte
  bool complete = true;                      // false: an answer whose bytes ended before its length byte said
  int lines = 1;                             // how many log lines it came in
  Family request_family = Family::kUnknown;  // for an answer: the family of the request before it
};

// "05 FF 00 ** **": the bytes as the log shows them.
std::string TraceBytesText(const std::vector<int>& bytes);

// "14:05:09.007  W  len 05 ...  [joined from 2 lines]"
std::string DescribeFrame(const TraceFrame& frame);

// Feeds trace lines in order and hands on one frame at a time. The bytes of one answer may come in
// several R lines (one per chunk the library received), and one R line may hold several frames of
// a multi-frame answer: R bytes are cut into frames by their length bytes.
class TraceDecoder {
 public:
  explicit TraceDecoder(std::function<void(const TraceFrame&)> sink) : sink_(std::move(sink)) {}
  void Feed(const TraceLine& line);
  void Finish();  // hands on an answer still incomplete at the end

 private:
  void FlushPartial();
  void Emit(const std::string& time, char direction, std::vector<int> bytes, bool complete, int lines);

  std::function<void(const TraceFrame&)> sink_;
  Family last_request_ = Family::kUnknown;
  std::vector<int> pending_;  // answer bytes not yet cut into a whole frame
  std::string pending_time_;  // when the first of them came
  int pending_lines_ = 0;     // how many R lines they came in
};

}  // namespace cli
