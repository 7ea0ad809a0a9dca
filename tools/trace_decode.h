// Decoding traced frames: requests as the library sends them, answers as the reader sends them.
#pragma once

#include <ostream>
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

// Feeds trace lines in order and prints one line per frame. The bytes of one answer may come in
// several R lines (one per chunk the library received), and one R line may hold several frames of a
// multi-frame answer: R bytes are cut into frames by their length bytes.
class TraceDecoder {
 public:
  explicit TraceDecoder(std::ostream& out) : out_(out) {}
  void Feed(const TraceLine& line);
  void Finish();  // prints an answer still incomplete at the end

 private:
  void FlushPartial();
  void Print(const std::string& time, char direction, const std::string& text, int lines);

  std::ostream& out_;
  Family last_request_ = Family::kUnknown;
  std::vector<int> pending_;  // answer bytes not yet cut into a whole frame
  std::string pending_time_;  // when the first of them came
  int pending_lines_ = 0;     // how many R lines they came in
};

}  // namespace cli
