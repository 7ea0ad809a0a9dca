#include "core/stop_request.h"

#include <pthread.h>
#include <signal.h>

namespace vorlex::sim {
namespace {

sigset_t StopSignals() {
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  return stop;
}

}  // namespace

// Blocked in this thread, the signals are blocked in every thread started after it.
void CatchStopRequests() {
  const sigset_t stop = StopSignals();
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);
}

void WaitForStopRequest() {
  const sigset_t stop = StopSignals();
  int sig = 0;
  sigwait(&stop, &sig);
}

}  // namespace vorlex::sim
