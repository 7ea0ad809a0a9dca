// Progress of a long operation on standard error, only when that is a terminal: one line, redrawn
// in place and cleared at the end, so that output piped or redirected stays as it was.
#pragma once

#include <string>

namespace cli {

// Standard error is a terminal (tools/posix, tools/win32).
bool StderrIsTerminal();

// Takes a progress line off the terminal before other output, so that no message or result is
// written after it; the next update draws it again.
void ClearProgressLine();

class Progress {
 public:
  // `what` leads the line ("mifare-dump"); `total` counts the steps in `unit` ("sectors"), 0 when
  // unknown.
  Progress(std::string what, long total, std::string unit);
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // `done` of the total steps are done.
  void Update(long done);

 private:
  std::string what_, unit_;
  long total_;
  bool shown_;
};

}  // namespace cli
