#include "progress.h"

#include <cstdio>

namespace cli {

namespace {
bool line_drawn = false;  // a progress line stands on the terminal
}  // namespace

void ClearProgressLine() {
  if (!line_drawn) return;
  std::fprintf(stderr, "\r\033[K");
  std::fflush(stderr);
  line_drawn = false;
}

Progress::Progress(std::string what, long total, std::string unit)
    : what_(std::move(what)), unit_(std::move(unit)), total_(total), shown_(StderrIsTerminal()) {
  Update(0);
}

Progress::~Progress() { ClearProgressLine(); }

void Progress::Update(long done) {
  if (!shown_) return;
  if (total_ > 0)
    std::fprintf(stderr, "\r\033[K%s: %ld of %ld %s (%ld%%)", what_.c_str(), done, total_, unit_.c_str(),
                 done * 100 / total_);
  else
    std::fprintf(stderr, "\r\033[K%s: %s...", what_.c_str(), unit_.c_str());
  std::fflush(stderr);
  line_drawn = true;
}

}  // namespace cli
