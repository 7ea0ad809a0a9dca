// The narrow interface between the driver and the operating system. Everything that touches a
// device, a socket, a clock or a file goes through here, so a new platform is a new backend folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/function_ref.h"

namespace vorlex::platform {

// A device or socket of the operating system: wide enough for a file descriptor, a Windows HANDLE
// and a Winsock SOCKET. -1 is none on every backend (it is INVALID_HANDLE_VALUE and INVALID_SOCKET).
using Handle = std::intptr_t;

// ---- errors ----

// The operating system's error number of the calling thread's last failed call (errno,
// GetLastError or WSAGetLastError), read right after the failure.
int LastSystemError();
// The operating system's message for an error number.
std::string SystemErrorText(int error);

// ---- serial devices ----

inline constexpr Handle kNoDevice = -1;

enum class OpenResult { kOk, kNoDevice, kBadSettings };

// Opens the device that stands for serial port index `port` (the path in VORLEX_COM<port>, else the
// platform's name for COMn), takes it exclusively and puts the line in raw 19200 8N1. On failure
// *error is the system's error number (0 when the failure was not the system's: no device named).
OpenResult SerialOpen(int port, Handle* device, int* error);
// The same for the device at `path` (UTF-8), whatever the index's mapping says.
OpenResult SerialOpenPath(const char* path, Handle* device, int* error);
bool SerialClose(Handle device);
// Throws away whatever waits in the input and output queues.
void SerialPurge(Handle device);
// Writes all n bytes or gives up after timeout_ms; returns the count written, -1 on error.
long SerialWrite(Handle device, const unsigned char* bytes, size_t n, int timeout_ms);
// Reads up to `max` bytes into buf. Waits up to total_ms for bytes to come, and returns early as soon
// as `complete(got)` says the `got` bytes read so far finish what the caller waits for, when max bytes
// have come, or interval_ms after the last byte when no further byte follows.
// Returns the count read (0 when nothing came in time) or -1 when the device failed.
long SerialRead(Handle device, unsigned char* buf, size_t max, int total_ms, int interval_ms,
                FunctionRef<bool(size_t)> complete);

// ---- sockets (IPv4 stream) ----

inline constexpr Handle kNoSocket = -1;
// SocketReceive's answer when nothing is waiting (the socket is fine).
inline constexpr long kNothingYet = -2;

// Start and stop of the socket library where the platform has one (POSIX has none: no-ops).
void SocketsStart();
void SocketsStop();

enum class Wait { kReady, kTimeout, kError };

// Creates a non-blocking stream socket; kNoSocket on failure.
Handle SocketCreate();
// Starts a connect to host:port, host a dotted IPv4 address or a name resolved to IPv4; false when
// the name does not resolve or the connect failed at once (*error: the system's error number, or 0).
bool SocketStartConnect(Handle sock, const char* host, int port, int* error);
// Reads and clears the socket's pending error; false when that read itself failed.
bool SocketPendingError(Handle sock, int* error);
// Waits for a non-blocking connect to complete; true only for an established connection. On failure
// *error is the connect's error number (0 when it timed out).
bool SocketWaitConnected(Handle sock, int timeout_ms, int* error);
void SocketSetBlocking(Handle sock, bool blocking);
Wait SocketWaitWritable(Handle sock, int timeout_ms);
Wait SocketWaitReadable(Handle sock, int timeout_ms);
// Sends without ever raising SIGPIPE; returns the count sent, 0, or -1.
long SocketSend(Handle sock, const unsigned char* bytes, size_t n);
// Receives what is there (up to n) without waiting; returns the count, 0 when the peer closed,
// kNothingYet when nothing is waiting, -1 when the connection failed (reset, ...). Called only
// where bytes (or the peer's close) are known to wait: after a readable wait, or a count of what
// waits; a connected socket may block otherwise (Winsock's, set up for SocketReceiveWithin).
long SocketReceive(Handle sock, unsigned char* buf, size_t n);
// What a backend keeps of one connection's receive between calls, held with the connection and
// reset for each new socket: the wait it last set on the socket, where setting one is a call of
// its own (Winsock's receive time-out). 0: none set yet.
struct SocketReceiveState {
  int armed_ms = 0;
};
// Waits up to timeout_ms for bytes and receives what is there (up to n), in as few calls as the
// platform allows: the count, 0 when the peer closed, kNothingYet when nothing came in time, -1
// when the connection failed. Never waits past timeout_ms; may give up before it, so callers loop
// to their own limit. The peer's close ends the wait at once, as a readable wait would.
long SocketReceiveWithin(Handle sock, unsigned char* buf, size_t n, int timeout_ms,
                         SocketReceiveState& state);
// How many bytes wait to be received, asked without receiving them; 0 also when the peer has closed
// (the next receive tells), -1 when the question failed.
long SocketBytesWaiting(Handle sock);
bool SocketShutdownSend(Handle sock);
void SocketClose(Handle sock);

// ---- time, files, randomness ----

// Milliseconds of a monotonic clock, wrapping at 2^32.
uint32_t TickMs();
void SleepMs(int ms);

struct LocalTime {
  int year, month, day, hour, minute, second, millisecond;
};
LocalTime Now();

bool FileReadable(const char* path);
// Appends the bytes to the file, creating it when missing; false when it cannot be opened or written.
bool FileAppend(const char* path, const char* bytes, size_t n);

// Fills buf with bytes from the operating system's secure random source.
bool SecureRandom(unsigned char* buf, size_t n);

// ---- the library's own code ----

// A library thread keeps the library's code loaded while it runs, so that an unload while it runs
// can never pull the code from under it: the starter takes a hold for it (HoldLibrary) before it
// starts, and the thread's last act gives it back (EndThreadReleasingLibrary). Where the unload
// stops and joins the threads instead (POSIX), there is no hold: HoldLibrary is true and the
// other two do nothing.
bool HoldLibrary();
// Gives back a hold whose thread never started.
void ReleaseLibrary();
// Gives back the calling thread's hold and ends the thread; returns only where there is no hold.
void EndThreadReleasingLibrary();

// How the library is being unloaded, for the static destructors that tidy up.
enum class Unload {
  kMayWait,      // they may stop and join the library's threads (POSIX; a program's exit)
  kMustNotWait,  // the system's loader lock is held: waiting for a thread could deadlock
  kProcessExit,  // the process is ending and its other threads are gone mid-step: touch nothing
};
Unload UnloadKind();

}  // namespace vorlex::platform
