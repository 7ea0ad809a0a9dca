// Texts of results and card error codes, the version, and why an open or transfer failed.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/status.h"
#include "desfire/status.h"
#include "iso14443a/error_codes.h"
#include "iso14443b/error_codes.h"
#include "iso15693/vicinity_status.h"
#include "support/sim_fixture.h"
#include "support/system.h"
#include "support/tcp_fixture.h"
#include "vorlex.h"

namespace {

using vorlex::sim::Fault;
using vorlex::test::ConnectionRefusedError;
using vorlex::test::SerialReader;
using vorlex::test::SetEnv;
using vorlex::test::TcpReader;
using vorlex::test::UnsetEnv;

std::string Why(int port, int* error = nullptr) {
  char text[256];
  std::memset(text, 'x', sizeof text);
  const int e = GetLastSystemError(port, text, sizeof text);
  if (error != nullptr) *error = e;
  return text;
}

TEST(Texts, EveryLibraryCodeAndReaderStatusHasItsHeaderText) {
#define CHECK_TEXT(name, value, text) EXPECT_STREQ(GetResultText(value), text) << #name;
  VORLEX_RESULT_CODES(CHECK_TEXT)
  VORLEX_READER_STATUSES(CHECK_TEXT)
#undef CHECK_TEXT
}

TEST(Texts, ReaderStatusesAndFamilyCodes) {
  struct Case {
    int family;  // 0: a result
    int value;
    const char* contains;
  } cases[] = {
      {0, 0x01, "protocol mode"},
      {0, 0x04, "wrong data length"},
      {0, 0x0E, "no card in the field"},
      {0, 0x0F, "ISO15693 tag refused"},
      {0, 0x10, "ISO14443A"},
      {0, 0x47, "unknown status 0x47"},
      {0, -5, "unknown status -5"},
      {0, 0x1234, "unknown status 0x1234"},
      {VORLEX_FAMILY_ISO15693, 0x10, "block not available"},
      {VORLEX_FAMILY_ISO15693, 0x12, "locked"},
      {VORLEX_FAMILY_ISO15693, 0xA3, "custom error code 0xA3"},
      {VORLEX_FAMILY_ISO15693, 0x55, "unknown ISO15693 error code 0x55"},
      {VORLEX_FAMILY_ISO14443A, 0x03, "authentication failed"},
      {VORLEX_FAMILY_ISO14443A, 0x08, "not a Mifare Classic"},
      {VORLEX_FAMILY_ISO14443B, 0x02, "collision"},
      {VORLEX_FAMILY_SRI, 0x04, "write-protected"},
      {VORLEX_FAMILY_DESFIRE, 0xAE, "authentication error"},
      {VORLEX_FAMILY_DESFIRE, 0xF1, "file integrity"},
      {VORLEX_FAMILY_DESFIRE, 0x01, "unknown DESFire error code 0x01"},
      {VORLEX_FAMILY_ICODE_UID, 0x01, "destroy code"},
      {99, 0x01, "unknown card family 99"},
  };
  for (const Case& c : cases) {
    const char* text = c.family == 0 ? GetResultText(c.value) : GetStatusText(c.family, c.value);
    ASSERT_NE(text, nullptr);
    EXPECT_NE(std::string(text).find(c.contains), std::string::npos)
        << "family " << c.family << " value " << c.value << ": " << text;
    // Static: the same text, at the same place, on every call.
    EXPECT_EQ(text, c.family == 0 ? GetResultText(c.value) : GetStatusText(c.family, c.value));
  }
}

// Every status and card code the emulated reader and its cards give has a text of its own, so that
// none reaches a user as a bare number.
TEST(Texts, EveryCodeTheEmulatorGivesIsKnown) {
  namespace st = vorlex::sim::status;
  namespace a = vorlex::sim::iso14443a;
  namespace b = vorlex::sim::iso14443b;
  namespace tag = vorlex::sim::tag_error;
  namespace df = vorlex::sim::desfire::status;
  for (int s : std::initializer_list<int>{st::kNotInMode, st::kUnknownCommand, st::kBadParameter, st::kRfOff,
                                          st::kNoCard, st::kTagError, st::kIcodeRefused, st::kMoreFrames,
                                          st::kRecordContinues, int{a::kCardError}, int{b::kTypeBError},
                                          int{b::kSriError}}) {
    EXPECT_NE(std::string(GetResultText(s)).rfind("unknown status", 0), 0u) << "reader status " << s;
  }
  struct Codes {
    int family;
    std::vector<int> codes;
  } families[] = {
      {VORLEX_FAMILY_ISO15693,
       {tag::kNotSupported, tag::kNotRecognized, tag::kBlockNotAvailable, tag::kAlreadyLocked, tag::kLocked}},
      {VORLEX_FAMILY_ICODE_UID, {tag::kWrongDestroyCode}},
      {VORLEX_FAMILY_ISO14443A,
       {a::kNoAnswer, a::kNotSelected, a::kAuthFailed, a::kNotAuthenticated, a::kAccessDenied,
        a::kNotValueBlock, a::kBadBlock, a::kNotSupported, a::kCompareFailed, a::kValueOverflow,
        a::kNothingToTransfer, a::kBadAccessBits}},
      {VORLEX_FAMILY_ISO14443B, {b::kTypeBNoAnswer, b::kTypeBCollision}},
      {VORLEX_FAMILY_SRI,
       {b::kSriNoAnswer, b::kSriCollision, b::kSriNoSuchBlock, b::kSriWriteProtected, b::kSriCountsDown}},
      // The emulator's card statuses and the rest a DESFire card gives.
      {VORLEX_FAMILY_DESFIRE,
       {df::kOk,
        df::kNoChanges,
        df::kOutOfEeprom,
        df::kIllegalCommand,
        df::kIntegrityError,
        df::kNoSuchKey,
        df::kLengthError,
        df::kPermissionDenied,
        df::kParameterError,
        df::kApplicationNotFound,
        df::kAuthenticationError,
        df::kAdditionalFrame,
        df::kBoundaryError,
        df::kCommandAborted,
        df::kCountError,
        df::kDuplicateError,
        df::kMemoryError,
        df::kFileNotFound,
        0xA1,
        0xC1,
        0xCD,
        0xF1}},
  };
  for (const Codes& f : families) {
    for (int code : f.codes) {
      EXPECT_EQ(std::string(GetStatusText(f.family, code)).find("error code 0x"), std::string::npos)
          << "family " << f.family << " code " << code;
    }
  }
}

TEST(Texts, VersionMatchesTheHeader) {
  const std::string expected = std::to_string(VORLEX_VERSION_MAJOR) + "." +
                               std::to_string(VORLEX_VERSION_MINOR) + "." +
                               std::to_string(VORLEX_VERSION_PATCH);
  EXPECT_EQ(GetLibraryVersion(), expected);
  EXPECT_EQ(expected, "1.0.0");
}

TEST(SystemError, TellsMissingFromBusyFromSilent) {
  SerialReader taken(8);
  VORLEX_SERIAL_LINE_ONLY(taken);  // the system's numbers of device paths and a busy pty
  // No such device: the system's number and message.
  SetEnv("VORLEX_COM7", "/nonexistent/vorlex-tty");
  unsigned char adr = 0;
  int handle = 0;
  EXPECT_EQ(OpenComPort(7, &adr, &handle), RESULT_COMM_ERROR);
  int error = 0;
  EXPECT_NE(Why(7, &error).find("could not be opened: "), std::string::npos);
  EXPECT_EQ(error, ENOENT);
  UnsetEnv("VORLEX_COM7");

  // Busy: the device is taken by another port index.
  ASSERT_EQ(taken.Open(), RESULT_OK);
  SetEnv("VORLEX_COM9", taken.server().device_path());
  EXPECT_EQ(OpenComPort(9, &adr, &handle), RESULT_COMM_ERROR);
  EXPECT_EQ(Why(9, &error).rfind("the serial device could not be opened", 0), 0u);
  EXPECT_EQ(error, EBUSY);
  UnsetEnv("VORLEX_COM9");

  // Nothing answered: not the system's failure.
  SerialReader silent(10);
  silent.server().InjectFault({Fault::Kind::NoAnswer});
  silent.server().InjectFault({Fault::Kind::NoAnswer});
  EXPECT_EQ(silent.Open(), RESULT_COMM_ERROR);
  EXPECT_EQ(Why(10, &error), "no reader answered the probe");
  EXPECT_EQ(error, 0);
  // A later success clears the record.
  EXPECT_EQ(silent.Open(), RESULT_OK);
  EXPECT_EQ(Why(10, &error), "");
  EXPECT_EQ(error, 0);
}

TEST(SystemError, RefusedConnectionAndTextLimits) {
  int port = 0;
  {
    TcpReader gone;
    port = gone.port();
  }
  unsigned char adr = 0;
  int handle = 0;
  ASSERT_EQ(OpenNetPort(port, "127.0.0.1", &adr, &handle), RESULT_COMM_ERROR);
  int error = 0;
  EXPECT_EQ(Why(port, &error).rfind("the connection could not be made: ", 0), 0u);
  EXPECT_EQ(error, ConnectionRefusedError());

  // Cut to fit, NUL-terminated, nothing written past TextSize; no buffer: only the number.
  char small[8];
  std::memset(small, 'x', sizeof small);
  EXPECT_EQ(GetLastSystemError(port, small, 5), ConnectionRefusedError());
  EXPECT_STREQ(small, "the ");
  EXPECT_EQ(small[5], 'x');
  EXPECT_EQ(GetLastSystemError(port, nullptr, 100), ConnectionRefusedError());
  EXPECT_EQ(GetLastSystemError(port, small, 0), ConnectionRefusedError());

  EXPECT_EQ(Why(-1, &error), "the port index lies outside 0-65535");
  EXPECT_EQ(error, 0);
  EXPECT_EQ(Why(65536, &error), "the port index lies outside 0-65535");
}

}  // namespace
