// Replays corpus files of the fuzzer over every export through its checks, without libFuzzer:
// every build runs the recorded sessions. Usage: replay_export_corpus DIR-OR-FILE...
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "harness.h"

int main(int argc, char** argv) {
  std::vector<std::filesystem::path> files;
  for (int i = 1; i < argc; ++i) {
    if (std::filesystem::is_directory(argv[i])) {
      for (const auto& e : std::filesystem::directory_iterator(argv[i]))
        if (e.is_regular_file()) files.push_back(e.path());
    } else {
      files.emplace_back(argv[i]);
    }
  }
  if (files.empty()) {
    std::fprintf(stderr, "replay_export_corpus: no corpus files\n");
    return 2;
  }
  int broken = 0;
  for (const auto& path : files) {
    std::ifstream f(path, std::ios::binary);
    const std::vector<uint8_t> data((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    vorlex::fuzz::Source in(data.data(), data.size());
    vorlex::fuzz::RunInput(in, vorlex::fuzz::DefaultAnswer, [&](const vorlex::fuzz::Violation& v) {
      const bool fatal = vorlex::fuzz::Fatal(v);
      std::fprintf(stderr, "%s: %s%s\n", path.filename().c_str(),
                   fatal ? "" : "known finding: ", v.what.c_str());
      broken += fatal ? 1 : 0;
    });
  }
  std::printf("%zu corpus files, %d broken promises\n", files.size(), broken);
  return broken == 0 ? 0 : 1;
}
