// Writes the seed corpus of the fuzzer over every export: the sessions of every family
// (sessions.h) run against the emulator's reader model through the harness, each recorded as the
// input that replays it (the calls' draws and the model's answers). Usage: make_export_corpus DIR
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/deck.h"
#include "core/frame.h"
#include "core/reader.h"
#include "harness.h"
#include "sessions.h"

using vorlex::fuzz::Bytes;
using vorlex::fuzz::Session;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_export_corpus DIR\n");
    return 2;
  }
  std::filesystem::create_directories(argv[1]);
  int written = 0;
  for (const Session& session : vorlex::fuzz::Sessions()) {
    std::shared_ptr<vorlex::sim::Reader> reader =
        session.deck.is_null() ? vorlex::sim::DefaultReader() : vorlex::sim::BuildReader(session.deck);
    vorlex::fuzz::PlannedSource rec(session);
    // The model answers; the record is what the harness would have read to send the same.
    const vorlex::fuzz::Answerer model = [&](vorlex::fuzz::Source&, const uint8_t* request, size_t n) {
      Bytes record{vorlex::fuzz::kSilence};
      if (auto req = vorlex::sim::ParseRequest(Bytes(request, request + n))) {
        const auto reply = reader->Respond(*req);
        if (!reply.frames.empty()) {
          std::vector<vorlex::fuzz::Frame> frames;
          for (const auto& a : reply.frames) frames.push_back({a.status, a.payload});
          record = vorlex::fuzz::FramesRecord(frames);
        }
      }
      rec.out.insert(rec.out.end(), record.begin(), record.end());
      vorlex::fuzz::Source replay(record.data(), record.size());
      return vorlex::fuzz::BuildAnswer(replay, request, n);
    };
    int broken = 0;
    vorlex::fuzz::RunInput(rec, model, [&](const vorlex::fuzz::Violation& v) {
      std::fprintf(stderr, "%s: %s\n", session.file.c_str(), v.what.c_str());
      ++broken;
    });
    std::ofstream(std::filesystem::path(argv[1]) / session.file, std::ios::binary)
        .write(reinterpret_cast<const char*>(rec.out.data()), static_cast<std::streamsize>(rec.out.size()));
    ++written;
  }
  std::printf("%d corpus files written to %s\n", written, argv[1]);
  return 0;
}
