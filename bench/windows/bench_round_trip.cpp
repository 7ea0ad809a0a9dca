// Round trips under Wine, each as a ratio to a reference taken in the same run:
//  - serial: GetReaderInformation on COM1, a native emulator paced at 19200 baud behind Wine's COM
//    mapping, against the wire time of its request and answer (10 bits a byte);
//  - TCP: GetReaderInformation against the in-process emulator, against a bare Winsock client that
//    sends the same request and reads the answer.
#include <winsock2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "support/tcp_fixture.h"
#include "vorlex.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRounds = 60;

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double Info(unsigned char adr, int port) {
  unsigned char w1[2], b, w2[2], scan;
  const auto t0 = Clock::now();
  if (GetReaderInformation(&adr, w1, &b, w2, &scan, port) != RESULT_OK) return -1;
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// One request and its whole answer on a plain blocking socket.
double BareRoundTrip(SOCKET s, const unsigned char* request, int n) {
  const auto t0 = Clock::now();
  if (send(s, reinterpret_cast<const char*>(request), n, 0) != n) return -1;
  unsigned char answer[300];
  int got = 0;
  while (got == 0 || got < answer[0] + 1) {
    const int r = recv(s, reinterpret_cast<char*>(answer) + got, static_cast<int>(sizeof answer) - got, 0);
    if (r <= 0) return -1;
    got += r;
  }
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

void Serial() {
  unsigned char adr = 0xFF;
  int handle = -1;
  if (OpenComPort(1, &adr, &handle) != RESULT_OK) {
    std::printf("serial: no reader on COM1, skipped\n");
    return;
  }
  std::vector<double> times;
  for (int i = 0; i < kRounds; ++i) times.push_back(Info(adr, 1));
  // The answer's size: the request once more, by hand.
  unsigned char request[6] = {0x05, adr, 0x00, 0x00};
  GetCRC(request, 4);
  unsigned char answer[300];
  int count = 0;
  SendDataToPort(request, sizeof request, 1);
  GetDataFromPort(answer, &count, 1);
  CloseSpecComPort(1);
  const double wire = (sizeof request + static_cast<double>(count)) * 10.0 / 19200.0;
  const double median = Median(times);
  std::printf(
      "serial GetReaderInformation at 19200 baud: median %.2f ms, wire time %.2f ms (%zu+%d bytes), "
      "ratio %.3f\n",
      median * 1e3, wire * 1e3, sizeof request, count, median / wire);
}

void Tcp() {
  vorlex::test::TcpReader reader;
  if (reader.Open() != RESULT_OK) {
    std::printf("tcp: the emulator did not answer\n");
    return;
  }
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  const BOOL one = TRUE;
  setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<u_short>(reader.port()));
  if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    std::printf("tcp: the bare client cannot connect\n");
    return;
  }
  unsigned char request[6] = {0x05, reader.adr, 0x00, 0x00};
  GetCRC(request, 4);
  std::vector<double> library, bare;
  // Interleaved, so that both see the same load; many, as a loaded machine spreads them widely.
  for (int i = 0; i < kRounds * 16; ++i) {
    library.push_back(Info(reader.adr, reader.port()));
    bare.push_back(BareRoundTrip(s, request, sizeof request));
  }
  closesocket(s);
  const double lib = Median(library), ref = Median(bare);
  std::printf("tcp GetReaderInformation: median %.3f ms, bare Winsock client %.3f ms, ratio %.3f\n",
              lib * 1e3, ref * 1e3, lib / ref);
}

}  // namespace

int main() {
  std::setvbuf(stdout, nullptr, _IONBF, 0);  // a pipe is block-buffered: keep lines if the run is cut short
  Serial();
  Tcp();
  return 0;
}
