/** \file vorlex.h
 * \brief vorlex — host driver for a multi-protocol 13.56 MHz RFID reader/writer.
 *
 * Every function below is one reader command unless it says otherwise: it builds a request frame,
 * sends it to the reader named by the port index (its last argument), waits for the answer, checks
 * its CRC-16 and copies the answer into the caller's buffers.
 *
 * Port index: 1-255 is the serial device COMn (the path in the environment variable VORLEX_COM<n>
 * when it is set, an empty value naming no device; else /dev/ttyS<n-1> on POSIX and \\\\.\\COMn on
 * Windows); 1024-65535 is a TCP connection whose remote port is that number. Every other value names
 * no connection.
 *
 * Results: an int that is either the reader's status byte passed through unchanged (0 = success) or
 * one of the library's own codes below. Both share one value space.
 *
 * Out-parameters: written only on the paths each function names, as a rule only when the result is
 * RESULT_OK; a failed receive or CRC test writes none. The caller owns every buffer; the library keeps
 * no pointer past a call and allocates nothing for the caller.
 *
 * A one-byte value passed by value is an int of which only the low 8 bits are used.
 *
 * Threads: every connection (port index) has its own state - its frames, its time limits, its
 * ISO14443-4 block number and card identifier, its DESFire session - and its own re-entrant lock.
 * Every reader command holds the lock of its connection from its first step to its return (a DESFire
 * or ISO14443-4 function across all its exchanges), and the open and close functions hold the lock of
 * the index they open or close. So commands on different connections run in parallel, one per
 * connection at a time, and a reader that stops answering holds up only its own connection.
 * A close (CloseSpecComPort, CloseComPort, CloseNetPort) waits only for the exchange under way on
 * its index: a command of several exchanges there sends nothing more once a close waits, and ends
 * with RESULT_COMM_ERROR (the connection went). A command keeps the connection it found at its
 * start to its last step: one begun while its index had no connection sends nothing and fails as
 * on a closed index (RESULT_COMM_ERROR on a TCP index, RESULT_NO_PORT on a serial one), even when
 * another thread opens the index before it returns. AutoOpenComPort holds each index only while it
 * probes it. The building blocks marked "takes no
 * lock" (OpenCom, OpenNet, SendDataToPort, GetDataFromPort, GetInventoryDataFromPort1) must be kept to
 * one thread at a time per connection by a caller that uses them directly; they cannot disturb a
 * command running on another connection. GetCRC, CheckCRC, Des, Desfire_DiversifyKey and the Ndef_
 * functions touch only the buffers they are given. "The last answer" that a building block reads is its own
 * connection's.
 */
/** \def VORLEX_API
 * Marks an export of the library (the symbol's visibility or DLL linkage). */
/** \def VORLEX_CALL
 * The calling convention of every export: __stdcall on 32-bit Windows, the platform's default
 * everywhere else. */
/** \def VORLEX_C
 * C linkage for the C functions when the header is read by a C++ compiler. */

#ifndef VORLEX_H
#define VORLEX_H

/* On Windows the exports are marked for the DLL that builds them and imported by its callers
 * (the exported variable nVorlex needs the import marking); a program that links the static
 * library defines VORLEX_STATIC. Elsewhere only the library's own build marks them visible. */
#if defined(_WIN32)
#if defined(VORLEX_BUILDING)
#define VORLEX_API __declspec(dllexport)
#elif defined(VORLEX_STATIC)
#define VORLEX_API
#else
#define VORLEX_API __declspec(dllimport)
#endif
#elif defined(VORLEX_BUILDING)
#define VORLEX_API __attribute__((visibility("default")))
#else
#define VORLEX_API
#endif

/* The calling convention of every export: __stdcall on 32-bit Windows (the convention of the
 * system DLLs and the default of VB, Delphi stdcall and .NET P/Invoke; the DLL exports the plain
 * names, without @N), the platform's default everywhere else, where this macro is empty. */
#if defined(_WIN32) && !defined(_WIN64)
#define VORLEX_CALL __stdcall
#else
#define VORLEX_CALL
#endif

#ifdef __cplusplus
#define VORLEX_C extern "C"
#else
#define VORLEX_C
#endif

/* ---------------------------------------------------------------------------------------------- */
/* Result codes.                                                                                  */
/* ---------------------------------------------------------------------------------------------- */

/** \defgroup results Result codes
 * Result codes. One list: the names, values and texts are generated from it.
 * \{
 */

/** The library's own result codes, one X(name, value, text) entry each: the enumerators, the
 * texts of GetResultText and the bindings' tables are generated from this list. A result is either
 * one of these or the reader's status byte passed through (0 = success); both share one value space.
 * \param X the macro applied to each entry. */
#define VORLEX_RESULT_CODES(X)                                                                             \
  X(RESULT_OK, 0x00, "success")                                                                            \
  X(RESULT_BAD_STATE, 0x03, "state byte not allowed for this read; nothing was sent")                      \
  X(RESULT_COMM_ERROR, 0x30, "write failed, no complete answer in time, or connection failed")             \
  X(RESULT_CRC_ERROR, 0x31, "the answer failed the CRC test")                                              \
  X(RESULT_BAD_RESPONSE, 0x32, "the answer has a shape that cannot be used; nothing was written")          \
  X(RESULT_PORT_IN_USE, 0x35, "the port index is already open")                                            \
  X(RESULT_BAD_PARAM, 0x36, "an argument the frame or a buffer cannot carry; nothing was sent")            \
  X(RESULT_NO_PORT, 0x37, "the port index names no connection, or the device cannot be opened")            \
  X(RESULT_INTEGRITY_ERROR, 0x33,                                                                          \
    "a card's answer failed its integrity check in a secure session; nothing was written and the session " \
    "ended")                                                                                               \
  X(RESULT_AUTH_ERROR, 0xAE,                                                                               \
    "authentication failed: the DESFire card refused the key (its own status 0xAE), or the card's final "  \
    "cryptogram did not match (the library's check)")                                                      \
  X(RESULT_MONITOR_RUNNING, 0x38, "the connection already has a card monitor; nothing was started")        \
  X(RESULT_NO_MONITOR, 0x39, "the connection has no card monitor that queues its events")                  \
  X(RESULT_NO_EVENT, 0x3A, "no card event came within the time given")

/** The library's result codes as constants (RESULT_OK, RESULT_COMM_ERROR, ...), generated from
 * VORLEX_RESULT_CODES; the table of codes and texts is on the page "Result codes". */
enum {
#define VORLEX_RESULT_ENUM(name, value, text) name = value,
  VORLEX_RESULT_CODES(VORLEX_RESULT_ENUM)
#undef VORLEX_RESULT_ENUM
  /** Not a result: closes the list, so that no enumerator list ends in a comma (C89). */
  VORLEX_RESULT_CODES_END = -1
};

/** The reader's own status bytes, which a result passes through unchanged, one X(name, value, text)
 * entry each: the enumerators, the texts of GetResultText and the bindings' tables are generated
 * from this list. A family's error status (STATUS_..._ERROR, STATUS_ICODE_UID_REFUSED) comes with
 * the card's error code, whose text GetStatusText gives.
 * \param X the macro applied to each entry. */
#define VORLEX_READER_STATUSES(X)                                                                            \
  X(STATUS_NOT_IN_MODE, 0x01, "command not available in the reader's current protocol mode")                 \
  X(STATUS_UNKNOWN_COMMAND, 0x02, "unknown command, or unknown reader-control state byte")                   \
  X(STATUS_READER_BAD_PARAMETER, 0x04,                                                                       \
    "wrong data length for the command, or a parameter the reader refuses")                                  \
  X(STATUS_RF_OFF, 0x05, "card command while the RF field is off")                                           \
  X(STATUS_NO_CARD, 0x0E, "no card in the field answered")                                                   \
  X(STATUS_ISO15693_TAG_ERROR, 0x0F, "the ISO15693 tag refused the command; its error code is in ErrorCode") \
  X(STATUS_ISO14443A_CARD_ERROR, 0x10,                                                                       \
    "the ISO14443A card or protocol reported an error; its code is in ErrorCode")                            \
  X(STATUS_SRI_CARD_ERROR, 0x11, "the SRI card reported an error; its code is in ErrorCode")                 \
  X(STATUS_ISO14443B_CARD_ERROR, 0x1B, "the ISO14443B card reported an error; its code is in ErrorCode")     \
  X(STATUS_ICODE_UID_REFUSED, 0x20, "the ICODE UID tag refused the command; its code is in answer byte 3")   \
  X(STATUS_MORE_FRAMES, 0x22, "more frames follow")                                                          \
  X(STATUS_RECORD_CONTINUES, 0x23, "more frames follow; the next goes on with the record this one cut")

/** The reader's statuses as constants (STATUS_NO_CARD, ...), generated from VORLEX_READER_STATUSES. */
enum {
#define VORLEX_STATUS_ENUM(name, value, text) name = value,
  VORLEX_READER_STATUSES(VORLEX_STATUS_ENUM)
#undef VORLEX_STATUS_ENUM
  /** Not a status: closes the list, so that no enumerator list ends in a comma (C89). */
  VORLEX_READER_STATUSES_END = -1
};

/** What a caller can do about a failed result, one X(name, value, text) entry each: the kinds a
 * binding raises one exception class for. VORLEX_RESULT_KINDS gives each result its kind; a
 * card's status that a DESFire function returns is a VORLEX_FAILURE_CARD unless
 * VORLEX_CARD_CODE_KINDS names it; a result no list names has no kind.
 * \param X the macro applied to each entry. */
#define VORLEX_FAILURE_KINDS(X)                                                             \
  X(VORLEX_FAILURE_COMMUNICATION, 1,                                                        \
    "no usable answer came: the link failed, timed out or garbled the frame")               \
  X(VORLEX_FAILURE_PORT, 2, "the port index names no open connection, or is taken already") \
  X(VORLEX_FAILURE_ARGUMENT, 3, "an argument the command cannot carry; nothing was sent")   \
  X(VORLEX_FAILURE_READER, 4,                                                               \
    "the reader refused the command: its mode, the command, a parameter or the field")      \
  X(VORLEX_FAILURE_NO_CARD, 5, "no card in the field answered")                             \
  X(VORLEX_FAILURE_CARD, 6, "a card refused the command; its code says why")                \
  X(VORLEX_FAILURE_AUTHENTICATION, 7,                                                       \
    "an authentication failed: a wrong key, or a proof that did not match")                 \
  X(VORLEX_FAILURE_INTEGRITY, 8, "a secure session's answer failed its integrity check; the session ended")

/** The kinds of failure as constants (VORLEX_FAILURE_CARD, ...), generated from VORLEX_FAILURE_KINDS. */
enum {
#define VORLEX_FAILURE_ENUM(name, value, text) name = value,
  VORLEX_FAILURE_KINDS(VORLEX_FAILURE_ENUM)
#undef VORLEX_FAILURE_ENUM
  /** Not a kind: closes the list, so that no enumerator list ends in a comma (C89). */
  VORLEX_FAILURE_KINDS_END = -1
};

/** The kind of each failed result, one X(result, kind) entry each: a library code or a reader
 * status, and its VORLEX_FAILURE_... kind.
 * \param X the macro applied to each entry. */
#define VORLEX_RESULT_KINDS(X)                          \
  X(RESULT_BAD_STATE, VORLEX_FAILURE_ARGUMENT)          \
  X(RESULT_COMM_ERROR, VORLEX_FAILURE_COMMUNICATION)    \
  X(RESULT_CRC_ERROR, VORLEX_FAILURE_COMMUNICATION)     \
  X(RESULT_BAD_RESPONSE, VORLEX_FAILURE_COMMUNICATION)  \
  X(RESULT_PORT_IN_USE, VORLEX_FAILURE_PORT)            \
  X(RESULT_BAD_PARAM, VORLEX_FAILURE_ARGUMENT)          \
  X(RESULT_NO_PORT, VORLEX_FAILURE_PORT)                \
  X(RESULT_INTEGRITY_ERROR, VORLEX_FAILURE_INTEGRITY)   \
  X(RESULT_AUTH_ERROR, VORLEX_FAILURE_AUTHENTICATION)   \
  X(RESULT_MONITOR_RUNNING, VORLEX_FAILURE_PORT)        \
  X(RESULT_NO_MONITOR, VORLEX_FAILURE_PORT)             \
  X(STATUS_NOT_IN_MODE, VORLEX_FAILURE_READER)          \
  X(STATUS_UNKNOWN_COMMAND, VORLEX_FAILURE_READER)      \
  X(STATUS_READER_BAD_PARAMETER, VORLEX_FAILURE_READER) \
  X(STATUS_RF_OFF, VORLEX_FAILURE_READER)               \
  X(STATUS_NO_CARD, VORLEX_FAILURE_NO_CARD)             \
  X(STATUS_ISO15693_TAG_ERROR, VORLEX_FAILURE_CARD)     \
  X(STATUS_ISO14443A_CARD_ERROR, VORLEX_FAILURE_CARD)   \
  X(STATUS_SRI_CARD_ERROR, VORLEX_FAILURE_CARD)         \
  X(STATUS_ISO14443B_CARD_ERROR, VORLEX_FAILURE_CARD)   \
  X(STATUS_ICODE_UID_REFUSED, VORLEX_FAILURE_CARD)

/** The card error codes whose kind is not their status's, one X(family, code, kind) entry each:
 * the family (VORLEX_FAMILY_...), the code in ErrorCode (for DESFire, the card's status) and its
 * VORLEX_FAILURE_... kind.
 * \param X the macro applied to each entry. */
#define VORLEX_CARD_CODE_KINDS(X)                                 \
  X(VORLEX_FAMILY_ISO14443A, 0x03, VORLEX_FAILURE_AUTHENTICATION) \
  X(VORLEX_FAMILY_DESFIRE, 0xAE, VORLEX_FAILURE_AUTHENTICATION)

/** \} */

/* ---------------------------------------------------------------------------------------------- */
/* Library version, texts and system errors.                                                      */
/* ---------------------------------------------------------------------------------------------- */

/** \defgroup version Library version, texts and system errors
 * Library version, texts and system errors. These take no lock and touch no connection.
 * \{
 */

/** The major version of this header: a change breaks the ABI (libvorlex.so.MAJOR). GetLibraryVersion
 * gives the version of the library loaded. */
#define VORLEX_VERSION_MAJOR 1
/** The minor version of this header: additions that keep the ABI. */
#define VORLEX_VERSION_MINOR 0
/** The patch version of this header: fixes. */
#define VORLEX_VERSION_PATCH 0

/** Card families whose card error codes GetStatusText names: the error code the library hands out
 * in ErrorCode with the family's error status (or, for DESFire, the card's status). */
enum {
  VORLEX_FAMILY_ISO15693 = 1,  /**< ErrorCode with reader status 0x0F: the tag's error code */
  VORLEX_FAMILY_ISO14443A = 2, /**< ErrorCode with reader status 0x10: ISO14443A and Mifare */
  VORLEX_FAMILY_ISO14443B = 3, /**< ErrorCode with reader status 0x1B */
  VORLEX_FAMILY_SRI = 4,       /**< ErrorCode with reader status 0x11: SRI512/SRI4K */
  VORLEX_FAMILY_DESFIRE = 5,   /**< the DESFire card's status, returned and in ErrorCode */
  VORLEX_FAMILY_ICODE_UID = 6, /**< answer byte 3 with reader status 0x20: ICODE UID */
  VORLEX_FAMILY_NDEF = 7       /**< ErrorCode with RESULT_BAD_RESPONSE from an Ndef_ function */
};

/** The version of the library loaded.
 * \return "MAJOR.MINOR.PATCH", "1.0.0" for this header: static text, never null. */
VORLEX_C VORLEX_API const char* VORLEX_CALL GetLibraryVersion(void);

/** What a result means: the library's own codes (the list above) and the reader's statuses, for
 * example "no card in the field answered" for 0x0E. A value the library does not know gets a text
 * naming it ("unknown status 0x47").
 * \param[in] result a result: one of the library's codes or a reader status.
 * \return the text: static, never freed by the caller, never null. */
VORLEX_C VORLEX_API const char* VORLEX_CALL GetResultText(int result);

/** What a card error code of a family (VORLEX_FAMILY_...) means, for example
 * GetStatusText(VORLEX_FAMILY_ISO14443A, 0x03) "authentication failed: the key does not match".
 * Unknown families and codes get a text naming the value.
 * \param[in] family VORLEX_FAMILY_ISO15693, _ISO14443A, _ISO14443B, _SRI, _DESFIRE, _ICODE_UID or _NDEF.
 * \param[in] status the card error code, as ErrorCode (or, for DESFire, the card's status) holds it.
 * \return the text: static, never freed by the caller, never null. */
VORLEX_C VORLEX_API const char* VORLEX_CALL GetStatusText(int family, int status);

/** Why the last open (OpenCom, OpenComPort, OpenComPortPath, OpenNet, OpenNetPort) or transfer on port
 * index port failed; a later success on the index clears the record. After RESULT_AUTH_ERROR from a
 * DESFire authentication it tells which side refused: the library's reason ("the card's proof did
 * not match the key ...") when the card took the host's token and its own proof failed the
 * library's check; "" when the card refused with its own status 0xAE (a wrong key).
 * \param[out] Text TextSize bytes: the reason, NUL-terminated and cut to fit: the library's own reason
 *           ("no reader answered the probe"), followed by the operating system's message when the
 *           system failed ("...: Device or resource busy"); "" when no failure is recorded. Not
 *           written when Text is null or TextSize is below 1.
 * \return the operating system's error number (errno, GetLastError or WSAGetLastError) of the
 * failure, or 0 when the failure was not the system's, none is recorded, or port is outside
 * 0-65535 (Text then says so).
 * \param[in] port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP.
 * \param[in] TextSize the size of Text in bytes, NUL included. */
VORLEX_C VORLEX_API int VORLEX_CALL GetLastSystemError(int port, char* Text, int TextSize);

/** \} */

/* ---------------------------------------------------------------------------------------------- */
/* Boilerplate and building blocks (C++ symbols).                                                 */
/* ---------------------------------------------------------------------------------------------- */

/** \defgroup building_blocks Boilerplate and building blocks (C++ symbols)
 * Boilerplate and building blocks (C++ symbols).
 * \{
 */

#ifdef __cplusplus
/** Exported for programs that check the library loads; does nothing else.
 * \return 42. */
VORLEX_API int VORLEX_CALL fnVorlex(void);
/** An exported int, 0 at load; the library never reads or writes it. */
extern VORLEX_API int nVorlex;

/** A class with no data; construction and assignment do nothing. */
class VORLEX_API CVorlex {
 public:
  /** Does nothing. */
  CVorlex();
  /** Does nothing.
   * \return *this. */
  CVorlex& operator=(const CVorlex&);
};

/** CRC-16 (reflected polynomial 0x8408, initial 0xFFFF, no final inversion) over buf[0..count-1],
 * written low byte first to buf[count] and buf[count+1]. count <= 0 writes FF FF to buf[0..1]; a
 * null buf does nothing. Takes no lock.
 * \param[in,out] buf count + 2 bytes: the data, then room for the two CRC bytes.
 * \param[in] count the number of data bytes. */
VORLEX_API void VORLEX_CALL GetCRC(unsigned char* buf, int count);

/** Runs GetCRC over buf[0..count-1] (so buf[count] and buf[count+1] are overwritten and must be
 * writable) and returns RESULT_OK when both bytes come out 0 - a whole frame with its CRC bytes -
 * else RESULT_CRC_ERROR. Takes no lock.
 * \param[in,out] buf count + 2 bytes: the frame with its CRC bytes, then two bytes the test overwrites.
 * \param[in] count the length of the frame, CRC bytes included.
 * \return RESULT_OK or RESULT_CRC_ERROR; RESULT_BAD_PARAM for a null buf (nothing read or written). */
VORLEX_API int VORLEX_CALL CheckCRC(unsigned char* buf, int count);

/** Opens and configures the serial device of port index 1-255 (raw, 19200 8N1, taken exclusively).
 * Does not mark the index open; CloseSpecComPort closes it. Takes no lock.
 * \return RESULT_OK; RESULT_NO_PORT (index outside 1-255, or the device cannot be opened or taken);
 * RESULT_PORT_IN_USE (the index already has a device; it is left as it is); RESULT_COMM_ERROR (line
 * settings could not be applied; the device is closed again).
 * \param[in] port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP. */
VORLEX_API int VORLEX_CALL OpenCom(int port);

/** Writes count bytes of buf as one frame to the connection of port. Whatever waits unread on the
 * connection before the frame goes out belongs to no answer of it and is thrown away (serial: the
 * input and output queues are purged; network: the bytes waiting are read and dropped, and written to
 * the trace log as a "D" line when tracing), so that a late answer is never taken for the next.
 * Network: while a keepalive holds the socket the send waits for it, at most 1.5 s. Takes no lock.
 * \return RESULT_OK; RESULT_NO_PORT (index in neither range, or no serial device open on it);
 * RESULT_COMM_ERROR (short or failed write; network: socket still busy with a keepalive after
 * 1.5 s, not writable in 1 s, or no connection); RESULT_BAD_PARAM (buf null with count above 0, or network:
 * count over 1024; nothing sent). \param[in] buf count bytes: the frame. \param[in] count the number of bytes
 * to send. \param[in] port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP. */
VORLEX_API int VORLEX_CALL SendDataToPort(unsigned char* buf, unsigned int count, int port);

/** Collects one answer frame into buf (which must hold 8000 bytes plus 2) and its length into *count.
 * Fails when nothing has arrived after 500 ms or no complete frame after 1500 ms (ScanTime x 100 ms
 * while an ISO15693 inventory runs); no read runs past the overall limit, so a silent serial reader
 * fails after 1.5 s; the nothing-yet limit is tested whenever a wait returns, so a silent network
 * reader fails after about 1 s. Takes no lock.
 * Serial: complete when exactly length byte + 1 bytes are in and the length byte is at least 4; a
 * stray byte behind the frame in the same burst keeps it incomplete.
 * Network: complete as soon as length byte + 1 bytes are in, whatever the length byte says; assembled
 * in the library's answer buffer (the library passes that buffer and its count); a peer that closed or
 * reset the connection fails at once.
 * \return RESULT_OK (buf and *count hold the frame); RESULT_NO_PORT; RESULT_BAD_PARAM (buf or count
 * null; nothing read); RESULT_COMM_ERROR (no complete frame in time, or more than 8000 bytes came;
 * serial: *count holds the bytes received so far, which are in buf; network: *count is 0, and what
 * came is in the library's answer buffer).
 * \param[out] buf 8002 bytes: the frame received.
 * \param[out] count the number of bytes in buf.
 * \param[in] port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP. */
VORLEX_API int VORLEX_CALL GetDataFromPort(unsigned char* buf, int* count, int port);

/** Collects a sequence of frames sent back to back, every one but the last with status 0x22 or 0x23
 * (more frames follow), into buf (which must hold 8000 bytes) and its total length into *count. The
 * sequence is complete when a frame with any other status ends exactly at the last byte received;
 * CRCs are not checked and frames are not taken apart. A frame of 1 or 2 bytes carries no status and
 * so marks no continuation. Takes no lock.
 * Serial: fails when nothing arrives within 1 s or the sequence is not complete within 10 s (no read
 * runs past the 10 s).
 * Network: assembled in the library's answer buffer (the library passes that buffer and its count);
 * fails when nothing arrives within 1.5 s or the sequence is not complete within 1 s (ScanTime x 100
 * ms while an ISO15693 inventory runs); a peer that closed or reset the connection fails at once.
 * \return RESULT_OK (buf and *count hold the sequence); RESULT_NO_PORT (index in neither range, or no
 * serial device open on it); RESULT_BAD_PARAM (a null pointer); RESULT_COMM_ERROR (not complete in
 * time, or more than 8000 bytes came; *count is 0 on the network side and the bytes received so far
 * on the serial side; nothing is written outside the 8000 bytes).
 * \param[out] buf 8000 bytes: the frames received, back to back.
 * \param[out] count the number of bytes in buf.
 * \param[in] port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP. */
VORLEX_API int VORLEX_CALL GetInventoryDataFromPort1(unsigned char* buf, int* count, int port);

/** Connects to IPAddr (dotted IPv4) on TCP port = port (1024-65535), waiting at most 1 s, and makes
 * sure the keepalive thread runs. Does not mark the index open: the keepalive skips it and
 * CloseNetPort does not close it until OpenNetPort has probed it. Takes no lock.
 * \return RESULT_OK; RESULT_NO_PORT (index outside 1024-65535); RESULT_BAD_PARAM (null address);
 * RESULT_PORT_IN_USE (the index already has a connection; it is left as it is); RESULT_COMM_ERROR
 * (refused, unreachable or not connected within 1 s, or the address does not parse; nothing is left
 * open).
 * \param[in] port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP.
 * \param[in] IPAddr the reader's dotted IPv4 address (or a host name that resolves to IPv4),
 *                   NUL-terminated. A host name is looked up before the 1 s begins, and the lookup
 *                   takes as long as the system's resolver takes. */
VORLEX_API int VORLEX_CALL OpenNet(int port, const char* IPAddr);
#endif

/** \} */

/* ---------------------------------------------------------------------------------------------- */
/* Reader information and connections.                                                            */
/* ---------------------------------------------------------------------------------------------- */

/** \defgroup connections Reader information and connections
 * Reader information and connections.
 * \{
 */

/** Reads the reader information (reader-control command 00, state 00).
 * \param[in,out] ComAdr the address to ask; on RESULT_OK the address the reader answered with.
 * \param[out] InfoWord1 2 bytes: answer bytes 3-4 in frame order (little-endian word).
 * \param[out] InfoByte 1 byte: answer byte 7.
 * \param[out] InfoWord2 2 bytes: answer bytes 8-9 in frame order.
 * \param[out] ScanTime 1 byte: the inventory scan time in 100 ms units; the library keeps it too.
 * Written only on RESULT_OK; on any other result nothing is written and the kept scan time stays.
 * \return RESULT_OK, RESULT_COMM_ERROR, RESULT_NO_PORT, RESULT_CRC_ERROR, the reader's status,
 * RESULT_BAD_PARAM (a null pointer; nothing sent) or RESULT_BAD_RESPONSE (a status-0 answer too
 * short to hold the fields up to byte 10).
 * \param[in] port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP. */
VORLEX_C VORLEX_API int VORLEX_CALL GetReaderInformation(unsigned char* ComAdr, unsigned char* InfoWord1,
                                                         unsigned char* InfoByte, unsigned char* InfoWord2,
                                                         unsigned char* ScanTime, int port);

/** Opens the serial port index (1-255), probes it with GetReaderInformation to address 0xFF (twice at
 * most) and marks it open. Tracing is switched on for the connection when "writelog.txt" can be read
 * in the current directory at that moment.
 * \param[out] ComAdr on RESULT_OK the address the reader answered with.
 * \param[out] PortHandle on RESULT_OK the port index; -1 when the device could not be opened or the reader
 *             did not answer; not written on RESULT_PORT_IN_USE.
 * \return RESULT_OK; RESULT_PORT_IN_USE (already open; nothing changes); RESULT_BAD_PARAM (a null
 * pointer; nothing changes); RESULT_COMM_ERROR (the device could not be opened in five attempts -
 * also for an index outside 1-255 -, or the reader did not answer; the device is closed again).
 * \param[in] port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP. */
VORLEX_C VORLEX_API int VORLEX_CALL OpenComPort(int port, unsigned char* ComAdr, int* PortHandle);

/** OpenComPort for the serial device at Device instead of the one the index names: the index's
 * VORLEX_COM<n> and its default device are not looked at. The connection then is port index `port`
 * like any other (every command takes it, CloseSpecComPort closes it).
 * \param[in] port the port index to open it under (1-255).
 * \param[in] Device the device's path, NUL-terminated UTF-8: "/dev/ttyUSB0",
 *            "/dev/serial/by-id/usb-...", "\\\\.\\COM7". Only opened as a serial device.
 * \param[out] ComAdr,PortHandle as OpenComPort.
 * \return as OpenComPort, and RESULT_BAD_PARAM for a null or empty Device (nothing changes). */
VORLEX_C VORLEX_API int VORLEX_CALL OpenComPortPath(int port, const char* Device, unsigned char* ComAdr,
                                                    int* PortHandle);

/** Tries OpenComPort on COM1 to COM12 in turn and stops at the first reader that answers.
 * \param[out] ComPort,PortHandle the COM number found; both -1 when none answered.
 * \param[out] ComAdr the address the reader answered with.
 * \return RESULT_OK, RESULT_BAD_PARAM (a null pointer; nothing written), or the result of the COM12
 * attempt when no port answered. */
VORLEX_C VORLEX_API int VORLEX_CALL AutoOpenComPort(int* ComPort, unsigned char* ComAdr, int* PortHandle);

/** Closes the serial device of one port index and forgets its connection (frames, sessions). An
 * index with no device gives RESULT_OK. Waits for a command running on this index, on no other, and
 * only for its exchange under way (within that exchange's receive limit, 1.5 s; an inventory's
 * ScanTime x 100 ms): the command ends before its next exchange with RESULT_COMM_ERROR.
 * \return RESULT_OK; RESULT_NO_PORT (index outside 1-255; nothing changes); RESULT_COMM_ERROR
 * (the system reported the close as failed; the device is given up all the same and the index is
 * closed).
 * \param[in] port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP. */
VORLEX_C VORLEX_API int VORLEX_CALL CloseSpecComPort(int port);

/** Closes every open serial device, as CloseSpecComPort does for each.
 * \return RESULT_OK. */
VORLEX_C VORLEX_API int VORLEX_CALL CloseComPort(void);

/** Connects to a networked reader at IPAddr (dotted IPv4) on TCP port = port (1024-65535), up to five
 * connect attempts of 1 s each, probes it with GetReaderInformation to address 0xFF (twice at most)
 * and marks the index open. Tracing is switched on for the connection when "writelog.txt" can be read
 * in the current directory at that moment. While the connection is open, one library thread sends the
 * keepalive 00 00 on it once 17 s (17 one-second visits) have passed without a send.
 * \param[out] ComAdr on RESULT_OK the address the reader answered with.
 * \param[out] PortHandle on RESULT_OK the port index; -1 when no connection could be made or the reader did
 *             not answer; not written on RESULT_NO_PORT, RESULT_PORT_IN_USE or RESULT_BAD_PARAM.
 * \return RESULT_OK; RESULT_NO_PORT (index outside 1024-65535); RESULT_PORT_IN_USE (already open;
 * nothing changes); RESULT_BAD_PARAM (a null pointer); RESULT_COMM_ERROR (no connection in five
 * attempts, or the reader did not answer; the connection is closed again).
 * \param[in] port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP.
 * \param[in] IPAddr the reader's dotted IPv4 address (or a host name that resolves to IPv4),
 *                   NUL-terminated. A host name is looked up by each attempt before its 1 s, and each
 *                   lookup takes as long as the system's resolver takes: pass the address where a
 *                   stalled resolver must not hold the open back. */
VORLEX_C VORLEX_API int VORLEX_CALL OpenNetPort(int port, const char* IPAddr, unsigned char* ComAdr,
                                                int* PortHandle);

/** Closes the TCP connection of one port index: the sending side is shut down, what the reader still
 * sends is read and discarded until it closes (1 s at most), and the socket is closed. An index that
 * is not open gives RESULT_OK and nothing changes. A command running on the index from another
 * thread is waited for only as long as its exchange under way takes (within its receive limit,
 * 1.5 s; an inventory's ScanTime x 100 ms): it ends before its next exchange with RESULT_COMM_ERROR.
 * \return RESULT_OK; RESULT_NO_PORT (index outside 1024-65535; nothing changes).
 * \param[in] port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP. */
VORLEX_C VORLEX_API int VORLEX_CALL CloseNetPort(int port);

/** Names a trace file for a port index: from now on every frame sent on the index and every chunk
 * received on it is appended to Path as a trace line, in the form of the per-minute trace files and
 * with key bytes written as "**" there too, until the name is cleared; whether the index is open or
 * not, and across its opens and closes (named before an open, the open's probe is traced too). The
 * per-minute files that "writelog.txt" switches on are kept as they are, beside it. Lines of one
 * index go to one file; two indexes may name the same file. The file is opened and closed for each
 * line, so another process may read it meanwhile.
 * \param[in] port the port index: 1-255 serial COMn, 1024-65535 TCP.
 * \param[in] Path the file, NUL-terminated (created when missing, appended to); null or "" clears the
 *            name, and the index's frames go to no named file.
 * \return RESULT_OK; RESULT_NO_PORT (index outside both ranges; nothing changes); RESULT_BAD_PARAM
 * (Path cannot be opened for appending; the index keeps what it had). */
VORLEX_C VORLEX_API int VORLEX_CALL SetTraceFile(int port, const char* Path);

/** \} */

/* ---------------------------------------------------------------------------------------------- */
/* Reader settings, RF and protocol modes.                                                        */
/* ---------------------------------------------------------------------------------------------- */

/** \defgroup settings Reader settings, RF and protocol modes
 * Reader settings and RF. Each returns the reader's status, RESULT_COMM_ERROR, RESULT_NO_PORT,
 * RESULT_CRC_ERROR or RESULT_BAD_PARAM (a null pointer; nothing sent). ComAdr is read, never
 * written.
 * \{
 */

/** Switches the RF field on (reader control 00/02).
 * \param[in] ComAdr 1 byte: the reader's bus address (0xFF reaches any reader); read, never written.
 * \param[in] port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP.
 * \return the reader's status (0 = success), RESULT_COMM_ERROR, RESULT_NO_PORT, RESULT_CRC_ERROR, or
 *         RESULT_BAD_PARAM (a null pointer; nothing sent). */
VORLEX_C VORLEX_API int VORLEX_CALL OpenRf(unsigned char* ComAdr, int port);
/** Switches the RF field off (00/01).
 * \param[in] ComAdr 1 byte: the reader's bus address (0xFF reaches any reader); read, never written.
 * \param[in] port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP.
 * \return the reader's status (0 = success), RESULT_COMM_ERROR, RESULT_NO_PORT, RESULT_CRC_ERROR, or
 *         RESULT_BAD_PARAM (a null pointer; nothing sent). */
VORLEX_C VORLEX_API int VORLEX_CALL CloseRf(unsigned char* ComAdr, int port);
/** Gives the reader the bus address *NewComAdr (00/03). The caller's *ComAdr is left as it was:
 * address the reader with the new value from the next call on.
 * \param[in] ComAdr 1 byte: the reader's bus address (0xFF reaches any reader); read, never written.
 * \param[in] NewComAdr 1 byte: the new bus address (0-254; 0xFF is the broadcast address and is refused by
 *                      the reader).
 * \param[in] port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP.
 * \return the reader's status (0 = success), RESULT_COMM_ERROR, RESULT_NO_PORT, RESULT_CRC_ERROR, or
 *         RESULT_BAD_PARAM (a null pointer; nothing sent). */
VORLEX_C VORLEX_API int VORLEX_CALL WriteComAdr(unsigned char* ComAdr, unsigned char* NewComAdr, int port);
/** Sets the inventory scan time to *ScanTime x 100 ms (00/04). Once the answer has passed its CRC test
 * the library keeps the new value, whatever the status; on a failed receive or CRC it keeps the old.
 * \param[in] ComAdr 1 byte: the reader's bus address (0xFF reaches any reader); read, never written.
 * \param[in] ScanTime 1 byte: the scan time in units of 100 ms.
 * \param[in] port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP.
 * \return the reader's status (0 = success), RESULT_COMM_ERROR, RESULT_NO_PORT, RESULT_CRC_ERROR, or
 *         RESULT_BAD_PARAM (a null pointer; nothing sent). */
VORLEX_C VORLEX_API int VORLEX_CALL WriteInventoryScanTime(unsigned char* ComAdr, unsigned char* ScanTime,
                                                           int port);
/** Sets the LED pattern (00/07); the three bytes go to the reader unchanged, in this order.
 * \param[in] ComAdr 1 byte: the reader's bus address (0xFF reaches any reader); read, never written.
 * \param[in] Param1 byte 1 of the LED pattern (the reader's meaning), sent unchanged.
 * \param[in] Param2 byte 2 of the LED pattern, sent unchanged.
 * \param[in] Param3 byte 3 of the LED pattern, sent unchanged.
 * \param[in] port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP.
 * \return the reader's status (0 = success), RESULT_COMM_ERROR, RESULT_NO_PORT, RESULT_CRC_ERROR, or
 *         RESULT_BAD_PARAM (a null pointer; nothing sent). */
VORLEX_C VORLEX_API int VORLEX_CALL SetLED(unsigned char* ComAdr, int Param1, int Param2, int Param3,
                                           int port);
/** Sets the beeper pattern (00/08); the three bytes go to the reader unchanged, in this order.
 * \param[in] ComAdr 1 byte: the reader's bus address (0xFF reaches any reader); read, never written.
 * \param[in] Param1 byte 1 of the beeper pattern (the reader's meaning), sent unchanged.
 * \param[in] Param2 byte 2 of the beeper pattern, sent unchanged.
 * \param[in] Param3 byte 3 of the beeper pattern, sent unchanged.
 * \param[in] port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP.
 * \return the reader's status (0 = success), RESULT_COMM_ERROR, RESULT_NO_PORT, RESULT_CRC_ERROR, or
 *         RESULT_BAD_PARAM (a null pointer; nothing sent). */
VORLEX_C VORLEX_API int VORLEX_CALL SetBeep(unsigned char* ComAdr, int Param1, int Param2, int Param3,
                                            int port);

/* Protocol modes: the reader runs one card protocol at a time. The library keeps no record of it.
 * Every switch, even to the mode already set, restarts the field: the cards lose their session state
 * (selection, authentication, quiet), never their memory. */
/** Switches the reader to its ISO14443A mode (reader control 00/05): ISO14443A, Mifare, ISO14443-4
 * and DESFire cards.
 * \param[in] ComAdr 1 byte: the reader's bus address (0xFF reaches any reader); read, never written.
 * \param[in] port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP.
 * \return the reader's status (0 = success), RESULT_COMM_ERROR, RESULT_NO_PORT, RESULT_CRC_ERROR, or
 *         RESULT_BAD_PARAM (a null pointer; nothing sent). */
VORLEX_C VORLEX_API int VORLEX_CALL ChangeTo14443A(unsigned char* ComAdr, int port);
/** Switches the reader to its ISO15693 mode (reader control 00/06).
 * \param[in] ComAdr 1 byte: the reader's bus address (0xFF reaches any reader); read, never written.
 * \param[in] port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP.
 * \return the reader's status (0 = success), RESULT_COMM_ERROR, RESULT_NO_PORT, RESULT_CRC_ERROR, or
 *         RESULT_BAD_PARAM (a null pointer; nothing sent). */
VORLEX_C VORLEX_API int VORLEX_CALL ChangeTo15693(unsigned char* ComAdr, int port);
/** Switches the reader to its ISO14443B mode (reader control 00/09): ISO14443B and SRI512/SRI4K cards.
 * \param[in] ComAdr 1 byte: the reader's bus address (0xFF reaches any reader); read, never written.
 * \param[in] port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP.
 * \return the reader's status (0 = success), RESULT_COMM_ERROR, RESULT_NO_PORT, RESULT_CRC_ERROR, or
 *         RESULT_BAD_PARAM (a null pointer; nothing sent). */
VORLEX_C VORLEX_API int VORLEX_CALL ChangeTo14443B(unsigned char* ComAdr, int port);
/** Switches the reader to its ICODE UID mode (reader control 00/0A).
 * \param[in] ComAdr 1 byte: the reader's bus address (0xFF reaches any reader); read, never written.
 * \param[in] port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP.
 * \return the reader's status (0 = success), RESULT_COMM_ERROR, RESULT_NO_PORT, RESULT_CRC_ERROR, or
 *         RESULT_BAD_PARAM (a null pointer; nothing sent). */
VORLEX_C VORLEX_API int VORLEX_CALL ChangeToICODEUID(unsigned char* ComAdr, int port);
/** Switches the reader to standby (reader control 00/0C): no card protocol runs.
 * \param[in] ComAdr 1 byte: the reader's bus address (0xFF reaches any reader); read, never written.
 * \param[in] port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP.
 * \return the reader's status (0 = success), RESULT_COMM_ERROR, RESULT_NO_PORT, RESULT_CRC_ERROR, or
 *         RESULT_BAD_PARAM (a null pointer; nothing sent). */
VORLEX_C VORLEX_API int VORLEX_CALL ChangeToStandby(unsigned char* ComAdr, int port);
/** Switches the reader to its ISO18000-3 mode 3 (reader control 00/0D).
 * \param[in] ComAdr 1 byte: the reader's bus address (0xFF reaches any reader); read, never written.
 * \param[in] port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP.
 * \return the reader's status (0 = success), RESULT_COMM_ERROR, RESULT_NO_PORT, RESULT_CRC_ERROR, or
 *         RESULT_BAD_PARAM (a null pointer; nothing sent). */
VORLEX_C VORLEX_API int VORLEX_CALL ChangeTo180003M3(unsigned char* ComAdr, int port);

/** \} */

/* ---------------------------------------------------------------------------------------------- */
/* ISO15693 tags.                                                                                 */
/* ---------------------------------------------------------------------------------------------- */

/** \defgroup iso15693 ISO15693 tags
 * ISO15693 tags (the reader in its ISO15693 mode: ChangeTo15693).
 *
 * Every function below returns the reader's status byte unchanged (0 = success) or
 * RESULT_COMM_ERROR (no complete answer in time), RESULT_NO_PORT, RESULT_CRC_ERROR, RESULT_BAD_PARAM
 * (ComAdr or a buffer the call needs is null; nothing sent), plus the codes each one names. A failed
 * receive or CRC test writes nothing.
 *
 * State (request byte 3) goes to the reader unchanged; its meaning for the tag is the reader's. The
 * library reads it for two things only: whether the 8 UID bytes are sent, and how many bytes a block
 * has. UID: 8 bytes, sent in the order Inventory hands them out; not read (may be null) when the
 * State sends none. ErrorCode: out, 1 byte, may be null; written only when the tag refused (status
 * 0x0F): the tag's error code, answer byte 3. With status 0x0F nothing else is written.
 * \{
 */

/** Runs an inventory of the tags in the field (command 01). Waits up to the reader's inventory scan
 * time (ScanTime x 100 ms, as read by GetReaderInformation or set by WriteInventoryScanTime) for
 * the answer instead of the usual 1500 ms.
 * \param[in] State request byte 3, passed on unchanged; the reader gives it its meaning. The
 *            readers of this family (and the emulator) take 0-7, bit by bit, and refuse a larger
 *            value with status 0x04:
 *            - bit 0, with the AFI byte (State 1, 3, 7): only tags whose AFI matches answer (AFI 00
 *              every tag, X0 every tag of family X, 0Y of sub-family Y, XY that AFI); State 5 sends
 *              no AFI byte and filters nothing;
 *            - bit 1: quiet tags are made ready before the round, so they answer too;
 *            - bit 2: every tag reported is made quiet after the round (a later inventory with bit
 *              1 clear finds only the tags that came since).
 *            State 0 is a plain inventory of the ready and selected tags. The AFI byte is sent
 *            exactly when State is 1, 3 or 7.
 * \param[in] AFI request byte 4 for State 1, 3 or 7; otherwise not read (may be null).
 * \param[out] DSFIDAndUID 243 bytes: one 9-byte record per tag (DSFID, then the 8 UID bytes as the
 *              reader sent them), each distinct record once (equal = all 9 bytes equal), the one
 *              the reader reported last first. Written whatever the status; an answer without
 *              records writes nothing here. An answer holds at most 27 records.
 * \param[out] CardNum the number of records written, 0-27; written whatever the status.
 * \return the reader's status, or RESULT_COMM_ERROR, RESULT_NO_PORT, RESULT_CRC_ERROR (nothing
 * written), RESULT_BAD_PARAM (State, DSFIDAndUID or CardNum null, or AFI null when it is sent).
 * \param[in] ComAdr 1 byte: the reader's bus address (0xFF reaches any reader); read, never written.
 * \param[in] port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP. */
VORLEX_C VORLEX_API int VORLEX_CALL Inventory(unsigned char* ComAdr, unsigned char* State, unsigned char* AFI,
                                              unsigned char* DSFIDAndUID, unsigned char* CardNum, int port);

/* The addressed commands. "UID rule" says for which State the UID is sent; without it the command
 * goes to the tag the reader reaches without a UID (see the reader's manual; in the emulator the
 * selected tag). */

/** Sends the tag to the quiet state (02). UID always sent; request byte 3 is 0x00.
 * \param[in] ComAdr 1 byte: the reader's bus address (0xFF reaches any reader); read, never written.
 * \param[in] UID 8 bytes: the tag's UID as Inventory handed it out.
 * \param[out] ErrorCode 1 byte, may be null: the tag's error code (answer byte 3), written only with status
 *                       0x0F (the tag refused); GetStatusText(VORLEX_FAMILY_ISO15693, code) names it.
 * \param[in] port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP.
 * \return the reader's status (0 = success; 0x0F: the tag refused, its code in ErrorCode),
 *         RESULT_COMM_ERROR, RESULT_NO_PORT, RESULT_CRC_ERROR or RESULT_BAD_PARAM (ComAdr or a needed
 *         buffer null; nothing sent), and the codes named above. On every result but 0 nothing is written
 *         except ErrorCode with 0x0F. */
VORLEX_C VORLEX_API int VORLEX_CALL StayQuiet(unsigned char* ComAdr, unsigned char* UID,
                                              unsigned char* ErrorCode, int port);
/** Selects the tag (25). UID always sent; request byte 3 is 0x00.
 * \param[in] ComAdr 1 byte: the reader's bus address (0xFF reaches any reader); read, never written.
 * \param[in] UID 8 bytes: the tag's UID as Inventory handed it out.
 * \param[out] ErrorCode 1 byte, may be null: the tag's error code (answer byte 3), written only with status
 *                       0x0F (the tag refused); GetStatusText(VORLEX_FAMILY_ISO15693, code) names it.
 * \param[in] port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP.
 * \return the reader's status (0 = success; 0x0F: the tag refused, its code in ErrorCode),
 *         RESULT_COMM_ERROR, RESULT_NO_PORT, RESULT_CRC_ERROR or RESULT_BAD_PARAM (ComAdr or a needed
 *         buffer null; nothing sent), and the codes named above. On every result but 0 nothing is written
 *         except ErrorCode with 0x0F. */
VORLEX_C VORLEX_API int VORLEX_CALL Select(unsigned char* ComAdr, unsigned char* UID,
                                           unsigned char* ErrorCode, int port);
/** \return the tag to the ready state (26). UID rule: State 0.
 * \param[in] ComAdr 1 byte: the reader's bus address (0xFF reaches any reader); read, never written.
 * \param[in] State 1 byte: request byte 3, sent unchanged; decides whether the UID is sent (the function's
 *                  UID rule).
 * \param[in] UID 8 bytes: the tag's UID as Inventory handed it out (least significant byte first); not
 *                read, and may be null, when State sends no UID.
 * \param[out] ErrorCode 1 byte, may be null: the tag's error code (answer byte 3), written only with status
 *                       0x0F (the tag refused); GetStatusText(VORLEX_FAMILY_ISO15693, code) names it.
 * \param[in] port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP. */
VORLEX_C VORLEX_API int VORLEX_CALL ResetToReady(unsigned char* ComAdr, unsigned char* State,
                                                 unsigned char* UID, unsigned char* ErrorCode, int port);

/** Reads one block (20). UID rule: State 0 or 4 (1 or 5: none). Blocks of 4 bytes for State 0 and 1,
 * of 8 for State 4 and 5.
 * \param[in] BlockNum byte: the block.
 * \param[out] BlockSecStatus 1 byte: the block's security status (on status 0).
 * \param[out] Data 4 or 8 bytes: the block (on status 0).
 * Also returns RESULT_BAD_STATE (State other than 0, 1, 4, 5; nothing sent, nothing written) and
 * RESULT_BAD_RESPONSE (a status-0 answer too short for the block; nothing written).
 * \param[in] ComAdr 1 byte: the reader's bus address (0xFF reaches any reader); read, never written.
 * \param[in] State 1 byte: request byte 3, sent unchanged; decides whether the UID is sent (the function's
 *                  UID rule).
 * \param[in] UID 8 bytes: the tag's UID as Inventory handed it out (least significant byte first); not
 *                read, and may be null, when State sends no UID.
 * \param[out] ErrorCode 1 byte, may be null: the tag's error code (answer byte 3), written only with status
 *                       0x0F (the tag refused); GetStatusText(VORLEX_FAMILY_ISO15693, code) names it.
 * \param[in] port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP.
 * \return the reader's status (0 = success; 0x0F: the tag refused, its code in ErrorCode),
 *         RESULT_COMM_ERROR, RESULT_NO_PORT, RESULT_CRC_ERROR or RESULT_BAD_PARAM (ComAdr or a needed
 *         buffer null; nothing sent), and the codes named above. On every result but 0 nothing is written
 *         except ErrorCode with 0x0F. */
VORLEX_C VORLEX_API int VORLEX_CALL ReadSingleBlock(unsigned char* ComAdr, unsigned char* State,
                                                    unsigned char* UID, int BlockNum,
                                                    unsigned char* BlockSecStatus, unsigned char* Data,
                                                    unsigned char* ErrorCode, int port);

/** Writes one block (21). UID rule: State with bit 0 clear. Data, in: 4 bytes for State 0, 1, 8 and
 * 9, 8 bytes for any other State, sent after BlockNum. Every State is sent.
 * \param[in] ComAdr 1 byte: the reader's bus address (0xFF reaches any reader); read, never written.
 * \param[in] State 1 byte: request byte 3, sent unchanged; decides whether the UID is sent (the function's
 *                  UID rule).
 * \param[in] UID 8 bytes: the tag's UID as Inventory handed it out (least significant byte first); not
 *                read, and may be null, when State sends no UID.
 * \param[in] BlockNum byte: the block.
 * \param[in] Data 4 or 8 bytes, as State says (see above).
 * \param[out] ErrorCode 1 byte, may be null: the tag's error code (answer byte 3), written only with status
 *                       0x0F (the tag refused); GetStatusText(VORLEX_FAMILY_ISO15693, code) names it.
 * \param[in] port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP.
 * \return the reader's status (0 = success; 0x0F: the tag refused, its code in ErrorCode),
 *         RESULT_COMM_ERROR, RESULT_NO_PORT, RESULT_CRC_ERROR or RESULT_BAD_PARAM (ComAdr or a needed
 *         buffer null; nothing sent), and the codes named above. On every result but 0 nothing is written
 *         except ErrorCode with 0x0F. */
VORLEX_C VORLEX_API int VORLEX_CALL WriteSingleBlock(unsigned char* ComAdr, unsigned char* State,
                                                     unsigned char* UID, int BlockNum, unsigned char* Data,
                                                     unsigned char* ErrorCode, int port);

/** Reads BlockCount blocks from BlockNum on (23). UID rule and block size as ReadSingleBlock.
 * \param[in] BlockCount byte: the number of blocks; 0 writes nothing (the buffers may then be null).
 * \param[out] BlockSecStatus BlockCount bytes: block i's security status at [i] (on status 0).
 * \param[out] Data BlockCount x 4 or 8 bytes: block i at i x 4 (or i x 8) (on status 0).
 * One answer frame carries at most 251 bytes, so at most 50 blocks of 4 or 27 of 8 bytes come in
 * one call. Also returns RESULT_BAD_STATE and RESULT_BAD_RESPONSE (a status-0 answer shorter than
 * BlockCount records; nothing written).
 * \param[in] ComAdr 1 byte: the reader's bus address (0xFF reaches any reader); read, never written.
 * \param[in] State 1 byte: request byte 3, sent unchanged; decides whether the UID is sent (the function's
 *                  UID rule).
 * \param[in] UID 8 bytes: the tag's UID as Inventory handed it out (least significant byte first); not
 *                read, and may be null, when State sends no UID.
 * \param[in] BlockNum byte: the first block.
 * \param[out] ErrorCode 1 byte, may be null: the tag's error code (answer byte 3), written only with status
 *                       0x0F (the tag refused); GetStatusText(VORLEX_FAMILY_ISO15693, code) names it.
 * \param[in] port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP.
 * \return the reader's status (0 = success; 0x0F: the tag refused, its code in ErrorCode),
 *         RESULT_COMM_ERROR, RESULT_NO_PORT, RESULT_CRC_ERROR or RESULT_BAD_PARAM (ComAdr or a needed
 *         buffer null; nothing sent), and the codes named above. On every result but 0 nothing is written
 *         except ErrorCode with 0x0F. */
VORLEX_C VORLEX_API int VORLEX_CALL ReadMultipleBlock(unsigned char* ComAdr, unsigned char* State,
                                                      unsigned char* UID, int BlockNum, int BlockCount,
                                                      unsigned char* BlockSecStatus, unsigned char* Data,
                                                      unsigned char* ErrorCode, int port);

/** Locks a block for good (22). UID rule: State 0 or 8. BlockNum in, byte.
 * \param[in] ComAdr 1 byte: the reader's bus address (0xFF reaches any reader); read, never written.
 * \param[in] State 1 byte: request byte 3, sent unchanged; decides whether the UID is sent (the function's
 *                  UID rule).
 * \param[in] UID 8 bytes: the tag's UID as Inventory handed it out (least significant byte first); not
 *                read, and may be null, when State sends no UID.
 * \param[in] BlockNum byte: the block.
 * \param[out] ErrorCode 1 byte, may be null: the tag's error code (answer byte 3), written only with status
 *                       0x0F (the tag refused); GetStatusText(VORLEX_FAMILY_ISO15693, code) names it.
 * \param[in] port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP.
 * \return the reader's status (0 = success; 0x0F: the tag refused, its code in ErrorCode),
 *         RESULT_COMM_ERROR, RESULT_NO_PORT, RESULT_CRC_ERROR or RESULT_BAD_PARAM (ComAdr or a needed
 *         buffer null; nothing sent), and the codes named above. On every result but 0 nothing is written
 *         except ErrorCode with 0x0F. */
VORLEX_C VORLEX_API int VORLEX_CALL LockBlock(unsigned char* ComAdr, unsigned char* State, unsigned char* UID,
                                              int BlockNum, unsigned char* ErrorCode, int port);
/** Writes the tag's AFI (27). UID rule: State 0 or 8. AFI in, byte.
 * \param[in] ComAdr 1 byte: the reader's bus address (0xFF reaches any reader); read, never written.
 * \param[in] State 1 byte: request byte 3, sent unchanged; decides whether the UID is sent (the function's
 *                  UID rule).
 * \param[in] UID 8 bytes: the tag's UID as Inventory handed it out (least significant byte first); not
 *                read, and may be null, when State sends no UID.
 * \param[in] AFI byte: the new AFI.
 * \param[out] ErrorCode 1 byte, may be null: the tag's error code (answer byte 3), written only with status
 *                       0x0F (the tag refused); GetStatusText(VORLEX_FAMILY_ISO15693, code) names it.
 * \param[in] port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP.
 * \return the reader's status (0 = success; 0x0F: the tag refused, its code in ErrorCode),
 *         RESULT_COMM_ERROR, RESULT_NO_PORT, RESULT_CRC_ERROR or RESULT_BAD_PARAM (ComAdr or a needed
 *         buffer null; nothing sent), and the codes named above. On every result but 0 nothing is written
 *         except ErrorCode with 0x0F. */
VORLEX_C VORLEX_API int VORLEX_CALL WriteAFI(unsigned char* ComAdr, unsigned char* State, unsigned char* UID,
                                             int AFI, unsigned char* ErrorCode, int port);
/** Locks the tag's AFI for good (28). UID rule: State 0 or 8.
 * \param[in] ComAdr 1 byte: the reader's bus address (0xFF reaches any reader); read, never written.
 * \param[in] State 1 byte: request byte 3, sent unchanged; decides whether the UID is sent (the function's
 *                  UID rule).
 * \param[in] UID 8 bytes: the tag's UID as Inventory handed it out (least significant byte first); not
 *                read, and may be null, when State sends no UID.
 * \param[out] ErrorCode 1 byte, may be null: the tag's error code (answer byte 3), written only with status
 *                       0x0F (the tag refused); GetStatusText(VORLEX_FAMILY_ISO15693, code) names it.
 * \param[in] port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP.
 * \return the reader's status (0 = success; 0x0F: the tag refused, its code in ErrorCode),
 *         RESULT_COMM_ERROR, RESULT_NO_PORT, RESULT_CRC_ERROR or RESULT_BAD_PARAM (ComAdr or a needed
 *         buffer null; nothing sent), and the codes named above. On every result but 0 nothing is written
 *         except ErrorCode with 0x0F. */
VORLEX_C VORLEX_API int VORLEX_CALL LockAFI(unsigned char* ComAdr, unsigned char* State, unsigned char* UID,
                                            unsigned char* ErrorCode, int port);
/** Writes the tag's DSFID (29). UID rule: State 0 or 8. DSFID in, byte.
 * \param[in] ComAdr 1 byte: the reader's bus address (0xFF reaches any reader); read, never written.
 * \param[in] State 1 byte: request byte 3, sent unchanged; decides whether the UID is sent (the function's
 *                  UID rule).
 * \param[in] UID 8 bytes: the tag's UID as Inventory handed it out (least significant byte first); not
 *                read, and may be null, when State sends no UID.
 * \param[in] DSFID byte: the new DSFID.
 * \param[out] ErrorCode 1 byte, may be null: the tag's error code (answer byte 3), written only with status
 *                       0x0F (the tag refused); GetStatusText(VORLEX_FAMILY_ISO15693, code) names it.
 * \param[in] port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP.
 * \return the reader's status (0 = success; 0x0F: the tag refused, its code in ErrorCode),
 *         RESULT_COMM_ERROR, RESULT_NO_PORT, RESULT_CRC_ERROR or RESULT_BAD_PARAM (ComAdr or a needed
 *         buffer null; nothing sent), and the codes named above. On every result but 0 nothing is written
 *         except ErrorCode with 0x0F. */
VORLEX_C VORLEX_API int VORLEX_CALL WriteDSFID(unsigned char* ComAdr, unsigned char* State,
                                               unsigned char* UID, int DSFID, unsigned char* ErrorCode,
                                               int port);
/** Locks the tag's DSFID for good (2A). UID rule: State 0 or 8.
 * \param[in] ComAdr 1 byte: the reader's bus address (0xFF reaches any reader); read, never written.
 * \param[in] State 1 byte: request byte 3, sent unchanged; decides whether the UID is sent (the function's
 *                  UID rule).
 * \param[in] UID 8 bytes: the tag's UID as Inventory handed it out (least significant byte first); not
 *                read, and may be null, when State sends no UID.
 * \param[out] ErrorCode 1 byte, may be null: the tag's error code (answer byte 3), written only with status
 *                       0x0F (the tag refused); GetStatusText(VORLEX_FAMILY_ISO15693, code) names it.
 * \param[in] port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP.
 * \return the reader's status (0 = success; 0x0F: the tag refused, its code in ErrorCode),
 *         RESULT_COMM_ERROR, RESULT_NO_PORT, RESULT_CRC_ERROR or RESULT_BAD_PARAM (ComAdr or a needed
 *         buffer null; nothing sent), and the codes named above. On every result but 0 nothing is written
 *         except ErrorCode with 0x0F. */
VORLEX_C VORLEX_API int VORLEX_CALL LockDSFID(unsigned char* ComAdr, unsigned char* State, unsigned char* UID,
                                              unsigned char* ErrorCode, int port);

/** Reads the tag's system information (2B). UID rule: State 0. On status 0:
 * \param[out] InformationFlag 1 byte: which optional fields follow (bits 0-3; bits 4-7 ignored).
 * \param[out] UIDOut 8 bytes: the tag's UID.
 * \param[out] DSFID 1 byte: written when bit 0 is set.
 * \param[out] AFI 1 byte: written when bit 1 is set.
 * \param[out] MemorySize 2 bytes: written when bit 2 is set, in answer order (ISO15693: number of
 *                  blocks - 1, then block size in bytes - 1 in bits 0-4).
 * \param[out] ICReference 1 byte: written when bit 3 is set.
 * The four optional buffers may be null (not written then); InformationFlag and UIDOut may not.
 * Also returns RESULT_BAD_RESPONSE (a status-0 answer shorter than its flag announces; nothing
 * written).
 * \param[in] ComAdr 1 byte: the reader's bus address (0xFF reaches any reader); read, never written.
 * \param[in] State 1 byte: request byte 3, sent unchanged; decides whether the UID is sent (the function's
 *                  UID rule).
 * \param[in] UID 8 bytes: the tag's UID as Inventory handed it out (least significant byte first); not
 *                read, and may be null, when State sends no UID.
 * \param[out] ErrorCode 1 byte, may be null: the tag's error code (answer byte 3), written only with status
 *                       0x0F (the tag refused); GetStatusText(VORLEX_FAMILY_ISO15693, code) names it.
 * \param[in] port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP.
 * \return the reader's status (0 = success; 0x0F: the tag refused, its code in ErrorCode),
 *         RESULT_COMM_ERROR, RESULT_NO_PORT, RESULT_CRC_ERROR or RESULT_BAD_PARAM (ComAdr or a needed
 *         buffer null; nothing sent), and the codes named above. On every result but 0 nothing is written
 *         except ErrorCode with 0x0F. */
VORLEX_C VORLEX_API int VORLEX_CALL GetSystemInformation(unsigned char* ComAdr, unsigned char* State,
                                                         unsigned char* UID, unsigned char* InformationFlag,
                                                         unsigned char* UIDOut, unsigned char* DSFID,
                                                         unsigned char* AFI, unsigned char* MemorySize,
                                                         unsigned char* ICReference, unsigned char* ErrorCode,
                                                         int port);

/** Hands raw bytes to the reader's ISO15693 channel (command 04, byte 3 0x00) and returns the tag's
 * answer. Option1, Option2 (bytes) go to the reader unchanged as request bytes 4 and 5.
 * \param[in] DataLen byte: the count of Data bytes, 0-246 (request byte 6).
 * \param[in] RespLen byte: the count of answer bytes wanted (request byte 7).
 * \param[in] Data DataLen bytes (may be null when DataLen is 0).
 * \param[out] Response RespLen bytes: the answer from its first data byte, on status 0 when RespLen is
 *           not 0 (may be null when RespLen is 0). No ErrorCode: any status is only returned.
 * Also returns RESULT_BAD_PARAM (DataLen over 246; nothing sent) and RESULT_BAD_RESPONSE (a
 * status-0 answer with fewer than RespLen data bytes; nothing written).
 * \param[in] ComAdr 1 byte: the reader's bus address (0xFF reaches any reader); read, never written.
 * \param[in] Option1 byte: request byte 4, the reader's timing option (the emulated reader ignores it).
 * \param[in] Option2 byte: request byte 5, the reader's timing option (the emulated reader ignores it).
 * \param[in] port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP.
 * \return the reader's status (0 = success; 0x0F: the tag refused, its code in ErrorCode),
 *         RESULT_COMM_ERROR, RESULT_NO_PORT, RESULT_CRC_ERROR or RESULT_BAD_PARAM (ComAdr or a needed
 *         buffer null; nothing sent), and the codes named above. On every result but 0 nothing is written
 *         except ErrorCode with 0x0F. */
VORLEX_C VORLEX_API int VORLEX_CALL ISO15693TransparentCmd(unsigned char* ComAdr, int Option1, int Option2,
                                                           int DataLen, int RespLen, unsigned char* Data,
                                                           unsigned char* Response, int port);

/** \} */

/* ---------------------------------------------------------------------------------------------- */
/* ICODE UID tags and the ISO18000-3 mode 3 inventory.                                            */
/* ---------------------------------------------------------------------------------------------- */

/** \defgroup icode_18000 ICODE UID tags and the ISO18000-3 mode 3 inventory
 * ICODE UID tags (ChangeToICODEUID) and the ISO18000-3 mode 3 inventory (ChangeTo180003M3).
 *
 * Request byte 3 is the family code, 0x20 and 0x30. There is no ErrorCode: every status but 0 is
 * only returned, and nothing is written with it. Each function also returns RESULT_COMM_ERROR,
 * RESULT_NO_PORT and RESULT_BAD_PARAM (ComAdr or a needed buffer null; nothing sent); the ICODE UID
 * ones RESULT_CRC_ERROR. A failed receive or CRC test writes nothing.
 * \{
 */

/** Inventory of the ICODE UID tags in the field (01/20). Repeated records are not removed.
 * \param[out] Data must hold 251 bytes: every data byte of the answer (one 19-byte record per tag,
 *          as the reader sends it; a short last record too), on status 0.
 * \param[out] CardNum the number of whole 19-byte records, on status 0.
 * \param[in] ComAdr 1 byte: the reader's bus address (0xFF reaches any reader); read, never written.
 * \param[in] port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP.
 * \return the reader's status (0 = success), RESULT_COMM_ERROR, RESULT_NO_PORT, RESULT_CRC_ERROR or
 *         RESULT_BAD_PARAM (nothing sent), and the codes named above. On every result but 0 nothing is
 *         written. */
VORLEX_C VORLEX_API int VORLEX_CALL ICODE_UID_Inventory(unsigned char* ComAdr, unsigned char* Data,
                                                        unsigned char* CardNum, int port);

/** Writes to the ICODE UID tags (02/20): Param1 (byte, the reader's), DataLen (byte, 0-248), then
 * the DataLen bytes of Data (may be null when DataLen is 0). Writes nothing back.
 * Also returns RESULT_BAD_PARAM (DataLen over 248; nothing sent).
 * \param[in] ComAdr 1 byte: the reader's bus address (0xFF reaches any reader); read, never written.
 * \param[in] Param1 byte: where the data start in the tags' writable part (the emulated reader: byte
 *                   offset, Param1 + DataLen at most 11).
 * \param[in] DataLen byte: the count of Data bytes, 0-248.
 * \param[in] Data DataLen bytes (may be null when DataLen is 0).
 * \param[in] port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP.
 * \return the reader's status (0 = success), RESULT_COMM_ERROR, RESULT_NO_PORT, RESULT_CRC_ERROR or
 *         RESULT_BAD_PARAM (nothing sent), and the codes named above. On every result but 0 nothing is
 *         written. */
VORLEX_C VORLEX_API int VORLEX_CALL ICODE_UID_Write(unsigned char* ComAdr, int Param1, int DataLen,
                                                    unsigned char* Data, int port);

/** Destroys an ICODE UID tag (03/20). UID in, 19 bytes: the tag's record as ICODE_UID_Inventory
 * delivered it; DestroyCode in, 3 bytes. Writes nothing back.
 * \param[in] ComAdr 1 byte: the reader's bus address (0xFF reaches any reader); read, never written.
 * \param[in] UID 19 bytes: the tag's record as ICODE_UID_Inventory delivered it.
 * \param[in] DestroyCode 3 bytes: the tag's destroy code.
 * \param[in] port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP.
 * \return the reader's status (0 = success), RESULT_COMM_ERROR, RESULT_NO_PORT, RESULT_CRC_ERROR or
 *         RESULT_BAD_PARAM (nothing sent), and the codes named above. On every result but 0 nothing is
 *         written. */
VORLEX_C VORLEX_API int VORLEX_CALL ICODE_UID_Destroy(unsigned char* ComAdr, unsigned char* UID,
                                                      unsigned char* DestroyCode, int port);

/** ISO18000-3 mode 3 inventory (Cmd/30): the reader answers with several frames, every one but the
 * last with status 0x22 or 0x23; the library joins the tag data of the frames in order.
 * \param[in] Cmd byte: request byte 2, the reader's inventory command.
 * \param[out] Data must hold 5000 bytes: the tag-data parts of the frames walked, back to back.
 * \param[out] DataLen the number of bytes written to Data.
 * \param[out] CardNum the sum of the frames' tag counts.
 * Frames with status 0x00, 0x21, 0x22 or 0x23 are walked; one with any other status ends the walk
 * and its status is returned, after the frames before it were delivered. Data, DataLen and
 * CardNum are written whenever the sequence was received whole and is at most 5000 bytes.
 * \return the status of the last frame walked, or
 *   RESULT_COMM_ERROR    no byte within 1 s serial / 1.5 s network, no complete sequence within
 *                        10 s serial / 1 s network, or more than 8000 bytes; nothing written;
 *   RESULT_NO_PORT       nothing written;
 *   RESULT_BAD_RESPONSE  the sequence is over 5000 bytes (nothing written), or a frame that should
 *                        carry tag data has a length byte below 5 (what was joined before it is
 *                        delivered).
 * The frames' CRCs are not tested.
 * \param[in] ComAdr 1 byte: the reader's bus address (0xFF reaches any reader); read, never written.
 * \param[in] port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP. */
VORLEX_C VORLEX_API int VORLEX_CALL Inventory18000(unsigned char* ComAdr, int Cmd, unsigned char* Data,
                                                   int* DataLen, int* CardNum, int port);

/** \} */

/* ---------------------------------------------------------------------------------------------- */
/* ISO14443A and Mifare.                                                                          */
/* ---------------------------------------------------------------------------------------------- */

/** \defgroup iso14443a ISO14443A and Mifare
 * ISO14443A and Mifare. Switch the reader to its ISO14443A mode first (ChangeTo14443A).
 *
 * Every function below is one reader command with state byte 0x10 (the family code); the command
 * byte and the parameter bytes after it are given with each function. ComAdr (in) is the reader
 * address, never written; port is the connection. Mode, Mode2, Param1-3, Option1-2 go to the reader
 * unchanged (only their low 8 bits); each function's parameters say what they select (request
 * codes 0x26 REQA / 0x52 WUPA, key types 0x60 key A / 0x61 key B, blocks, key store slots), and
 * GetStatusText(VORLEX_FAMILY_ISO14443A, code) names the error codes.
 *
 * Results (the same for every function of the family):
 *   RESULT_OK           the command succeeded; the function's out-parameters are written.
 *   0x10                the card or the ISO14443A protocol reported an error: *ErrorCode receives
 *                       its code (answer byte 3) and nothing else is written.
 *   other reader status passed through unchanged; nothing is written.
 *   RESULT_COMM_ERROR   no complete answer in time; RESULT_NO_PORT: the port index names no open
 *                       connection; RESULT_CRC_ERROR: the answer failed its CRC test. Nothing written.
 *   RESULT_BAD_RESPONSE a status-0 answer too short for the data the function returns; nothing written.
 *   RESULT_BAD_PARAM    ComAdr or a buffer the call needs is null, or a length the frame cannot
 *                       carry; nothing sent, nothing written.
 * ErrorCode (out, 1 byte) is written only on status 0x10 and may be null when the code is of no
 * interest. UID, key and data bytes travel in the caller's order: the first byte of a buffer in the
 * lowest frame position, and answer bytes from answer byte 3 on into the buffer in arrival order.
 * \{
 */

/** Request (0x41, Mode): wakes the cards in the field. ATQA out, 2 bytes: answer bytes 3 and 4.
 * \param[in] ComAdr 1 byte: the reader's bus address (0xFF reaches any reader); read, never written.
 * \param[in] Mode byte: the request code, 0x26 REQA (cards that are not halted answer) or 0x52 WUPA (halted
 *                 cards too).
 * \param[out] ATQA 2 bytes: the ATQA, answer bytes 3 and 4 in arrival order.
 * \param[out] ErrorCode 1 byte, may be null: the card's or the protocol's error code (answer byte 3),
 *                       written only with status 0x10; GetStatusText(VORLEX_FAMILY_ISO14443A, code) names
 *                       it.
 * \param[in] port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP.
 * \return RESULT_OK; 0x10 (the card's code in ErrorCode); another reader status; RESULT_COMM_ERROR,
 *         RESULT_NO_PORT or RESULT_CRC_ERROR; RESULT_BAD_RESPONSE; RESULT_BAD_PARAM (nothing sent). On
 *         every result but RESULT_OK nothing is written but ErrorCode with 0x10. */
VORLEX_C VORLEX_API int VORLEX_CALL ISO14443ARequest(unsigned char* ComAdr, int Mode, unsigned char* ATQA,
                                                     unsigned char* ErrorCode, int port);

/** Anticollision of cascade level 1 (0x42, Mode), 2 (0x4D, Mode) or 3 (0x4F, Mode). UID out, 4 bytes:
 * the UID bytes of that level as they arrive (answer bytes 3-6). ISO14443AAnticoll is
 * ISO14443AAnticollLevel1 under another name.
 * \param[in] ComAdr 1 byte: the reader's bus address (0xFF reaches any reader); read, never written.
 * \param[in] Mode byte: request byte 4, sent unchanged (the emulated reader does not use it; pass 0).
 * \param[out] UID 4 bytes: the UID bytes of that level as they arrive (answer bytes 3-6); at levels 1 and 2
 *                 of a longer UID the first is the cascade tag 0x88.
 * \param[out] ErrorCode 1 byte, may be null: the card's or the protocol's error code (answer byte 3),
 *                       written only with status 0x10; GetStatusText(VORLEX_FAMILY_ISO14443A, code) names
 *                       it.
 * \param[in] port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP.
 * \return RESULT_OK; 0x10 (the card's code in ErrorCode); another reader status; RESULT_COMM_ERROR,
 *         RESULT_NO_PORT or RESULT_CRC_ERROR; RESULT_BAD_RESPONSE; RESULT_BAD_PARAM (nothing sent). On
 *         every result but RESULT_OK nothing is written but ErrorCode with 0x10. */
VORLEX_C VORLEX_API int VORLEX_CALL ISO14443AAnticoll(unsigned char* ComAdr, int Mode, unsigned char* UID,
                                                      unsigned char* ErrorCode, int port);
/** \copydoc ISO14443AAnticoll */
VORLEX_C VORLEX_API int VORLEX_CALL ISO14443AAnticollLevel1(unsigned char* ComAdr, int Mode,
                                                            unsigned char* UID, unsigned char* ErrorCode,
                                                            int port);
/** \copydoc ISO14443AAnticoll */
VORLEX_C VORLEX_API int VORLEX_CALL ISO14443AAnticollLevel2(unsigned char* ComAdr, int Mode,
                                                            unsigned char* UID, unsigned char* ErrorCode,
                                                            int port);
/** \copydoc ISO14443AAnticoll */
VORLEX_C VORLEX_API int VORLEX_CALL ISO14443AAnticollLevel3(unsigned char* ComAdr, int Mode,
                                                            unsigned char* UID, unsigned char* ErrorCode,
                                                            int port);

/** Select of cascade level 1 (0x43), 2 (0x4E) or 3 (0x50), the 4 UID bytes (in) as the anticollision
 * of the same level returned them. SAK out, 1 byte (answer byte 3); when it says the UID is not
 * complete, the next level's anticollision and select follow. ISO14443ASelect is
 * ISO14443ASelectLevel1 under another name.
 * \param[in] ComAdr 1 byte: the reader's bus address (0xFF reaches any reader); read, never written.
 * \param[in] UID 4 bytes: as the anticollision of the same level returned them.
 * \param[out] SAK 1 byte: the SAK (answer byte 3); bit 2 (0x04) set means the UID goes on at the next
 *                 level; 0x08 is a Mifare Classic 1K, 0x18 a 4K, 0x20 an ISO14443-4 card.
 * \param[out] ErrorCode 1 byte, may be null: the card's or the protocol's error code (answer byte 3),
 *                       written only with status 0x10; GetStatusText(VORLEX_FAMILY_ISO14443A, code) names
 *                       it.
 * \param[in] port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP.
 * \return RESULT_OK; 0x10 (the card's code in ErrorCode); another reader status; RESULT_COMM_ERROR,
 *         RESULT_NO_PORT or RESULT_CRC_ERROR; RESULT_BAD_RESPONSE; RESULT_BAD_PARAM (nothing sent). On
 *         every result but RESULT_OK nothing is written but ErrorCode with 0x10. */
VORLEX_C VORLEX_API int VORLEX_CALL ISO14443ASelect(unsigned char* ComAdr, unsigned char* UID,
                                                    unsigned char* SAK, unsigned char* ErrorCode, int port);
/** \copydoc ISO14443ASelect */
VORLEX_C VORLEX_API int VORLEX_CALL ISO14443ASelectLevel1(unsigned char* ComAdr, unsigned char* UID,
                                                          unsigned char* SAK, unsigned char* ErrorCode,
                                                          int port);
/** \copydoc ISO14443ASelect */
VORLEX_C VORLEX_API int VORLEX_CALL ISO14443ASelectLevel2(unsigned char* ComAdr, unsigned char* UID,
                                                          unsigned char* SAK, unsigned char* ErrorCode,
                                                          int port);
/** \copydoc ISO14443ASelect */
VORLEX_C VORLEX_API int VORLEX_CALL ISO14443ASelectLevel3(unsigned char* ComAdr, unsigned char* UID,
                                                          unsigned char* SAK, unsigned char* ErrorCode,
                                                          int port);

/** Level-1 anticollision with a second parameter byte (0x71, Mode, Mode2). UID out, 4 bytes.
 * \param[in] ComAdr 1 byte: the reader's bus address (0xFF reaches any reader); read, never written.
 * \param[in] Mode byte: request byte 4, sent unchanged (the emulated reader does not use it; pass 0).
 * \param[in] Mode2 byte: request byte 5, sent unchanged (the emulated reader does not use it; pass 0).
 * \param[out] UID 4 bytes: the level-1 UID bytes as they arrive (answer bytes 3-6).
 * \param[out] ErrorCode 1 byte, may be null: the card's or the protocol's error code (answer byte 3),
 *                       written only with status 0x10; GetStatusText(VORLEX_FAMILY_ISO14443A, code) names
 *                       it.
 * \param[in] port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP.
 * \return RESULT_OK; 0x10 (the card's code in ErrorCode); another reader status; RESULT_COMM_ERROR,
 *         RESULT_NO_PORT or RESULT_CRC_ERROR; RESULT_BAD_RESPONSE; RESULT_BAD_PARAM (nothing sent). On
 *         every result but RESULT_OK nothing is written but ErrorCode with 0x10. */
VORLEX_C VORLEX_API int VORLEX_CALL ISO14443AAnticoll2(unsigned char* ComAdr, int Mode, int Mode2,
                                                       unsigned char* UID, unsigned char* ErrorCode,
                                                       int port);

/** One-call anticollision of an Ultralight card (0x7A, 0x00, Mode): request byte 5 carries the low
 * 8 bits of Mode. UID out, 7 bytes: answer bytes 3-9.
 * \param[in] ComAdr 1 byte: the reader's bus address (0xFF reaches any reader); read, never written.
 * \param[in] Mode byte: request byte 5, sent unchanged (the emulated reader does not use it; pass 0).
 * \param[out] UID 7 bytes: the Ultralight's UID, answer bytes 3-9.
 * \param[out] ErrorCode 1 byte, may be null: the card's or the protocol's error code (answer byte 3),
 *                       written only with status 0x10; GetStatusText(VORLEX_FAMILY_ISO14443A, code) names
 *                       it.
 * \param[in] port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP.
 * \return RESULT_OK; 0x10 (the card's code in ErrorCode); another reader status; RESULT_COMM_ERROR,
 *         RESULT_NO_PORT or RESULT_CRC_ERROR; RESULT_BAD_RESPONSE; RESULT_BAD_PARAM (nothing sent). On
 *         every result but RESULT_OK nothing is written but ErrorCode with 0x10. */
VORLEX_C VORLEX_API int VORLEX_CALL ISO14443AULAnticoll(unsigned char* ComAdr, int Mode, unsigned char* UID,
                                                        unsigned char* ErrorCode, int port);

/** Halt (0x45): puts the selected card to rest. Writes nothing on RESULT_OK.
 * \param[in] ComAdr 1 byte: the reader's bus address (0xFF reaches any reader); read, never written.
 * \param[out] ErrorCode 1 byte, may be null: the card's or the protocol's error code (answer byte 3),
 *                       written only with status 0x10; GetStatusText(VORLEX_FAMILY_ISO14443A, code) names
 *                       it.
 * \param[in] port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP.
 * \return RESULT_OK; 0x10 (the card's code in ErrorCode); another reader status; RESULT_COMM_ERROR,
 *         RESULT_NO_PORT or RESULT_CRC_ERROR; RESULT_BAD_RESPONSE; RESULT_BAD_PARAM (nothing sent). On
 *         every result but RESULT_OK nothing is written but ErrorCode with 0x10. */
VORLEX_C VORLEX_API int VORLEX_CALL ISO14443AHalt(unsigned char* ComAdr, unsigned char* ErrorCode, int port);

/** Hands DataLen bytes of Data to the activated card as they are (0x89, Option1, Option2, DataLen,
 * *RespLen, Data) and returns the card's answer as it is: no ISO14443-4 framing is added or removed.
 * The trace log shows Data as it is: what the bytes mean is the caller's (Writekey28 and the DESFire
 * key changes mask their keys).
 * \param Option1,Option2 request bytes 4 and 5 (the library's own callers pass 0xCF and 0x0F).
 * \param DataLen 0-246 (the frame is DataLen + 10 bytes); any other value gives RESULT_BAD_PARAM.
 * \param[in] RespLen the answer length the caller expects, sent as request byte 7 (must not be null);
 *           out: on status 0 with at least one answer byte, the count of answer bytes placed in
 *           Response; left at its preset when the answer holds no byte, and on every other result.
 * \param[in] Data DataLen bytes (may be null when DataLen is 0).
 * \param[out] Response must hold 251 bytes: on status 0 the answer bytes (answer byte 3 up to the CRC);
 *           not written when there are none.
 * \param[in] ComAdr 1 byte: the reader's bus address (0xFF reaches any reader); read, never written.
 * \param[out] ErrorCode 1 byte, may be null: the card's or the protocol's error code (answer byte 3),
 *                       written only with status 0x10; GetStatusText(VORLEX_FAMILY_ISO14443A, code) names
 *                       it.
 * \param[in] port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP.
 * \return RESULT_OK; 0x10 (the card's code in ErrorCode); another reader status; RESULT_COMM_ERROR,
 *         RESULT_NO_PORT or RESULT_CRC_ERROR; RESULT_BAD_RESPONSE; RESULT_BAD_PARAM (nothing sent). On
 *         every result but RESULT_OK nothing is written but ErrorCode with 0x10. */
VORLEX_C VORLEX_API int VORLEX_CALL ISO14443ATransparentCmd(unsigned char* ComAdr, int Option1, int Option2,
                                                            int DataLen, unsigned char* RespLen,
                                                            unsigned char* Data, unsigned char* Response,
                                                            unsigned char* ErrorCode, int port);

/** Mifare authentication with a key the reader holds in its store (ISO14443ALoadKey):
 * ISO14443AAuthentication (0x44, Param1, Param2) and ISO14443AAuthentication2 (0x72, Param1, Param2,
 * Param3). Write nothing on RESULT_OK.
 * \param[in] ComAdr 1 byte: the reader's bus address (0xFF reaches any reader); read, never written.
 * \param[in] Param1 byte: the key type, 0x60 key A or 0x61 key B.
 * \param[in] Param2 byte: for ISO14443AAuthentication the block whose sector is authenticated (with the
 *                   stored key of that type for the sector); for ISO14443AAuthentication2 the key store
 *                   slot, 0-31.
 * \param[out] ErrorCode 1 byte, may be null: the card's or the protocol's error code (answer byte 3),
 *                       written only with status 0x10; GetStatusText(VORLEX_FAMILY_ISO14443A, code) names
 *                       it.
 * \param[in] port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP.
 * \return RESULT_OK; 0x10 (the card's code in ErrorCode); another reader status; RESULT_COMM_ERROR,
 *         RESULT_NO_PORT or RESULT_CRC_ERROR; RESULT_BAD_RESPONSE; RESULT_BAD_PARAM (nothing sent). On
 *         every result but RESULT_OK nothing is written but ErrorCode with 0x10. */
VORLEX_C VORLEX_API int VORLEX_CALL ISO14443AAuthentication(unsigned char* ComAdr, int Param1, int Param2,
                                                            unsigned char* ErrorCode, int port);
/** \copydoc ISO14443AAuthentication
 * \param[in] Param3 byte: the block whose sector is authenticated. */
VORLEX_C VORLEX_API int VORLEX_CALL ISO14443AAuthentication2(unsigned char* ComAdr, int Param1, int Param2,
                                                             int Param3, unsigned char* ErrorCode, int port);

/** Mifare authentication with a key given in the call (0x73, Param1, Param2, the 6 Key bytes in
 * request bytes 6-11, Key[0] first). Key in, 6 bytes. Writes nothing on RESULT_OK. The trace log
 * shows the key bytes as "**".
 * \param[in] ComAdr 1 byte: the reader's bus address (0xFF reaches any reader); read, never written.
 * \param[in] Param1 byte: the key type, 0x60 key A or 0x61 key B.
 * \param[in] Param2 byte: the block whose sector is authenticated.
 * \param[in] Key 6 bytes: the key, Key[0] first.
 * \param[out] ErrorCode 1 byte, may be null: the card's or the protocol's error code (answer byte 3),
 *                       written only with status 0x10; GetStatusText(VORLEX_FAMILY_ISO14443A, code) names
 *                       it.
 * \param[in] port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP.
 * \return RESULT_OK; 0x10 (the card's code in ErrorCode); another reader status; RESULT_COMM_ERROR,
 *         RESULT_NO_PORT or RESULT_CRC_ERROR; RESULT_BAD_RESPONSE; RESULT_BAD_PARAM (nothing sent). On
 *         every result but RESULT_OK nothing is written but ErrorCode with 0x10. */
VORLEX_C VORLEX_API int VORLEX_CALL ISO14443AAuthKey(unsigned char* ComAdr, int Param1, int Param2,
                                                     unsigned char* Key, unsigned char* ErrorCode, int port);

/** Reads block BlockNum (0x46, BlockNum). Data out, 16 bytes: answer bytes 3-18; left as it was on
 * every other result.
 * \param[in] ComAdr 1 byte: the reader's bus address (0xFF reaches any reader); read, never written.
 * \param[in] BlockNum byte: the block (an Ultralight answers 4 pages from this one).
 * \param[out] Data 16 bytes.
 * \param[out] ErrorCode 1 byte, may be null: the card's or the protocol's error code (answer byte 3),
 *                       written only with status 0x10; GetStatusText(VORLEX_FAMILY_ISO14443A, code) names
 *                       it.
 * \param[in] port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP.
 * \return RESULT_OK; 0x10 (the card's code in ErrorCode); another reader status; RESULT_COMM_ERROR,
 *         RESULT_NO_PORT or RESULT_CRC_ERROR; RESULT_BAD_RESPONSE; RESULT_BAD_PARAM (nothing sent). On
 *         every result but RESULT_OK nothing is written but ErrorCode with 0x10. */
VORLEX_C VORLEX_API int VORLEX_CALL ISO14443ARead(unsigned char* ComAdr, int BlockNum, unsigned char* Data,
                                                  unsigned char* ErrorCode, int port);

/** Writes the 16 bytes of Data (in) to block BlockNum (0x47, BlockNum, Data: a 23-byte frame). To a
 * sector trailer (block 3 of each sector below block 128, block 15 of each sector from there) the
 * trace log shows key A (Data[0-5]) and key B (Data[10-15]) as "**".
 * \param[in] ComAdr 1 byte: the reader's bus address (0xFF reaches any reader); read, never written.
 * \param[in] BlockNum byte: the block (an Ultralight takes the first 4 bytes into this page).
 * \param[in] Data 16 bytes.
 * \param[out] ErrorCode 1 byte, may be null: the card's or the protocol's error code (answer byte 3),
 *                       written only with status 0x10; GetStatusText(VORLEX_FAMILY_ISO14443A, code) names
 *                       it.
 * \param[in] port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP.
 * \return RESULT_OK; 0x10 (the card's code in ErrorCode); another reader status; RESULT_COMM_ERROR,
 *         RESULT_NO_PORT or RESULT_CRC_ERROR; RESULT_BAD_RESPONSE; RESULT_BAD_PARAM (nothing sent). On
 *         every result but RESULT_OK nothing is written but ErrorCode with 0x10. */
VORLEX_C VORLEX_API int VORLEX_CALL ISO14443AWrite(unsigned char* ComAdr, int BlockNum, unsigned char* Data,
                                                   unsigned char* ErrorCode, int port);

/** Writes the 4 bytes of Data (in) to Ultralight page PageNum (0x7B, PageNum, Data).
 * \param[in] ComAdr 1 byte: the reader's bus address (0xFF reaches any reader); read, never written.
 * \param[in] PageNum byte: the page.
 * \param[in] Data 4 bytes.
 * \param[out] ErrorCode 1 byte, may be null: the card's or the protocol's error code (answer byte 3),
 *                       written only with status 0x10; GetStatusText(VORLEX_FAMILY_ISO14443A, code) names
 *                       it.
 * \param[in] port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP.
 * \return RESULT_OK; 0x10 (the card's code in ErrorCode); another reader status; RESULT_COMM_ERROR,
 *         RESULT_NO_PORT or RESULT_CRC_ERROR; RESULT_BAD_RESPONSE; RESULT_BAD_PARAM (nothing sent). On
 *         every result but RESULT_OK nothing is written but ErrorCode with 0x10. */
VORLEX_C VORLEX_API int VORLEX_CALL ISO14443AULWrite(unsigned char* ComAdr, int PageNum, unsigned char* Data,
                                                     unsigned char* ErrorCode, int port);

/** Has the reader check a written block (0x53, the 4 UID bytes as the level-1 anticollision returned
 * them, Param1, Param2, the 16 Data bytes: a 28-byte frame). UID in, 4 bytes; Data in, 16 bytes.
 * Of a sector trailer (as ISO14443AWrite) the trace log shows the keys as "**".
 * \param[in] ComAdr 1 byte: the reader's bus address (0xFF reaches any reader); read, never written.
 * \param[in] UID 4 bytes: as the level-1 anticollision returned them.
 * \param[in] Param1 byte: the key type, 0x60 key A or 0x61 key B (the stored key for the sector is used).
 * \param[in] Param2 byte: the block.
 * \param[in] Data 16 bytes: what the block should hold.
 * \param[out] ErrorCode 1 byte, may be null: the card's or the protocol's error code (answer byte 3),
 *                       written only with status 0x10; GetStatusText(VORLEX_FAMILY_ISO14443A, code) names
 *                       it.
 * \param[in] port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP.
 * \return RESULT_OK; 0x10 (the card's code in ErrorCode); another reader status; RESULT_COMM_ERROR,
 *         RESULT_NO_PORT or RESULT_CRC_ERROR; RESULT_BAD_RESPONSE; RESULT_BAD_PARAM (nothing sent). On
 *         every result but RESULT_OK nothing is written but ErrorCode with 0x10. */
VORLEX_C VORLEX_API int VORLEX_CALL ISO14443ACheckWrite(unsigned char* ComAdr, unsigned char* UID, int Param1,
                                                        int Param2, unsigned char* Data,
                                                        unsigned char* ErrorCode, int port);

/** Value blocks. Value points to a 32-bit int that travels least significant byte first whatever the
 * host's byte order (1 is 01 00 00 00, -2 is FE FF FF FF); the library does not interpret it.
 * ISO14443AInitValue (0x78), ISO14443AIncrement (0x48), ISO14443ADecrement (0x49): BlockNum, then
 * the 4 bytes of *Value (in). Write nothing on RESULT_OK.
 * \param[in] ComAdr 1 byte: the reader's bus address (0xFF reaches any reader); read, never written.
 * \param[in] BlockNum byte: the value block.
 * \param[in] Value the 32-bit value or operand, sent least significant byte first.
 * \param[out] ErrorCode 1 byte, may be null: the card's or the protocol's error code (answer byte 3),
 *                       written only with status 0x10; GetStatusText(VORLEX_FAMILY_ISO14443A, code) names
 *                       it.
 * \param[in] port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP.
 * \return RESULT_OK; 0x10 (the card's code in ErrorCode); another reader status; RESULT_COMM_ERROR,
 *         RESULT_NO_PORT or RESULT_CRC_ERROR; RESULT_BAD_RESPONSE; RESULT_BAD_PARAM (nothing sent). On
 *         every result but RESULT_OK nothing is written but ErrorCode with 0x10. */
VORLEX_C VORLEX_API int VORLEX_CALL ISO14443AInitValue(unsigned char* ComAdr, int BlockNum, int* Value,
                                                       unsigned char* ErrorCode, int port);
/** \copydoc ISO14443AInitValue */
VORLEX_C VORLEX_API int VORLEX_CALL ISO14443AIncrement(unsigned char* ComAdr, int BlockNum, int* Value,
                                                       unsigned char* ErrorCode, int port);
/** \copydoc ISO14443AInitValue */
VORLEX_C VORLEX_API int VORLEX_CALL ISO14443ADecrement(unsigned char* ComAdr, int BlockNum, int* Value,
                                                       unsigned char* ErrorCode, int port);

/** Reads the value of block BlockNum (0x79, BlockNum). Value out: answer bytes 3-6, least
 * significant first (10 27 00 00 is 10000); left as it was on every other result.
 * \param[in] ComAdr 1 byte: the reader's bus address (0xFF reaches any reader); read, never written.
 * \param[in] BlockNum byte: the value block.
 * \param[out] Value the value.
 * \param[out] ErrorCode 1 byte, may be null: the card's or the protocol's error code (answer byte 3),
 *                       written only with status 0x10; GetStatusText(VORLEX_FAMILY_ISO14443A, code) names
 *                       it.
 * \param[in] port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP.
 * \return RESULT_OK; 0x10 (the card's code in ErrorCode); another reader status; RESULT_COMM_ERROR,
 *         RESULT_NO_PORT or RESULT_CRC_ERROR; RESULT_BAD_RESPONSE; RESULT_BAD_PARAM (nothing sent). On
 *         every result but RESULT_OK nothing is written but ErrorCode with 0x10. */
VORLEX_C VORLEX_API int VORLEX_CALL ISO14443AReadValue(unsigned char* ComAdr, int BlockNum, int* Value,
                                                       unsigned char* ErrorCode, int port);

/** Restore (0x4A, BlockNum) and transfer (0x4B, BlockNum). Write nothing on RESULT_OK.
 * \param[in] ComAdr 1 byte: the reader's bus address (0xFF reaches any reader); read, never written.
 * \param[in] BlockNum byte: the value block (restore: into the transfer buffer; transfer: the buffer into
 *                     it).
 * \param[out] ErrorCode 1 byte, may be null: the card's or the protocol's error code (answer byte 3),
 *                       written only with status 0x10; GetStatusText(VORLEX_FAMILY_ISO14443A, code) names
 *                       it.
 * \param[in] port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP.
 * \return RESULT_OK; 0x10 (the card's code in ErrorCode); another reader status; RESULT_COMM_ERROR,
 *         RESULT_NO_PORT or RESULT_CRC_ERROR; RESULT_BAD_RESPONSE; RESULT_BAD_PARAM (nothing sent). On
 *         every result but RESULT_OK nothing is written but ErrorCode with 0x10. */
VORLEX_C VORLEX_API int VORLEX_CALL ISO14443ARestore(unsigned char* ComAdr, int BlockNum,
                                                     unsigned char* ErrorCode, int port);
/** \copydoc ISO14443ARestore */
VORLEX_C VORLEX_API int VORLEX_CALL ISO14443ATransfer(unsigned char* ComAdr, int BlockNum,
                                                      unsigned char* ErrorCode, int port);

/** The combined value command (0x70, Param1, Param2, the 4 bytes of *Value, Param3 in request byte
 * 10: a 13-byte frame). Value in. Writes nothing on RESULT_OK.
 * \param[in] ComAdr 1 byte: the reader's bus address (0xFF reaches any reader); read, never written.
 * \param[in] Param1 byte: the operation, 0xC1 increment, 0xC0 decrement or 0xC2 restore.
 * \param[in] Param2 byte: the source block.
 * \param[in] Value the 32-bit operand, sent least significant byte first.
 * \param[in] Param3 byte: the destination block the result is transferred to.
 * \param[out] ErrorCode 1 byte, may be null: the card's or the protocol's error code (answer byte 3),
 *                       written only with status 0x10; GetStatusText(VORLEX_FAMILY_ISO14443A, code) names
 *                       it.
 * \param[in] port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP.
 * \return RESULT_OK; 0x10 (the card's code in ErrorCode); another reader status; RESULT_COMM_ERROR,
 *         RESULT_NO_PORT or RESULT_CRC_ERROR; RESULT_BAD_RESPONSE; RESULT_BAD_PARAM (nothing sent). On
 *         every result but RESULT_OK nothing is written but ErrorCode with 0x10. */
VORLEX_C VORLEX_API int VORLEX_CALL ISO14443AValue(unsigned char* ComAdr, int Param1, int Param2, int* Value,
                                                   int Param3, unsigned char* ErrorCode, int port);

/** Hands a 6-byte Mifare key (in) to the reader's key store (0x4C, Param1, Param2, the 6 Key bytes in
 * request bytes 6-11, Key[0] first); Param1 and Param2 say which kind of key and which slot. The
 * library keeps no copy, and the trace log shows the key bytes as "**". Writes nothing on RESULT_OK.
 * \param[in] ComAdr 1 byte: the reader's bus address (0xFF reaches any reader); read, never written.
 * \param[in] Param1 byte: the key type, 0x60 key A or 0x61 key B.
 * \param[in] Param2 byte: the sector, 0-15 (the key goes to store slot 2 x sector for key A, 2 x sector + 1
 *                   for key B).
 * \param[in] Key 6 bytes, Key[0] first.
 * \param[out] ErrorCode 1 byte, may be null: the card's or the protocol's error code (answer byte 3),
 *                       written only with status 0x10; GetStatusText(VORLEX_FAMILY_ISO14443A, code) names
 *                       it.
 * \param[in] port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP.
 * \return RESULT_OK; 0x10 (the card's code in ErrorCode); another reader status; RESULT_COMM_ERROR,
 *         RESULT_NO_PORT or RESULT_CRC_ERROR; RESULT_BAD_RESPONSE; RESULT_BAD_PARAM (nothing sent). On
 *         every result but RESULT_OK nothing is written but ErrorCode with 0x10. */
VORLEX_C VORLEX_API int VORLEX_CALL ISO14443ALoadKey(unsigned char* ComAdr, int Param1, int Param2,
                                                     unsigned char* Key, unsigned char* ErrorCode, int port);

/** Reads Count bytes of the reader's E2 memory from position Addr (0x61, Addr, Count).
 * \param Count 0-251; any other value gives RESULT_BAD_PARAM.
 * \param[out] Data Count bytes from answer byte 3 (may be null when Count is 0). An answer with fewer
 *           than Count data bytes gives RESULT_BAD_RESPONSE and writes nothing.
 * \param[in] ComAdr 1 byte: the reader's bus address (0xFF reaches any reader); read, never written.
 * \param[in] Addr byte: the first E2 address (Addr + Count at most 256).
 * \param[out] ErrorCode 1 byte, may be null: the card's or the protocol's error code (answer byte 3),
 *                       written only with status 0x10; GetStatusText(VORLEX_FAMILY_ISO14443A, code) names
 *                       it.
 * \param[in] port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP.
 * \return RESULT_OK; 0x10 (the card's code in ErrorCode); another reader status; RESULT_COMM_ERROR,
 *         RESULT_NO_PORT or RESULT_CRC_ERROR; RESULT_BAD_RESPONSE; RESULT_BAD_PARAM (nothing sent). On
 *         every result but RESULT_OK nothing is written but ErrorCode with 0x10. */
VORLEX_C VORLEX_API int VORLEX_CALL ISO14443AReadE2(unsigned char* ComAdr, int Addr, int Count,
                                                    unsigned char* Data, unsigned char* ErrorCode, int port);

/** Writes Count bytes of Data (in) to the reader's E2 memory from position Addr (0x62, Addr, Count,
 * Data: a Count + 8 byte frame).
 * \param Count 0-248; any other value gives RESULT_BAD_PARAM. Data may be null when Count is 0.
 * \param[in] ComAdr 1 byte: the reader's bus address (0xFF reaches any reader); read, never written.
 * \param[in] Addr byte: the first E2 address (Addr + Count at most 256).
 * \param[in] Data Count bytes.
 * \param[out] ErrorCode 1 byte, may be null: the card's or the protocol's error code (answer byte 3),
 *                       written only with status 0x10; GetStatusText(VORLEX_FAMILY_ISO14443A, code) names
 *                       it.
 * \param[in] port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP.
 * \return RESULT_OK; 0x10 (the card's code in ErrorCode); another reader status; RESULT_COMM_ERROR,
 *         RESULT_NO_PORT or RESULT_CRC_ERROR; RESULT_BAD_RESPONSE; RESULT_BAD_PARAM (nothing sent). On
 *         every result but RESULT_OK nothing is written but ErrorCode with 0x10. */
VORLEX_C VORLEX_API int VORLEX_CALL ISO14443AWriteE2(unsigned char* ComAdr, int Addr, int Count,
                                                     unsigned char* Data, unsigned char* ErrorCode, int port);

/** \} */

/* ---------------------------------------------------------------------------------------------- */
/* ISO14443B cards.                                                                               */
/* ---------------------------------------------------------------------------------------------- */

/** \defgroup iso14443b ISO14443B cards
 * ISO14443B cards. The reader must be in its ISO14443B mode (ChangeTo14443B). Every request
 * carries the family code 0x1B as its state byte. Param and Option bytes go to the reader
 * unchanged; each function's parameters say what they select.
 *
 * Each returns RESULT_OK; the reader's status unchanged; RESULT_COMM_ERROR or RESULT_NO_PORT (the
 * answer did not arrive); RESULT_CRC_ERROR; RESULT_BAD_PARAM (a null argument the call needs,
 * nothing sent); or RESULT_BAD_RESPONSE (a status-0 answer without the bytes the call hands back:
 * 11 for the request and anticollision, 1 for the select; nothing written). Status 0x1B means the
 * card or the protocol reported an error: its code is written to *ErrorCode (when ErrorCode is not
 * null) and nothing else is written. ErrorCode is written on no other path. ComAdr is read, never
 * written.
 * \{
 */

/** Asks the cards in the field for their ATQB (REQB). Command 0x81 with Param1 alone when Param2 is
 * 0, else command 0x82 with Param1 then Param2.
 * \param[out] PUPI 4 bytes: the card's pseudo-unique identifier (answer bytes 3-6).
 * \param[out] AppData 4 bytes: its application data (answer bytes 7-10).
 * \param[out] ProtInfo 3 bytes: its protocol info (answer bytes 11-13).
 * The three are written only on RESULT_OK.
 * \param[in] ComAdr 1 byte: the reader's bus address (0xFF reaches any reader); read, never written.
 * \param[in] Param1 byte: the AFI the cards must match (0x00: every card; 0xX0: every card of family X).
 * \param[in] Param2 byte: 0 for the plain request (command 0x81/0x83), else the REQB parameter: bit 3 set =
 *                   WUPB (halted cards answer too), bits 0-2 = N for 2^N slots.
 * \param[out] ErrorCode 1 byte, may be null: the card's or the protocol's error code (answer byte 3),
 *                       written only with status 0x1B; GetStatusText(VORLEX_FAMILY_ISO14443B, code) names
 *                       it.
 * \param[in] port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP.
 * \return RESULT_OK; 0x1B (the card's code in ErrorCode); another reader status; RESULT_COMM_ERROR,
 *         RESULT_NO_PORT or RESULT_CRC_ERROR; RESULT_BAD_RESPONSE; RESULT_BAD_PARAM (nothing sent). On
 *         every result but RESULT_OK nothing is written but ErrorCode with 0x1B. */
VORLEX_C VORLEX_API int VORLEX_CALL ISO14443BRequest(unsigned char* ComAdr, int Param1, int Param2,
                                                     unsigned char* PUPI, unsigned char* AppData,
                                                     unsigned char* ProtInfo, unsigned char* ErrorCode,
                                                     int port);

/** The anticollision: as ISO14443BRequest, with command 0x83 (Param2 0) or 0x84 (Param1, Param2).
 * Answers with the ATQB of one card when several are in the field.
 * \param[in] ComAdr 1 byte: the reader's bus address (0xFF reaches any reader); read, never written.
 * \param[in] Param1 byte: the AFI the cards must match (0x00: every card).
 * \param[in] Param2 byte: 0 for command 0x83, else the REQB parameter (bit 3 WUPB, bits 0-2 N for 2^N
 *                   slots).
 * \param[out] PUPI 4 bytes: the card's PUPI (answer bytes 3-6).
 * \param[out] AppData 4 bytes: its application data (answer bytes 7-10).
 * \param[out] ProtInfo 3 bytes: its protocol info (answer bytes 11-13).
 * \param[out] ErrorCode 1 byte, may be null: the card's or the protocol's error code (answer byte 3),
 *                       written only with status 0x1B; GetStatusText(VORLEX_FAMILY_ISO14443B, code) names
 *                       it.
 * \param[in] port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP.
 * \return RESULT_OK; 0x1B (the card's code in ErrorCode); another reader status; RESULT_COMM_ERROR,
 *         RESULT_NO_PORT or RESULT_CRC_ERROR; RESULT_BAD_RESPONSE; RESULT_BAD_PARAM (nothing sent). On
 *         every result but RESULT_OK nothing is written but ErrorCode with 0x1B. */
VORLEX_C VORLEX_API int VORLEX_CALL ISO14443BAnticoll(unsigned char* ComAdr, int Param1, int Param2,
                                                      unsigned char* PUPI, unsigned char* AppData,
                                                      unsigned char* ProtInfo, unsigned char* ErrorCode,
                                                      int port);

/** Selects the card PUPI names (ATTRIB, command 0x85): sends the 4 PUPI bytes in the caller's order,
 * then Param1 to Param5.
 * \param[in] PUPI 4 bytes.
 * \param[out] CID the low 4 bits of the card's answer byte, written only on RESULT_OK.
 * \param[out] MBLI its high 4 bits (0-15), written only on RESULT_OK.
 * \param[in] ComAdr 1 byte: the reader's bus address (0xFF reaches any reader); read, never written.
 * \param[in] Param1 byte: ATTRIB parameter 1.
 * \param[in] Param2 byte: ATTRIB parameter 2.
 * \param[in] Param3 byte: ATTRIB parameter 3.
 * \param[in] Param4 byte: ATTRIB parameter 4; its low 4 bits are the CID given to the card.
 * \param[in] Param5 byte: sent last (the emulated reader does not use it).
 * \param[out] ErrorCode 1 byte, may be null: the card's or the protocol's error code (answer byte 3),
 *                       written only with status 0x1B; GetStatusText(VORLEX_FAMILY_ISO14443B, code) names
 *                       it.
 * \param[in] port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP.
 * \return RESULT_OK; 0x1B (the card's code in ErrorCode); another reader status; RESULT_COMM_ERROR,
 *         RESULT_NO_PORT or RESULT_CRC_ERROR; RESULT_BAD_RESPONSE; RESULT_BAD_PARAM (nothing sent). On
 *         every result but RESULT_OK nothing is written but ErrorCode with 0x1B. */
VORLEX_C VORLEX_API int VORLEX_CALL ISO14443BSelect(unsigned char* ComAdr, unsigned char* PUPI, int Param1,
                                                    int Param2, int Param3, int Param4, int Param5,
                                                    unsigned char* CID, unsigned char* MBLI,
                                                    unsigned char* ErrorCode, int port);

/** Halts the card PUPI names (command 0x86). PUPI in, 4 bytes. Writes nothing but *ErrorCode.
 * \param[in] ComAdr 1 byte: the reader's bus address (0xFF reaches any reader); read, never written.
 * \param[in] PUPI 4 bytes: the card's PUPI.
 * \param[out] ErrorCode 1 byte, may be null: the card's or the protocol's error code (answer byte 3),
 *                       written only with status 0x1B; GetStatusText(VORLEX_FAMILY_ISO14443B, code) names
 *                       it.
 * \param[in] port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP.
 * \return RESULT_OK; 0x1B (the card's code in ErrorCode); another reader status; RESULT_COMM_ERROR,
 *         RESULT_NO_PORT or RESULT_CRC_ERROR; RESULT_BAD_RESPONSE; RESULT_BAD_PARAM (nothing sent). On
 *         every result but RESULT_OK nothing is written but ErrorCode with 0x1B. */
VORLEX_C VORLEX_API int VORLEX_CALL ISO14443BHalt(unsigned char* ComAdr, unsigned char* PUPI,
                                                  unsigned char* ErrorCode, int port);

/** Passes DataLen bytes of Data to the active card as they are (command 0x89: Option1, Option2,
 * DataLen, RespLen, then the data) and hands back what it answers, unframed.
 * \param DataLen low 8 bits; at most 246 (the frame's length byte), else RESULT_BAD_PARAM, nothing sent.
 * \param RespLen low 8 bits: how many answer bytes the caller wants; also sent to the reader.
 * \param[in] Data DataLen bytes (may be null when DataLen is 0).
 * \param[out] Response RespLen bytes (may be null when RespLen is 0): on RESULT_OK the answer from its byte
 *           3 on; where the answer holds fewer than RespLen data bytes the rest is set to 0. Nothing
 *           is written when RespLen is 0 or the result is not RESULT_OK. No count is handed back.
 * \param[in] ComAdr 1 byte: the reader's bus address (0xFF reaches any reader); read, never written.
 * \param[in] Option1 byte: request byte 4, sent unchanged (the emulated reader does not use it).
 * \param[in] Option2 byte: request byte 5, sent unchanged (the emulated reader does not use it).
 * \param[out] ErrorCode 1 byte, may be null: the card's or the protocol's error code (answer byte 3),
 *                       written only with status 0x1B; GetStatusText(VORLEX_FAMILY_ISO14443B, code) names
 *                       it.
 * \param[in] port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP.
 * \return RESULT_OK; 0x1B (the card's code in ErrorCode); another reader status; RESULT_COMM_ERROR,
 *         RESULT_NO_PORT or RESULT_CRC_ERROR; RESULT_BAD_RESPONSE; RESULT_BAD_PARAM (nothing sent). On
 *         every result but RESULT_OK nothing is written but ErrorCode with 0x1B. */
VORLEX_C VORLEX_API int VORLEX_CALL ISO14443BTransparentCmd(unsigned char* ComAdr, int Option1, int Option2,
                                                            int DataLen, int RespLen, unsigned char* Data,
                                                            unsigned char* Response, unsigned char* ErrorCode,
                                                            int port);

/** \} */

/* ---------------------------------------------------------------------------------------------- */
/* SRI512 and SRI4K memory cards.                                                                 */
/* ---------------------------------------------------------------------------------------------- */

/** \defgroup sri SRI512 and SRI4K memory cards
 * SRI512 and SRI4K memory cards (the reader's ISO14443B mode). Every request carries the family
 * code 0x11 as its state byte. The application runs the anticollision itself: initiate, or the
 * 16-slot call and slot markers, yield chip IDs; select takes one card by its chip ID; that card is
 * read and written block by block; completion or reset to inventory ends the exchange with it.
 *
 * Each returns RESULT_OK; the reader's status unchanged; RESULT_COMM_ERROR or RESULT_NO_PORT;
 * RESULT_CRC_ERROR; RESULT_BAD_PARAM (a null argument the call needs, nothing sent); or
 * RESULT_BAD_RESPONSE (a status-0 answer without the bytes the call hands back: 1 chip ID byte, 4
 * block bytes, 8 UID bytes; nothing written). Status 0x11 means the card or the protocol reported
 * an error: where the function has ErrorCode its code is written there (when ErrorCode is not
 * null) and nothing else is written. ComAdr is never written.
 * \{
 */

/** Initiate (command 0x01). ChipID out, 1 byte: the chip ID that answered, written only on RESULT_OK.
 * \param[in] ComAdr 1 byte: the reader's bus address (0xFF reaches any reader); read, never written.
 * \param[out] ChipID 1 byte: the chip ID that answered, written only on RESULT_OK.
 * \param[out] ErrorCode 1 byte, may be null: the card's error code (answer byte 3), written only with
 *                       status 0x11; GetStatusText(VORLEX_FAMILY_SRI, code) names it.
 * \param[in] port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP.
 * \return RESULT_OK; 0x11 (the card's code in ErrorCode where the function has one); another reader status;
 *         RESULT_COMM_ERROR, RESULT_NO_PORT or RESULT_CRC_ERROR; RESULT_BAD_RESPONSE; RESULT_BAD_PARAM
 *         (nothing sent). On every result but RESULT_OK nothing is written but ErrorCode with 0x11. */
VORLEX_C VORLEX_API int VORLEX_CALL SRI512_4K_Initiate(unsigned char* ComAdr, unsigned char* ChipID,
                                                       unsigned char* ErrorCode, int port);

/** Selects the card with chip ID *ChipID (command 0x02).
 * \param[in,out] ChipID 1 byte: read before the exchange; on RESULT_OK the chip ID of the answer. On any
 *         other result it keeps the caller's value.
 * \param[in] ComAdr 1 byte: the reader's bus address (0xFF reaches any reader); read, never written.
 * \param[out] ErrorCode 1 byte, may be null: the card's error code (answer byte 3), written only with
 *                       status 0x11; GetStatusText(VORLEX_FAMILY_SRI, code) names it.
 * \param[in] port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP.
 * \return RESULT_OK; 0x11 (the card's code in ErrorCode where the function has one); another reader status;
 *         RESULT_COMM_ERROR, RESULT_NO_PORT or RESULT_CRC_ERROR; RESULT_BAD_RESPONSE; RESULT_BAD_PARAM
 *         (nothing sent). On every result but RESULT_OK nothing is written but ErrorCode with 0x11. */
VORLEX_C VORLEX_API int VORLEX_CALL SRI512_4K_Select(unsigned char* ComAdr, unsigned char* ChipID,
                                                     unsigned char* ErrorCode, int port);

/** Completion (command 0x03): the selected card leaves the exchange until the field is reset.
 * A card error (0x11) is returned as the status; its code is not handed out.
 * \param[in] ComAdr 1 byte: the reader's bus address (0xFF reaches any reader); read, never written.
 * \param[in] port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP.
 * \return RESULT_OK; 0x11 (the card's code in ErrorCode where the function has one); another reader status;
 *         RESULT_COMM_ERROR, RESULT_NO_PORT or RESULT_CRC_ERROR; RESULT_BAD_RESPONSE; RESULT_BAD_PARAM
 *         (nothing sent). On every result but RESULT_OK nothing is written but ErrorCode with 0x11. */
VORLEX_C VORLEX_API int VORLEX_CALL SRI512_4K_Completion(unsigned char* ComAdr, int port);

/** Reads block BlockNum (low 8 bits) of the selected card (command 0x04).
 * \param[out] Data 4 bytes: the block in card order, written only on RESULT_OK.
 * \param[in] ComAdr 1 byte: the reader's bus address (0xFF reaches any reader); read, never written.
 * \param[in] BlockNum byte: the block (SRI512 0-15, SRI4K 0-127).
 * \param[out] ErrorCode 1 byte, may be null: the card's error code (answer byte 3), written only with
 *                       status 0x11; GetStatusText(VORLEX_FAMILY_SRI, code) names it.
 * \param[in] port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP.
 * \return RESULT_OK; 0x11 (the card's code in ErrorCode where the function has one); another reader status;
 *         RESULT_COMM_ERROR, RESULT_NO_PORT or RESULT_CRC_ERROR; RESULT_BAD_RESPONSE; RESULT_BAD_PARAM
 *         (nothing sent). On every result but RESULT_OK nothing is written but ErrorCode with 0x11. */
VORLEX_C VORLEX_API int VORLEX_CALL SRI512_4K_ReadBlock(unsigned char* ComAdr, int BlockNum,
                                                        unsigned char* Data, unsigned char* ErrorCode,
                                                        int port);

/** Writes the 4 bytes of Data (in, card order) to block BlockNum (low 8 bits) of the selected card
 * (command 0x05). Writes nothing; a card error (0x11) is returned as the status, its code is not
 * handed out.
 * \param[in] ComAdr 1 byte: the reader's bus address (0xFF reaches any reader); read, never written.
 * \param[in] BlockNum byte: the block (SRI512 0-15, SRI4K 0-127).
 * \param[in] Data 4 bytes, card order.
 * \param[in] port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP.
 * \return RESULT_OK; 0x11 (the card's code in ErrorCode where the function has one); another reader status;
 *         RESULT_COMM_ERROR, RESULT_NO_PORT or RESULT_CRC_ERROR; RESULT_BAD_RESPONSE; RESULT_BAD_PARAM
 *         (nothing sent). On every result but RESULT_OK nothing is written but ErrorCode with 0x11. */
VORLEX_C VORLEX_API int VORLEX_CALL SRI512_4K_WriteBlock(unsigned char* ComAdr, int BlockNum,
                                                         unsigned char* Data, int port);

/** Reads the selected card's UID (command 0x08).
 * \param[out] UID 8 bytes in answer order, written only on RESULT_OK.
 * \param[in] ComAdr 1 byte: the reader's bus address (0xFF reaches any reader); read, never written.
 * \param[out] ErrorCode 1 byte, may be null: the card's error code (answer byte 3), written only with
 *                       status 0x11; GetStatusText(VORLEX_FAMILY_SRI, code) names it.
 * \param[in] port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP.
 * \return RESULT_OK; 0x11 (the card's code in ErrorCode where the function has one); another reader status;
 *         RESULT_COMM_ERROR, RESULT_NO_PORT or RESULT_CRC_ERROR; RESULT_BAD_RESPONSE; RESULT_BAD_PARAM
 *         (nothing sent). On every result but RESULT_OK nothing is written but ErrorCode with 0x11. */
VORLEX_C VORLEX_API int VORLEX_CALL SRI512_4K_GetUID(unsigned char* ComAdr, unsigned char* UID,
                                                     unsigned char* ErrorCode, int port);

/** Reset to inventory (command 0x09): the selected card goes back to the anticollision.
 * A card error (0x11) is returned as the status; its code is not handed out.
 * \param[in] ComAdr 1 byte: the reader's bus address (0xFF reaches any reader); read, never written.
 * \param[in] port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP.
 * \return RESULT_OK; 0x11 (the card's code in ErrorCode where the function has one); another reader status;
 *         RESULT_COMM_ERROR, RESULT_NO_PORT or RESULT_CRC_ERROR; RESULT_BAD_RESPONSE; RESULT_BAD_PARAM
 *         (nothing sent). On every result but RESULT_OK nothing is written but ErrorCode with 0x11. */
VORLEX_C VORLEX_API int VORLEX_CALL SRI512_4K_ResetToInventory(unsigned char* ComAdr, int port);

/** The 16-slot call (command 0x0A): the cards spread over 16 slots; the one in slot 0 answers.
 * \param[out] ChipID 1 byte: the chip ID that answered, written only on RESULT_OK.
 * \param[in] ComAdr 1 byte: the reader's bus address (0xFF reaches any reader); read, never written.
 * \param[out] ErrorCode 1 byte, may be null: the card's error code (answer byte 3), written only with
 *                       status 0x11; GetStatusText(VORLEX_FAMILY_SRI, code) names it.
 * \param[in] port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP.
 * \return RESULT_OK; 0x11 (the card's code in ErrorCode where the function has one); another reader status;
 *         RESULT_COMM_ERROR, RESULT_NO_PORT or RESULT_CRC_ERROR; RESULT_BAD_RESPONSE; RESULT_BAD_PARAM
 *         (nothing sent). On every result but RESULT_OK nothing is written but ErrorCode with 0x11. */
VORLEX_C VORLEX_API int VORLEX_CALL SRI512_4K_PCall16(unsigned char* ComAdr, unsigned char* ChipID,
                                                      unsigned char* ErrorCode, int port);

/** The slot marker for slot Slot (low 8 bits) after a 16-slot call (command 0x0B).
 * \param[out] ChipID 1 byte: the chip ID that answered in that slot, written only on RESULT_OK.
 * \param[in] ComAdr 1 byte: the reader's bus address (0xFF reaches any reader); read, never written.
 * \param[in] Slot byte: the slot, 0-15.
 * \param[out] ErrorCode 1 byte, may be null: the card's error code (answer byte 3), written only with
 *                       status 0x11; GetStatusText(VORLEX_FAMILY_SRI, code) names it.
 * \param[in] port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP.
 * \return RESULT_OK; 0x11 (the card's code in ErrorCode where the function has one); another reader status;
 *         RESULT_COMM_ERROR, RESULT_NO_PORT or RESULT_CRC_ERROR; RESULT_BAD_RESPONSE; RESULT_BAD_PARAM
 *         (nothing sent). On every result but RESULT_OK nothing is written but ErrorCode with 0x11. */
VORLEX_C VORLEX_API int VORLEX_CALL SRI512_4K_SlotMarker(unsigned char* ComAdr, int Slot,
                                                         unsigned char* ChipID, unsigned char* ErrorCode,
                                                         int port);

/** \} */

/* ---------------------------------------------------------------------------------------------- */
/* DES block cipher.                                                                              */
/* ---------------------------------------------------------------------------------------------- */

/** \defgroup des DES block cipher
 * DES block cipher. Takes no lock, keeps no state; any number of threads may call it at once.
 * \{
 */

/** Enciphers or deciphers a run of 8-byte blocks with DES (FIPS 46-3), chained from an all-zero
 * vector. Also the cipher of the DESFire functions. Neither the time taken nor the memory touched
 * depends on the key or the data: a key with equal halves takes as long as any other.
 * \param[in] Key 16 bytes: K1 = bytes 0-7, K2 = bytes 8-15. Equal halves: single DES with K1; else
 *            two-key Triple DES (encipher E K1, D K2, E K1; decipher D K1, E K2, D K1). Parity bits
 *            are ignored; weak keys are used as they are.
 * \param KeyLen not read: the key is always 16 bytes.
 * \param[in] Input Length bytes.
 * \param Length only its low 8 bits count (n = Length mod 256, at most 248); n must be a multiple of 8.
 * \param[out] Output n bytes; may be the same buffer as Input.
 * \param Chaining non-zero: the vector V is XORed into each input block before the cipher, and the
 *            output block becomes the next V; zero: V is XORed into the cipher's output, and the
 *            input block becomes the next V.
 * \param Direction non-zero: encipher; zero: decipher.
 *            Chaining 1 / Direction 1 is CBC encryption and 0 / 0 CBC decryption; a single block
 *            (n = 8) is the plain cipher whatever Chaining says.
 * \return RESULT_OK, with n bytes written; also RESULT_OK with nothing written when n is 0 or not a
 * multiple of 8; RESULT_BAD_PARAM (nothing written) when there is a block to process and Key, Input
 * or Output is null. */
VORLEX_C VORLEX_API int VORLEX_CALL Des(unsigned char* Key, int KeyLen, unsigned char* Input, int Length,
                                        unsigned char* Output, int Chaining, int Direction);

/** \} */

/* ---------------------------------------------------------------------------------------------- */
/* DESFire key diversification.                                                                   */
/* ---------------------------------------------------------------------------------------------- */

/** \defgroup diversify DESFire key diversification
 * Card keys derived from a master key (NXP AN10922). Takes no lock, keeps no state; any number of
 * threads may call it at once.
 * \{
 */

/** Key types of the DESFire functions that take one. */
enum DesfireKeyType {
  DESFIRE_KEY_2K3DES = 0, /**< two-key Triple DES, 16 bytes (equal halves: single DES) */
  DESFIRE_KEY_3K3DES = 1, /**< three-key Triple DES, 24 bytes */
  DESFIRE_KEY_AES = 2     /**< AES-128, 16 bytes */
};

/** Derives a card's own key from a master key and what identifies the card (NXP AN10922): for each
 * cipher block of the key, the CMAC under the master key of a constant byte (AES 0x01; 2K3DES 0x21,
 * 0x22; 3K3DES 0x31, 0x32, 0x33), the input and 80 00... padding to two cipher blocks. A host keeps
 * only the master key and derives each card's key again from the same input; one card's key, if
 * found out, gives away no other. Sends nothing.
 * \param KeyType DESFIRE_KEY_2K3DES, DESFIRE_KEY_3K3DES or DESFIRE_KEY_AES.
 * \param[in] MasterKey the master key: 16, 24 or 16 bytes by KeyType.
 * \param[in] Input InputLen bytes: the diversification input (for example UID, application ID and a
 *            system name); the same bytes must be used when the card is personalised.
 * \param InputLen 1-31 for AES, 1-15 for the Triple DES types (the input and its constant must fit
 *            two cipher blocks).
 * \param[out] Key 16, 24 or 16 bytes by KeyType: the diversified key. For the Triple DES types the
 *            low bits of its first 8 bytes, where DESFire keeps a key's version, are those of
 *            MasterKey: the diversified key has the master key's version. May be the same buffer as
 *            MasterKey or Input.
 * \return RESULT_OK with Key written; RESULT_BAD_PARAM (nothing written) for an unknown KeyType, a
 * null pointer or an InputLen outside its range. */
VORLEX_C VORLEX_API int VORLEX_CALL Desfire_DiversifyKey(int KeyType, unsigned char* MasterKey,
                                                         unsigned char* Input, int InputLen,
                                                         unsigned char* Key);

/** \} */

/* ---------------------------------------------------------------------------------------------- */
/* NDEF messages.                                                                                 */
/* ---------------------------------------------------------------------------------------------- */

/** \defgroup ndef NDEF messages
 * The NFC Forum Data Exchange Format: URI and Text record payloads, messages of records, the TLV
 * that holds a message in the data area of a Type 2 tag (Ultralight pages) or Type 5 tag (ISO15693
 * blocks), and the NDEF file of a Type 4 tag. These touch no reader and take no lock; they read and
 * write only the buffers they are given, and any number of threads may call them at once.
 *
 * Buffers: every input is a pointer and a length (a pointer may be null when its length is 0);
 * every output is a caller-owned buffer with its size and an out-length. When an output buffer is
 * too small the function returns RESULT_BAD_PARAM, writes the length it needs to the out-length and
 * nothing else, so that a caller may first ask with a size of 0 (and a null buffer). A function
 * never writes outside a buffer, and on any failure writes no output but those named.
 *
 * Malformed input (bytes read from a tag) gives RESULT_BAD_RESPONSE with its reason, an
 * NDEF_ERROR_... code, in ErrorCode (1 byte, may be null); GetStatusText(VORLEX_FAMILY_NDEF, code)
 * names the reason. ErrorCode is written on RESULT_BAD_RESPONSE only.
 * \{
 */

/** Type name formats: the low 3 bits of a record's header. */
enum NdefTnf {
  NDEF_TNF_EMPTY = 0x00,        /**< no type, ID or payload */
  NDEF_TNF_WELL_KNOWN = 0x01,   /**< an NFC Forum well-known type ("U" URI, "T" Text) */
  NDEF_TNF_MEDIA = 0x02,        /**< a media type ("text/plain") */
  NDEF_TNF_ABSOLUTE_URI = 0x03, /**< the type is an absolute URI */
  NDEF_TNF_EXTERNAL = 0x04,     /**< an NFC Forum external type ("example.com:t") */
  NDEF_TNF_UNKNOWN = 0x05,      /**< no type */
  NDEF_TNF_UNCHANGED = 0x06     /**< the middle and last chunks of a chunked record */
};

/** Why bytes are no NDEF message, TLV area or file: ErrorCode after RESULT_BAD_RESPONSE. */
enum NdefErrorCode {
  NDEF_ERROR_EMPTY_MESSAGE = 0x01, /**< the message has no byte */
  NDEF_ERROR_NO_MB = 0x02,         /**< the first record lacks MB (message begin) */
  NDEF_ERROR_MB_AGAIN = 0x03,      /**< MB set on a record after the first */
  NDEF_ERROR_NO_ME = 0x04,         /**< the message ends without a record with ME (message end) */
  NDEF_ERROR_AFTER_ME = 0x05,      /**< bytes after the record with ME */
  NDEF_ERROR_CHUNKED = 0x06,       /**< a chunked record (CF): chunks are not joined */
  NDEF_ERROR_TNF = 0x07,           /**< type name format 6 (unchanged) outside a chunk, or 7 */
  NDEF_ERROR_HEADER_CUT = 0x08,    /**< the message ends inside a record's header */
  NDEF_ERROR_RECORD_CUT = 0x09,    /**< a record's type, ID or payload runs past the message */
  NDEF_ERROR_EMPTY_RECORD = 0x0A,  /**< an empty record (TNF 0) with a type, ID or payload */
  NDEF_ERROR_NO_NDEF_TLV = 0x10,   /**< no NDEF TLV before the terminator or the area's end */
  NDEF_ERROR_NDEF_TLV_CUT = 0x11,  /**< the NDEF TLV runs past the end of the area */
  NDEF_ERROR_TLV_CUT = 0x12,       /**< a TLV before the NDEF TLV runs past the end of the area */
  NDEF_ERROR_NLEN_CUT = 0x13,      /**< a Type 4 file shorter than its NLEN says */
  NDEF_ERROR_EMPTY_PAYLOAD = 0x20, /**< a URI or Text payload without its first byte */
  NDEF_ERROR_URI_PREFIX = 0x21,    /**< a URI prefix code the URI record reserves (0x24-0xFF) */
  NDEF_ERROR_LANGUAGE_CUT = 0x22   /**< a Text payload shorter than its language code's length */
};

/** The payload of a URI record (well-known type "U"): the code of the longest standard prefix the
 * URI starts with ("https://www." 0x02, "tel:" 0x05, ... 0x00 for none), then the rest of the URI.
 * \param[in] Uri UriLen bytes: the URI (UTF-8, no NUL needed).
 * \param UriLen the count of bytes in Uri.
 * \param[out] Payload PayloadSize bytes: on RESULT_OK the payload.
 * \param PayloadSize the room in Payload.
 * \param[out] PayloadLen on RESULT_OK the count of bytes in Payload (at most UriLen + 1); on a
 *            Payload too small the count needed.
 * \return RESULT_OK; RESULT_BAD_PARAM for a null pointer where bytes are needed or a Payload too small. */
VORLEX_C VORLEX_API int VORLEX_CALL Ndef_EncodeUri(const unsigned char* Uri, unsigned int UriLen,
                                                   unsigned char* Payload, unsigned int PayloadSize,
                                                   unsigned int* PayloadLen);

/** The URI a URI record's payload holds, its prefix code written out.
 * \param[in] Payload PayloadLen bytes: the payload of a record of well-known type "U".
 * \param PayloadLen the count of bytes in Payload.
 * \param[out] Uri UriSize bytes: on RESULT_OK the URI (no NUL added).
 * \param UriSize the room in Uri.
 * \param[out] UriLen on RESULT_OK the count of bytes in Uri (at most PayloadLen + 25); on a Uri too
 *            small the count needed.
 * \param[out] ErrorCode 1 byte, may be null: on RESULT_BAD_RESPONSE NDEF_ERROR_EMPTY_PAYLOAD or
 *            NDEF_ERROR_URI_PREFIX.
 * \return RESULT_OK; RESULT_BAD_RESPONSE for a payload that is no URI; RESULT_BAD_PARAM for a null
 * pointer or a Uri too small. */
VORLEX_C VORLEX_API int VORLEX_CALL Ndef_DecodeUri(const unsigned char* Payload, unsigned int PayloadLen,
                                                   unsigned char* Uri, unsigned int UriSize,
                                                   unsigned int* UriLen, unsigned char* ErrorCode);

/** The payload of a Text record (well-known type "T"): the status byte (bit 7 set for UTF-16, bits
 * 5-0 the language code's length), the language code, the text.
 * \param[in] Lang LangLen bytes: the language code ("en", "de-CH"), printable US-ASCII.
 * \param LangLen 1-63.
 * \param[in] Text TextLen bytes: the text in UTF-8.
 * \param TextLen the count of bytes in Text.
 * \param Utf16 zero: the text is written as UTF-8, as it is given; non-zero: as UTF-16, big-endian,
 *            without a byte order mark (Text must then be valid UTF-8).
 * \param[out] Payload PayloadSize bytes: on RESULT_OK the payload.
 * \param PayloadSize the room in Payload.
 * \param[out] PayloadLen on RESULT_OK the count of bytes in Payload (at most 1 + LangLen +
 *            2 x TextLen); on a Payload too small the count needed.
 * \return RESULT_OK; RESULT_BAD_PARAM for a language code outside 1-63 printable US-ASCII bytes, a
 * Text that is not UTF-8 when Utf16 is set, a null pointer or a Payload too small. */
VORLEX_C VORLEX_API int VORLEX_CALL Ndef_EncodeText(const unsigned char* Lang, unsigned int LangLen,
                                                    const unsigned char* Text, unsigned int TextLen,
                                                    int Utf16, unsigned char* Payload,
                                                    unsigned int PayloadSize, unsigned int* PayloadLen);

/** The language code and the text of a Text record's payload, the text as UTF-8: a UTF-16 text is
 * converted (big-endian, or as its byte order mark says), each unpaired surrogate and a last odd
 * byte becoming U+FFFD; a UTF-8 text is copied as it is.
 * \param[in] Payload PayloadLen bytes: the payload of a record of well-known type "T".
 * \param PayloadLen the count of bytes in Payload.
 * \param[out] Lang 63 bytes: on RESULT_OK the language code (no NUL added).
 * \param[out] LangLen on RESULT_OK the count of bytes in Lang, 0-63.
 * \param[out] Text TextSize bytes: on RESULT_OK the text in UTF-8 (no NUL added).
 * \param TextSize the room in Text.
 * \param[out] TextLen on RESULT_OK the count of bytes in Text (at most 3 x PayloadLen / 2 + 3); on a
 *            Text too small the count needed.
 * \param[out] ErrorCode 1 byte, may be null: on RESULT_BAD_RESPONSE NDEF_ERROR_EMPTY_PAYLOAD or
 *            NDEF_ERROR_LANGUAGE_CUT.
 * \return RESULT_OK; RESULT_BAD_RESPONSE for a payload that is no Text; RESULT_BAD_PARAM for a null
 * pointer or a Text too small. */
VORLEX_C VORLEX_API int VORLEX_CALL Ndef_DecodeText(const unsigned char* Payload, unsigned int PayloadLen,
                                                    unsigned char* Lang, unsigned int* LangLen,
                                                    unsigned char* Text, unsigned int TextSize,
                                                    unsigned int* TextLen, unsigned char* ErrorCode);

/** Appends a record to a message: the first record gets MB, the record appended gets ME and the
 * record before it loses its ME, so that the bytes are a whole message after every call. A payload
 * under 256 bytes makes a short record (SR); an ID makes IL set. Chunked records are not made.
 * \param[in,out] Message MessageSize bytes: its first MessageLen bytes are the message so far (a
 *            whole message this function made, or nothing); on RESULT_OK the record follows them.
 * \param MessageSize the room in Message.
 * \param MessageLen the count of bytes of the message so far, 0 to start one.
 * \param Tnf the type name format, NDEF_TNF_EMPTY to NDEF_TNF_UNKNOWN.
 * \param[in] Type TypeLen bytes: the record type ("U", "T", "text/plain").
 * \param TypeLen 0-255 (0 with NDEF_TNF_EMPTY and NDEF_TNF_UNKNOWN).
 * \param[in] Id IdLen bytes: the record's ID.
 * \param IdLen 0-255; 0 for none.
 * \param[in] Payload PayloadLen bytes: the payload.
 * \param PayloadLen the count of bytes in Payload.
 * \param[out] NewLen on RESULT_OK the count of bytes of the message with the record; on a Message
 *            too small the count needed.
 * \return RESULT_OK; RESULT_BAD_PARAM (nothing written but NewLen when Message is too small) for a
 * Tnf outside 0-5, an empty record with content, a type or ID over 255 bytes, a MessageLen over
 * MessageSize, a first MessageLen bytes that are no whole message, a null pointer or a Message too
 * small. */
VORLEX_C VORLEX_API int VORLEX_CALL Ndef_AppendRecord(unsigned char* Message, unsigned int MessageSize,
                                                      unsigned int MessageLen, int Tnf,
                                                      const unsigned char* Type, unsigned int TypeLen,
                                                      const unsigned char* Id, unsigned int IdLen,
                                                      const unsigned char* Payload, unsigned int PayloadLen,
                                                      unsigned int* NewLen);

/** Reads the record at Offset of a message, for a walk from Offset 0 until Offset reaches
 * MessageLen: the type, ID and payload stay in Message, named by their offsets. Checks the message
 * as it goes: MB on the record at 0 and on no other, ME on the last record and no byte after it.
 * \param[in] Message MessageLen bytes: the message.
 * \param MessageLen the count of bytes in Message.
 * \param[in,out] Offset where the record starts: 0 for the first; on RESULT_OK where the next one
 *            starts, MessageLen after the last.
 * \param[out] Tnf on RESULT_OK the type name format (NDEF_TNF_EMPTY to NDEF_TNF_UNKNOWN).
 * \param[out] TypeAt on RESULT_OK the offset of the type in Message.
 * \param[out] TypeLen on RESULT_OK the count of bytes of the type.
 * \param[out] IdAt on RESULT_OK the offset of the ID in Message.
 * \param[out] IdLen on RESULT_OK the count of bytes of the ID, 0 for none.
 * \param[out] PayloadAt on RESULT_OK the offset of the payload in Message.
 * \param[out] PayloadLen on RESULT_OK the count of bytes of the payload.
 * \param[out] ErrorCode 1 byte, may be null: on RESULT_BAD_RESPONSE one of NDEF_ERROR_EMPTY_MESSAGE
 *            to NDEF_ERROR_EMPTY_RECORD.
 * \return RESULT_OK; RESULT_BAD_RESPONSE for a record or message that is malformed, an empty message
 * among them (only ErrorCode written); RESULT_BAD_PARAM for a null pointer or an Offset at or past
 * the end of a message that is not empty. */
VORLEX_C VORLEX_API int VORLEX_CALL Ndef_NextRecord(const unsigned char* Message, unsigned int MessageLen,
                                                    unsigned int* Offset, int* Tnf, unsigned int* TypeAt,
                                                    unsigned int* TypeLen, unsigned int* IdAt,
                                                    unsigned int* IdLen, unsigned int* PayloadAt,
                                                    unsigned int* PayloadLen, unsigned char* ErrorCode);

/** The TLV area for a message on a Type 2 or Type 5 tag: the NDEF TLV (tag 0x03; the length in one
 * byte under 255, else 0xFF and two bytes, most significant first), the message, the terminator
 * TLV 0xFE.
 * \param[in] Message MessageLen bytes: the message (0 bytes: an empty NDEF TLV, as on a blank tag).
 * \param MessageLen 0-65534.
 * \param[out] Area AreaSize bytes: on RESULT_OK the TLVs.
 * \param AreaSize the room in Area.
 * \param[out] AreaLen on RESULT_OK the count of bytes in Area (MessageLen + 3, or + 5 from 255);
 *            on an Area too small the count needed.
 * \return RESULT_OK; RESULT_BAD_PARAM for a MessageLen over 65534, a null pointer or an Area too small. */
VORLEX_C VORLEX_API int VORLEX_CALL Ndef_WrapTlv(const unsigned char* Message, unsigned int MessageLen,
                                                 unsigned char* Area, unsigned int AreaSize,
                                                 unsigned int* AreaLen);

/** Where the message of the first NDEF TLV in a Type 2 or Type 5 tag's data area lies. NULL TLVs
 * (0x00, one byte) are passed over, and so are lock control, memory control, proprietary and other
 * TLVs, by their length (one byte, or 0xFF and two); the terminator TLV 0xFE ends the search.
 * \param[in] Area AreaLen bytes: the data area (a Type 2 tag's from page 4, a Type 5 tag's after
 *            its capability container).
 * \param AreaLen the count of bytes in Area.
 * \param[out] MessageAt on RESULT_OK the offset of the message in Area.
 * \param[out] MessageLen on RESULT_OK the count of bytes of the message (0: an empty NDEF TLV).
 * \param[out] ErrorCode 1 byte, may be null: on RESULT_BAD_RESPONSE NDEF_ERROR_NO_NDEF_TLV,
 *            NDEF_ERROR_NDEF_TLV_CUT or NDEF_ERROR_TLV_CUT.
 * \return RESULT_OK; RESULT_BAD_RESPONSE when no whole NDEF TLV is found; RESULT_BAD_PARAM for a
 * null pointer. */
VORLEX_C VORLEX_API int VORLEX_CALL Ndef_FindTlv(const unsigned char* Area, unsigned int AreaLen,
                                                 unsigned int* MessageAt, unsigned int* MessageLen,
                                                 unsigned char* ErrorCode);

/** The contents of a Type 4 tag's NDEF file for a message: NLEN, the message's length in two
 * bytes (most significant first), then the message.
 * \param[in] Message MessageLen bytes: the message (0 bytes: an empty file, NLEN 0).
 * \param MessageLen 0-65533.
 * \param[out] File FileSize bytes: on RESULT_OK the file's contents.
 * \param FileSize the room in File.
 * \param[out] FileLen on RESULT_OK the count of bytes in File (MessageLen + 2); on a File too small
 *            the count needed.
 * \return RESULT_OK; RESULT_BAD_PARAM for a MessageLen over 65533, a null pointer or a File too small. */
VORLEX_C VORLEX_API int VORLEX_CALL Ndef_WrapType4File(const unsigned char* Message, unsigned int MessageLen,
                                                       unsigned char* File, unsigned int FileSize,
                                                       unsigned int* FileLen);

/** Where the message lies in a Type 4 tag's NDEF file, by its NLEN.
 * \param[in] File FileLen bytes: the file from its first byte (all of it, or at least NLEN + 2 bytes).
 * \param FileLen the count of bytes in File.
 * \param[out] MessageAt on RESULT_OK the offset of the message in File: 2.
 * \param[out] MessageLen on RESULT_OK NLEN, the count of bytes of the message (0: no message).
 * \param[out] ErrorCode 1 byte, may be null: on RESULT_BAD_RESPONSE NDEF_ERROR_NLEN_CUT.
 * \return RESULT_OK; RESULT_BAD_RESPONSE for a file under 2 bytes or shorter than NLEN + 2;
 * RESULT_BAD_PARAM for a null pointer. */
VORLEX_C VORLEX_API int VORLEX_CALL Ndef_ReadType4File(const unsigned char* File, unsigned int FileLen,
                                                       unsigned int* MessageAt, unsigned int* MessageLen,
                                                       unsigned char* ErrorCode);

/** \} */

/* ---------------------------------------------------------------------------------------------- */
/* ISO14443-4 processor cards.                                                                    */
/* ---------------------------------------------------------------------------------------------- */

/** \defgroup iso14443_4 ISO14443-4 processor cards
 * ISO14443-4 processor cards. Activate the card first (ChangeTo14443A, ISO14443ARequest,
 * anticollision and select). Every block goes to the card through ISO14443ATransparentCmd with
 * Option1 0xCF and Option2 0x0F; the card's answer block comes back in Response as it is (control
 * byte first; for an I-block: control byte, CID, answer data, SW1 SW2). The library builds no
 * APDU and retries nothing: the caller gives the whole APDU and reads the status words.
 *
 * State of the connection (each port index has its own, made when it opens):
 *  - the card identifier the I-blocks carry, 0 when the connection opens, set only by SetRATS28;
 *  - the I-block control byte (0x0A block 0 / 0x0B block 1, 0x0B when the connection opens, so the
 *    first I-block is 0x0A), shared with the DESFire functions: each APDU sender except GetChallenge28
 * toggles it, GetChallenge28 sends block 0 and goes on from there, SetPPS28 restarts at block 0. The change
 *    is made before the exchange and stays whatever its outcome.
 *
 * All senders take: ComAdr (reader address, read only), Data (in, DataLen bytes), DataLen (low 8
 * bits used), Response (out, up to 251 bytes), RespLen (in/out: set to the sender's expected answer
 * length before sending - except SendWTX28, which sends the caller's value - and on status 0 with
 * at least one answer byte the count of bytes in Response), ErrorCode (out: the code on status
 * 0x10, the card did not answer or the channel failed; may be null), port.
 * Each returns what ISO14443ATransparentCmd returns: RESULT_OK (the card answered, whatever its
 * status words), 0x10 with ErrorCode, another reader status, RESULT_COMM_ERROR, RESULT_NO_PORT,
 * RESULT_CRC_ERROR (nothing written on these three) - or RESULT_BAD_PARAM, with nothing sent and
 * no state changed, for a null ComAdr, Response or RespLen, a null Data with DataLen above 0, a
 * block over 246 bytes, an APDU over 98 bytes or a RATS shorter than 2 bytes.
 * \{
 */

/** Sends the RATS in Data as it is (normally 0xE0 and a parameter byte whose low 4 bits are the CID)
 * and takes the low 4 bits of Data[1] as the card identifier for the I-blocks that follow. Expected
 * answer length 16. Response receives the ATS. The block number is left alone.
 * \param[in] ComAdr 1 byte: the reader's bus address (0xFF reaches any reader); read, never written.
 * \param[in] Data DataLen bytes: the block or APDU.
 * \param[in] DataLen the count of Data bytes (low 8 bits).
 * \param[out] Response up to 251 bytes: the card's answer block, on status 0.
 * \param[in,out] RespLen preset by the sender to its expected answer length (SendWTX28: sent as the caller
 *                        gives it); on status 0 with at least one answer byte the count of bytes in
 *                        Response.
 * \param[out] ErrorCode 1 byte, may be null: the reader's code with status 0x10 (the card did not answer or
 *                       the channel failed); written on no other path.
 * \param[in] port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP.
 * \return what ISO14443ATransparentCmd returns: RESULT_OK (the card answered, whatever its status words),
 *         0x10 with ErrorCode, another reader status, RESULT_COMM_ERROR, RESULT_NO_PORT, RESULT_CRC_ERROR
 *         (nothing written on these three), or RESULT_BAD_PARAM (nothing sent, no state changed). */
VORLEX_C VORLEX_API int VORLEX_CALL SetRATS28(unsigned char* ComAdr, unsigned char* Data, int DataLen,
                                              unsigned char* Response, unsigned char* RespLen,
                                              unsigned char* ErrorCode, int port);
/** Sends the PPS request in Data as it is, after restarting the block numbering (the next I-block is
 * block 0). Expected answer length 16.
 * \param[in] ComAdr 1 byte: the reader's bus address (0xFF reaches any reader); read, never written.
 * \param[in] Data DataLen bytes: the block or APDU.
 * \param[in] DataLen the count of Data bytes (low 8 bits).
 * \param[out] Response up to 251 bytes: the card's answer block, on status 0.
 * \param[in,out] RespLen preset by the sender to its expected answer length (SendWTX28: sent as the caller
 *                        gives it); on status 0 with at least one answer byte the count of bytes in
 *                        Response.
 * \param[out] ErrorCode 1 byte, may be null: the reader's code with status 0x10 (the card did not answer or
 *                       the channel failed); written on no other path.
 * \param[in] port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP.
 * \return what ISO14443ATransparentCmd returns: RESULT_OK (the card answered, whatever its status words),
 *         0x10 with ErrorCode, another reader status, RESULT_COMM_ERROR, RESULT_NO_PORT, RESULT_CRC_ERROR
 *         (nothing written on these three), or RESULT_BAD_PARAM (nothing sent, no state changed). */
VORLEX_C VORLEX_API int VORLEX_CALL SetPPS28(unsigned char* ComAdr, unsigned char* Data, int DataLen,
                                             unsigned char* Response, unsigned char* RespLen,
                                             unsigned char* ErrorCode, int port);
/** Sends the APDU (GET CHALLENGE) as I-block 0x0A, CID, Data - always block 0 - and the numbering
 * goes on from block 0. Expected answer length 8.
 * \param[in] ComAdr 1 byte: the reader's bus address (0xFF reaches any reader); read, never written.
 * \param[in] Data DataLen bytes: the block or APDU.
 * \param[in] DataLen the count of Data bytes (low 8 bits).
 * \param[out] Response up to 251 bytes: the card's answer block, on status 0.
 * \param[in,out] RespLen preset by the sender to its expected answer length (SendWTX28: sent as the caller
 *                        gives it); on status 0 with at least one answer byte the count of bytes in
 *                        Response.
 * \param[out] ErrorCode 1 byte, may be null: the reader's code with status 0x10 (the card did not answer or
 *                       the channel failed); written on no other path.
 * \param[in] port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP.
 * \return what ISO14443ATransparentCmd returns: RESULT_OK (the card answered, whatever its status words),
 *         0x10 with ErrorCode, another reader status, RESULT_COMM_ERROR, RESULT_NO_PORT, RESULT_CRC_ERROR
 *         (nothing written on these three), or RESULT_BAD_PARAM (nothing sent, no state changed). */
VORLEX_C VORLEX_API int VORLEX_CALL GetChallenge28(unsigned char* ComAdr, unsigned char* Data, int DataLen,
                                                   unsigned char* Response, unsigned char* RespLen,
                                                   unsigned char* ErrorCode, int port);
/** Send the APDU as the next I-block [control byte, CID, Data]; expected answer length 4. The four
 * names behave alike; the name says which APDU the caller means to send.
 * \param[in] ComAdr 1 byte: the reader's bus address (0xFF reaches any reader); read, never written.
 * \param[in] Data DataLen bytes: the block or APDU.
 * \param[in] DataLen the count of Data bytes (low 8 bits).
 * \param[out] Response up to 251 bytes: the card's answer block, on status 0.
 * \param[in,out] RespLen preset by the sender to its expected answer length (SendWTX28: sent as the caller
 *                        gives it); on status 0 with at least one answer byte the count of bytes in
 *                        Response.
 * \param[out] ErrorCode 1 byte, may be null: the reader's code with status 0x10 (the card did not answer or
 *                       the channel failed); written on no other path.
 * \param[in] port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP.
 * \return what ISO14443ATransparentCmd returns: RESULT_OK (the card answered, whatever its status words),
 *         0x10 with ErrorCode, another reader status, RESULT_COMM_ERROR, RESULT_NO_PORT, RESULT_CRC_ERROR
 *         (nothing written on these three), or RESULT_BAD_PARAM (nothing sent, no state changed). */
VORLEX_C VORLEX_API int VORLEX_CALL Select28(unsigned char* ComAdr, unsigned char* Data, int DataLen,
                                             unsigned char* Response, unsigned char* RespLen,
                                             unsigned char* ErrorCode, int port);
/** \copydoc Select28 */
VORLEX_C VORLEX_API int VORLEX_CALL ExternalAuthenticate28(unsigned char* ComAdr, unsigned char* Data,
                                                           int DataLen, unsigned char* Response,
                                                           unsigned char* RespLen, unsigned char* ErrorCode,
                                                           int port);
/** \copydoc Select28 */
VORLEX_C VORLEX_API int VORLEX_CALL InternalAuthenticate28(unsigned char* ComAdr, unsigned char* Data,
                                                           int DataLen, unsigned char* Response,
                                                           unsigned char* RespLen, unsigned char* ErrorCode,
                                                           int port);
/** \copydoc Select28 */
VORLEX_C VORLEX_API int VORLEX_CALL ReadRecord28(unsigned char* ComAdr, unsigned char* Data, int DataLen,
                                                 unsigned char* Response, unsigned char* RespLen,
                                                 unsigned char* ErrorCode, int port);
/** Send the APDU as the next I-block [control byte, CID, Data]; expected answer length 3. The eight
 * names behave alike; the name says which APDU the caller means to send. Writekey28 and Verifypin28
 * carry a key or a PIN: the trace log shows what follows the APDU's 5 header bytes as "**".
 * \param[in] ComAdr 1 byte: the reader's bus address (0xFF reaches any reader); read, never written.
 * \param[in] Data DataLen bytes: the block or APDU.
 * \param[in] DataLen the count of Data bytes (low 8 bits).
 * \param[out] Response up to 251 bytes: the card's answer block, on status 0.
 * \param[in,out] RespLen preset by the sender to its expected answer length (SendWTX28: sent as the caller
 *                        gives it); on status 0 with at least one answer byte the count of bytes in
 *                        Response.
 * \param[out] ErrorCode 1 byte, may be null: the reader's code with status 0x10 (the card did not answer or
 *                       the channel failed); written on no other path.
 * \param[in] port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP.
 * \return what ISO14443ATransparentCmd returns: RESULT_OK (the card answered, whatever its status words),
 *         0x10 with ErrorCode, another reader status, RESULT_COMM_ERROR, RESULT_NO_PORT, RESULT_CRC_ERROR
 *         (nothing written on these three), or RESULT_BAD_PARAM (nothing sent, no state changed). */
VORLEX_C VORLEX_API int VORLEX_CALL Writekey28(unsigned char* ComAdr, unsigned char* Data, int DataLen,
                                               unsigned char* Response, unsigned char* RespLen,
                                               unsigned char* ErrorCode, int port);
/** \copydoc Writekey28 */
VORLEX_C VORLEX_API int VORLEX_CALL Erase28(unsigned char* ComAdr, unsigned char* Data, int DataLen,
                                            unsigned char* Response, unsigned char* RespLen,
                                            unsigned char* ErrorCode, int port);
/** \copydoc Writekey28 */
VORLEX_C VORLEX_API int VORLEX_CALL CreateFile28(unsigned char* ComAdr, unsigned char* Data, int DataLen,
                                                 unsigned char* Response, unsigned char* RespLen,
                                                 unsigned char* ErrorCode, int port);
/** \copydoc Writekey28 */
VORLEX_C VORLEX_API int VORLEX_CALL ReadBinaryFile28(unsigned char* ComAdr, unsigned char* Data, int DataLen,
                                                     unsigned char* Response, unsigned char* RespLen,
                                                     unsigned char* ErrorCode, int port);
/** \copydoc Writekey28 */
VORLEX_C VORLEX_API int VORLEX_CALL UpdateBinary28(unsigned char* ComAdr, unsigned char* Data, int DataLen,
                                                   unsigned char* Response, unsigned char* RespLen,
                                                   unsigned char* ErrorCode, int port);
/** \copydoc Writekey28 */
VORLEX_C VORLEX_API int VORLEX_CALL UpdateRecord28(unsigned char* ComAdr, unsigned char* Data, int DataLen,
                                                   unsigned char* Response, unsigned char* RespLen,
                                                   unsigned char* ErrorCode, int port);
/** \copydoc Writekey28 */
VORLEX_C VORLEX_API int VORLEX_CALL AppendRecord28(unsigned char* ComAdr, unsigned char* Data, int DataLen,
                                                   unsigned char* Response, unsigned char* RespLen,
                                                   unsigned char* ErrorCode, int port);
/** \copydoc Writekey28 */
VORLEX_C VORLEX_API int VORLEX_CALL Verifypin28(unsigned char* ComAdr, unsigned char* Data, int DataLen,
                                                unsigned char* Response, unsigned char* RespLen,
                                                unsigned char* ErrorCode, int port);
/** Sends the caller's answer to a waiting-time request (normally the card's S(WTX) block sent back:
 * 0xFA, CID, multiplier) as it is, with the caller's RespLen as the expected answer length. The
 * block number is left alone.
 * \param[in] ComAdr 1 byte: the reader's bus address (0xFF reaches any reader); read, never written.
 * \param[in] Data DataLen bytes: the block or APDU.
 * \param[in] DataLen the count of Data bytes (low 8 bits).
 * \param[out] Response up to 251 bytes: the card's answer block, on status 0.
 * \param[in,out] RespLen preset by the sender to its expected answer length (SendWTX28: sent as the caller
 *                        gives it); on status 0 with at least one answer byte the count of bytes in
 *                        Response.
 * \param[out] ErrorCode 1 byte, may be null: the reader's code with status 0x10 (the card did not answer or
 *                       the channel failed); written on no other path.
 * \param[in] port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP.
 * \return what ISO14443ATransparentCmd returns: RESULT_OK (the card answered, whatever its status words),
 *         0x10 with ErrorCode, another reader status, RESULT_COMM_ERROR, RESULT_NO_PORT, RESULT_CRC_ERROR
 *         (nothing written on these three), or RESULT_BAD_PARAM (nothing sent, no state changed). */
VORLEX_C VORLEX_API int VORLEX_CALL SendWTX28(unsigned char* ComAdr, unsigned char* Data, int DataLen,
                                              unsigned char* Response, unsigned char* RespLen,
                                              unsigned char* ErrorCode, int port);
/** 1 when the answer block is the card asking for more time: Response[0] is 0xFA or 0xF2 (an
 * S(WTX) block with or without CID) and RespLen (low 8 bits) is 3; otherwise 0 (also for a null
 * Response). Sends nothing. After each answer, while this says 1, answer with SendWTX28 and look
 * at the next answer.
 * \param[in] Response the answer block (may be null).
 * \param[in] RespLen its length (low 8 bits).
 * \return what ISO14443ATransparentCmd returns: RESULT_OK (the card answered, whatever its status words),
 *         0x10 with ErrorCode, another reader status, RESULT_COMM_ERROR, RESULT_NO_PORT, RESULT_CRC_ERROR
 *         (nothing written on these three), or RESULT_BAD_PARAM (nothing sent, no state changed). */
VORLEX_C VORLEX_API unsigned char VORLEX_CALL CheckWTX28(unsigned char* Response, int RespLen);

/** \} */

/* ---------------------------------------------------------------------------------------------- */
/* DESFire cards in their native mode.                                                            */
/* ---------------------------------------------------------------------------------------------- */

/** \defgroup desfire DESFire cards in their native mode
 * DESFire cards in their native mode. Activate the card (ChangeTo14443A, request, anticollision,
 * select), then Desfire_Rats (and Desfire_Pps if wanted). Every command is one native block
 * [I-block control byte, CID, command, parameters] through ISO14443ATransparentCmd (0xCF, 0x0F);
 * the card answers [control byte, CID, status, data]. The I-block control byte is the one shared
 * with the ISO14443-4 senders: every native and continuation block toggles it, also when the
 * exchange then fails; Desfire_Pps restarts it at block 0.
 *
 * Arguments: ComAdr (reader address, read only) first, CID (the card identifier byte, sent in every
 * block) second, ErrorCode second to last, the port index last. Multi-byte values the caller holds
 * most significant byte first (offsets, lengths, sizes, limits, create-file access rights) go to
 * the card least significant first; AIDs and the access rights of Desfire_ChangeFileSettings go in
 * the caller's order. The connection's lock is held across all the exchanges of a command.
 *
 * Results of every command below except Desfire_Rats and Desfire_Pps:
 *  - the card's status byte: 0x00 done; 0xAF where a command stops in a multi-frame answer (or the
 *    card wants more data after a write: nothing further is sent); any other card code as it came
 *    (0xAE authentication error, 0x9D permission denied, 0xA0 no such application, 0xF0 no such
 *    file, 0xBE boundary error, 0x1C illegal command, 0x1E integrity error, 0x40 no such key, ...);
 *    ErrorCode is not written on this path (Desfire_Authenticate excepted);
 *  - a failed exchange: the result of ISO14443ATransparentCmd (0x10 with the code in ErrorCode, the
 *    card stayed silent or the channel failed; RESULT_COMM_ERROR, RESULT_NO_PORT, RESULT_CRC_ERROR
 *    or another reader status with ErrorCode 0);
 *  - RESULT_BAD_RESPONSE, ErrorCode 0: an answer block shorter than 3 bytes (no status) or longer
 *    than 100 (the answers of the ...Ex reads, Desfire_GetISOFileIDs, Desfire_GetDFNames and
 *    Desfire_SetConfiguration may fill all the 251 bytes the reader carries, so that frames larger
 *    than 100 bytes, Desfire_RatsEx, serve them), or a status-0 answer without the data bytes the
 *    command reads;
 *  - RESULT_BAD_PARAM: a null pointer the command needs, or a length the block cannot carry;
 *    nothing sent, nothing written.
 * Out-parameters are written only where a function says so, as a rule only on status 0. ErrorCode
 * may be null. Data passes in the clear: no MAC or cipher is added to or removed from file data
 * (outside an EV1 session; inside one, see \ref desfire_ev1).
 *
 * Time: every exchange ends within the receive limit of one frame (1.5 s), and a command makes no
 * more exchanges than its description names (one unless it says otherwise), so its total time is
 * that many times 1.5 s at the most. A close of the connection from another thread ends a command
 * before its next exchange with RESULT_COMM_ERROR.
 * \{
 */

/** Sends the RATS 0xE0, 0x50 | CID (frames of at most 64 bytes from the card), expected answer 6.
 * \param CID 0-15, else RESULT_BAD_PARAM with nothing sent (also for a null ComAdr or Response).
 * \param[out] Response up to 251 bytes: on RESULT_OK the ATS as the card sent it (no count is handed back).
 * \return the result of ISO14443ATransparentCmd unchanged (ErrorCode on 0x10); the answer is not
 * examined. The block number is left alone.
 * \param[in] ComAdr 1 byte: the reader's bus address (0xFF reaches any reader); read, never written.
 * \param[out] ErrorCode 1 byte, may be null: after a failed exchange the reader's code with status 0x10,
 *                       else 0; 0 with RESULT_BAD_RESPONSE; not written when the card's status is returned
 *                       (Desfire_Authenticate excepted).
 * \param[in] port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP. */
VORLEX_C VORLEX_API int VORLEX_CALL Desfire_Rats(unsigned char* ComAdr, int CID, unsigned char* Response,
                                                 unsigned char* ErrorCode, int port);

/** Desfire_Rats with the frame size the card may send chosen: the RATS 0xE0, Fsdi << 4 | CID.
 * Larger frames bring a long read in fewer exchanges: a 4096-byte Desfire_ReadDataEx takes 70
 * frames of 59 data bytes after Desfire_Rats (64-byte frames) and 34 of 123 with Fsdi 7. The
 * reader's answer carries at most 251 bytes of the card's block (control byte, CID, status and
 * data; the card's CRC is not passed on), so Fsdi 7 (128-byte frames) is the largest whose frames
 * always arrive whole; a frame that a 256-byte Fsdi 8 allows may not fit the reader's answer, and
 * a read that loses bytes so fails (RESULT_BAD_RESPONSE, or the reader's card-error status 0x10),
 * never a short success.
 * \param Fsdi 0-8: frames of 16, 24, 32, 40, 48, 64, 96, 128 or 256 bytes (the card's CRC counted);
 *             another value is RESULT_BAD_PARAM with nothing sent. Desfire_Rats is Fsdi 5.
 * \param CID,Response,ComAdr,ErrorCode,port as Desfire_Rats.
 * \return as Desfire_Rats. */
VORLEX_C VORLEX_API int VORLEX_CALL Desfire_RatsEx(unsigned char* ComAdr, int CID, int Fsdi,
                                                   unsigned char* Response, unsigned char* ErrorCode,
                                                   int port);

/** Restarts the block numbering (the next native block is block 0), then sends the PPS
 * 0xD0 | CID, 0x11, PPS1 (the bit-rate byte), expected answer 1.
 * \param CID 0-15, else RESULT_BAD_PARAM with nothing sent and nothing changed (also for a null
 *            ComAdr or Response).
 * \param[out] Response up to 251 bytes: on RESULT_OK the card's PPS answer.
 * \return the result of ISO14443ATransparentCmd unchanged; the answer is not examined.
 * \param[in] ComAdr 1 byte: the reader's bus address (0xFF reaches any reader); read, never written.
 * \param[in] PPS1 byte: the PPS1 byte (the bit rates), sent unchanged.
 * \param[out] ErrorCode 1 byte, may be null: after a failed exchange the reader's code with status 0x10,
 *                       else 0; 0 with RESULT_BAD_RESPONSE; not written when the card's status is returned
 *                       (Desfire_Authenticate excepted).
 * \param[in] port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP. */
VORLEX_C VORLEX_API int VORLEX_CALL Desfire_Pps(unsigned char* ComAdr, int CID, int PPS1,
                                                unsigned char* Response, unsigned char* ErrorCode, int port);

/** Runs the card's challenge-response authentication with key KeyNo of the selected application (or
 * of the card when none is selected) and, on success, keeps the session key for the enciphered
 * commands (Desfire_ChangeKeySettings, Desfire_ChangeKey, Desfire_ChangeFileSettings). The host's
 * random number comes from the operating system's secure source. Waiting-time requests of the card
 * are answered (0xFA, CID, 0x01) as long as it asks, up to 200 times and none once 15 s have passed
 * since the first (then RESULT_COMM_ERROR): at most 202 exchanges, each within the per-frame limit,
 * and never more than 15 s and three frames' limits (19.5 s) in all.
 * \param[in] Key 16 bytes: equal halves for a single-DES key, else two-key Triple DES.
 * \return RESULT_OK (ErrorCode 0, session key replaced); the card's status, also in ErrorCode, when
 * it refused to start (0x40 no such key, ...: one block sent) or refused the host's token (0xAE for
 * a wrong key); RESULT_AUTH_ERROR (0xAE, also in ErrorCode) when the card's proof does not match or
 * no random number could be had (nothing sent then); RESULT_BAD_RESPONSE when the card answers the
 * first block with status 0x00 (a card that proves nothing is never taken as authenticated; one
 * block sent), when the challenge is shorter than 8 bytes, or when the final answer carries fewer
 * than 8 proof bytes; the failures above. On every result but RESULT_OK the session key stays as
 * it was.
 * \param[in] ComAdr 1 byte: the reader's bus address (0xFF reaches any reader); read, never written.
 * \param[in] CID the card identifier, 0-15 (low 4 bits used), sent in every block.
 * \param[in] KeyNo byte: the key number (0-13 in an application, 0 at card level).
 * \param[out] ErrorCode 1 byte, may be null: after a failed exchange the reader's code with status 0x10,
 *                       else 0; 0 with RESULT_BAD_RESPONSE; not written when the card's status is returned
 *                       (Desfire_Authenticate excepted).
 * \param[in] port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP. */
VORLEX_C VORLEX_API int VORLEX_CALL Desfire_Authenticate(unsigned char* ComAdr, int CID, int KeyNo,
                                                         unsigned char* Key, unsigned char* ErrorCode,
                                                         int port);

/* Card, applications and keys. */

/** Gives the selected application (or the card) the key settings byte KeySettings (command 0x54),
 * sent enciphered under the session key with its CRC_A: authenticate with its master key first.
 * \param[in] ComAdr 1 byte: the reader's bus address (0xFF reaches any reader); read, never written.
 * \param[in] CID the card identifier, 0-15 (low 4 bits used), sent in every block.
 * \param[in] KeySettings byte: the new key settings (bit 0 master key changeable, 1 free directory listing,
 *                        2 free create/delete, 3 settings changeable; bits 7-4 of an application's settings
 *                        the key that changes the other keys).
 * \param[out] ErrorCode 1 byte, may be null: after a failed exchange the reader's code with status 0x10,
 *                       else 0; 0 with RESULT_BAD_RESPONSE; not written when the card's status is returned
 *                       (Desfire_Authenticate excepted).
 * \param[in] port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP.
 * \return the card's status (0x00 done, 0xAF more frames, or its error code), the result of a failed
 *         exchange (0x10 with ErrorCode, RESULT_COMM_ERROR, RESULT_NO_PORT, RESULT_CRC_ERROR, another
 *         reader status), RESULT_BAD_RESPONSE or RESULT_BAD_PARAM (nothing sent). Out-parameters are
 *         written only where the description says. */
VORLEX_C VORLEX_API int VORLEX_CALL Desfire_ChangeKeySettings(unsigned char* ComAdr, int CID, int KeySettings,
                                                              unsigned char* ErrorCode, int port);
/** Reads the key settings (0x45). KeySettings, KeyCount out, 1 byte each, written on status 0.
 * \param[in] ComAdr 1 byte: the reader's bus address (0xFF reaches any reader); read, never written.
 * \param[in] CID the card identifier, 0-15 (low 4 bits used), sent in every block.
 * \param[out] KeySettings 1 byte, on status 0.
 * \param[out] KeyCount 1 byte, on status 0.
 * \param[out] ErrorCode 1 byte, may be null: after a failed exchange the reader's code with status 0x10,
 *                       else 0; 0 with RESULT_BAD_RESPONSE; not written when the card's status is returned
 *                       (Desfire_Authenticate excepted).
 * \param[in] port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP.
 * \return the card's status (0x00 done, 0xAF more frames, or its error code), the result of a failed
 *         exchange (0x10 with ErrorCode, RESULT_COMM_ERROR, RESULT_NO_PORT, RESULT_CRC_ERROR, another
 *         reader status), RESULT_BAD_RESPONSE or RESULT_BAD_PARAM (nothing sent). Out-parameters are
 *         written only where the description says. */
VORLEX_C VORLEX_API int VORLEX_CALL Desfire_GetKeySettings(unsigned char* ComAdr, int CID,
                                                           unsigned char* KeySettings,
                                                           unsigned char* KeyCount, unsigned char* ErrorCode,
                                                           int port);
/** Changes key KeyNo of the selected application (or the card's master key) to NewKey (0xC4), sent
 * enciphered under the session key: for KeyNo 0 and 0x0E the new key itself with its CRC_A, for any
 * other KeyNo the new key XORed with OldKey, the CRC_A of that and the CRC_A of the new key (the form
 * a card expects when the key changed is not the one authenticated with). The trace log shows the
 * cryptogram as "**": whoever learned the key in use could take the new key from it.
 * \param[in] OldKey 16 bytes; not read (may be null) for KeyNo 0 and 0x0E.
 * \param[in] NewKey 16 bytes.
 * \param[in] ComAdr 1 byte: the reader's bus address (0xFF reaches any reader); read, never written.
 * \param[in] CID the card identifier, 0-15 (low 4 bits used), sent in every block.
 * \param[in] KeyNo byte: the key to change.
 * \param[out] ErrorCode 1 byte, may be null: after a failed exchange the reader's code with status 0x10,
 *                       else 0; 0 with RESULT_BAD_RESPONSE; not written when the card's status is returned
 *                       (Desfire_Authenticate excepted).
 * \param[in] port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP.
 * \return the card's status (0x00 done, 0xAF more frames, or its error code), the result of a failed
 *         exchange (0x10 with ErrorCode, RESULT_COMM_ERROR, RESULT_NO_PORT, RESULT_CRC_ERROR, another
 *         reader status), RESULT_BAD_RESPONSE or RESULT_BAD_PARAM (nothing sent). Out-parameters are
 *         written only where the description says. */
VORLEX_C VORLEX_API int VORLEX_CALL Desfire_ChangeKey(unsigned char* ComAdr, int CID, int KeyNo,
                                                      unsigned char* OldKey, unsigned char* NewKey,
                                                      unsigned char* ErrorCode, int port);
/** Reads the version of key KeyNo (0x64). KeyVersion out, 1 byte, written on status 0.
 * \param[in] ComAdr 1 byte: the reader's bus address (0xFF reaches any reader); read, never written.
 * \param[in] CID the card identifier, 0-15 (low 4 bits used), sent in every block.
 * \param[in] KeyNo byte: the key.
 * \param[out] KeyVersion 1 byte, on status 0.
 * \param[out] ErrorCode 1 byte, may be null: after a failed exchange the reader's code with status 0x10,
 *                       else 0; 0 with RESULT_BAD_RESPONSE; not written when the card's status is returned
 *                       (Desfire_Authenticate excepted).
 * \param[in] port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP.
 * \return the card's status (0x00 done, 0xAF more frames, or its error code), the result of a failed
 *         exchange (0x10 with ErrorCode, RESULT_COMM_ERROR, RESULT_NO_PORT, RESULT_CRC_ERROR, another
 *         reader status), RESULT_BAD_RESPONSE or RESULT_BAD_PARAM (nothing sent). Out-parameters are
 *         written only where the description says. */
VORLEX_C VORLEX_API int VORLEX_CALL Desfire_GetKeyVersion(unsigned char* ComAdr, int CID, int KeyNo,
                                                          unsigned char* KeyVersion, unsigned char* ErrorCode,
                                                          int port);
/** Creates application AID (3 bytes, in) with KeySettings and KeyCount (0xCA).
 * \param[in] ComAdr 1 byte: the reader's bus address (0xFF reaches any reader); read, never written.
 * \param[in] CID the card identifier, 0-15 (low 4 bits used), sent in every block.
 * \param[in] AID 3 bytes: the AID, in the card's order.
 * \param[in] KeySettings byte: the application's key settings (as Desfire_ChangeKeySettings).
 * \param[in] KeyCount byte: the number of keys, 1-14.
 * \param[out] ErrorCode 1 byte, may be null: after a failed exchange the reader's code with status 0x10,
 *                       else 0; 0 with RESULT_BAD_RESPONSE; not written when the card's status is returned
 *                       (Desfire_Authenticate excepted).
 * \param[in] port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP.
 * \return the card's status (0x00 done, 0xAF more frames, or its error code), the result of a failed
 *         exchange (0x10 with ErrorCode, RESULT_COMM_ERROR, RESULT_NO_PORT, RESULT_CRC_ERROR, another
 *         reader status), RESULT_BAD_RESPONSE or RESULT_BAD_PARAM (nothing sent). Out-parameters are
 *         written only where the description says. */
VORLEX_C VORLEX_API int VORLEX_CALL Desfire_CreateApplication(unsigned char* ComAdr, int CID,
                                                              unsigned char* AID, int KeySettings,
                                                              int KeyCount, unsigned char* ErrorCode,
                                                              int port);
/** Deletes application AID (3 bytes, in) (0xDA).
 * \param[in] ComAdr 1 byte: the reader's bus address (0xFF reaches any reader); read, never written.
 * \param[in] CID the card identifier, 0-15 (low 4 bits used), sent in every block.
 * \param[in] AID 3 bytes, in the card's order.
 * \param[out] ErrorCode 1 byte, may be null: after a failed exchange the reader's code with status 0x10,
 *                       else 0; 0 with RESULT_BAD_RESPONSE; not written when the card's status is returned
 *                       (Desfire_Authenticate excepted).
 * \param[in] port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP.
 * \return the card's status (0x00 done, 0xAF more frames, or its error code), the result of a failed
 *         exchange (0x10 with ErrorCode, RESULT_COMM_ERROR, RESULT_NO_PORT, RESULT_CRC_ERROR, another
 *         reader status), RESULT_BAD_RESPONSE or RESULT_BAD_PARAM (nothing sent). Out-parameters are
 *         written only where the description says. */
VORLEX_C VORLEX_API int VORLEX_CALL Desfire_DeleteApplication(unsigned char* ComAdr, int CID,
                                                              unsigned char* AID, unsigned char* ErrorCode,
                                                              int port);
/** Selects application AID (3 bytes, in; 00 00 00 is the card itself) (0x5A).
 * \param[in] ComAdr 1 byte: the reader's bus address (0xFF reaches any reader); read, never written.
 * \param[in] CID the card identifier, 0-15 (low 4 bits used), sent in every block.
 * \param[in] AID 3 bytes, in the card's order; 00 00 00 is the card itself.
 * \param[out] ErrorCode 1 byte, may be null: after a failed exchange the reader's code with status 0x10,
 *                       else 0; 0 with RESULT_BAD_RESPONSE; not written when the card's status is returned
 *                       (Desfire_Authenticate excepted).
 * \param[in] port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP.
 * \return the card's status (0x00 done, 0xAF more frames, or its error code), the result of a failed
 *         exchange (0x10 with ErrorCode, RESULT_COMM_ERROR, RESULT_NO_PORT, RESULT_CRC_ERROR, another
 *         reader status), RESULT_BAD_RESPONSE or RESULT_BAD_PARAM (nothing sent). Out-parameters are
 *         written only where the description says. */
VORLEX_C VORLEX_API int VORLEX_CALL Desfire_SelectApplication(unsigned char* ComAdr, int CID,
                                                              unsigned char* AID, unsigned char* ErrorCode,
                                                              int port);
/** Lists the applications (0x6A), following one additional frame at most.
 * \param[out] AIDList up to 100 bytes: the AIDs, 3 bytes each in the card's order (each can be passed to
 *            the functions above as it is).
 * \param[out] AIDCount the count of bytes in AIDList divided by 3.
 * Status 0: the answer's data. Status 0xAF: one continuation; when it brings status 0 its data are
 * appended, and whatever its status AIDList holds what was gathered and the continuation's status
 * is returned (0xAF: only the first frame's entries). RESULT_BAD_RESPONSE, nothing written, when the
 * two frames hold over 100 bytes. Nothing is written on any other status or on a failure.
 * \param[in] ComAdr 1 byte: the reader's bus address (0xFF reaches any reader); read, never written.
 * \param[in] CID the card identifier, 0-15 (low 4 bits used), sent in every block.
 * \param[out] ErrorCode 1 byte, may be null: after a failed exchange the reader's code with status 0x10,
 *                       else 0; 0 with RESULT_BAD_RESPONSE; not written when the card's status is returned
 *                       (Desfire_Authenticate excepted).
 * \param[in] port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP.
 * \return the card's status (0x00 done, 0xAF more frames, or its error code), the result of a failed
 *         exchange (0x10 with ErrorCode, RESULT_COMM_ERROR, RESULT_NO_PORT, RESULT_CRC_ERROR, another
 *         reader status), RESULT_BAD_RESPONSE or RESULT_BAD_PARAM (nothing sent). Out-parameters are
 *         written only where the description says. */
VORLEX_C VORLEX_API int VORLEX_CALL Desfire_GetApplicationIDs(unsigned char* ComAdr, int CID,
                                                              unsigned char* AIDList, unsigned char* AIDCount,
                                                              unsigned char* ErrorCode, int port);
/** Deletes every application and file of the card (0xFC); the card's waiting-time requests are
 * answered (0xFA, CID, 0x01) as long as it asks, up to 200 times and none once 15 s have passed since
 * the first (then RESULT_COMM_ERROR): at most 201 exchanges, each within the per-frame limit, and
 * never more than 15 s and two frames' limits (18 s) in all. Returns the status of the card's last
 * answer.
 * \param[in] ComAdr 1 byte: the reader's bus address (0xFF reaches any reader); read, never written.
 * \param[in] CID the card identifier, 0-15 (low 4 bits used), sent in every block.
 * \param[out] ErrorCode 1 byte, may be null: after a failed exchange the reader's code with status 0x10,
 *                       else 0; 0 with RESULT_BAD_RESPONSE; not written when the card's status is returned
 *                       (Desfire_Authenticate excepted).
 * \param[in] port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP.
 * \return the card's status (0x00 done, 0xAF more frames, or its error code), the result of a failed
 *         exchange (0x10 with ErrorCode, RESULT_COMM_ERROR, RESULT_NO_PORT, RESULT_CRC_ERROR, another
 *         reader status), RESULT_BAD_RESPONSE or RESULT_BAD_PARAM (nothing sent). Out-parameters are
 *         written only where the description says. */
VORLEX_C VORLEX_API int VORLEX_CALL Desfire_FormatPICC(unsigned char* ComAdr, int CID,
                                                       unsigned char* ErrorCode, int port);
/** Reads the card's version data (0x60), up to three frames (expected lengths 10, 10 and 1).
 * \param[out] VersionData the data of every frame that came, appended in order, whatever its status - 28
 * bytes from a card that sends 7, 7 and 14; it must hold three frames (291 bytes) when the card is
 * not known. No count is handed back. Returns the last frame's status (0 when all three came).
 * \param[in] ComAdr 1 byte: the reader's bus address (0xFF reaches any reader); read, never written.
 * \param[in] CID the card identifier, 0-15 (low 4 bits used), sent in every block.
 * \param[out] ErrorCode 1 byte, may be null: after a failed exchange the reader's code with status 0x10,
 *                       else 0; 0 with RESULT_BAD_RESPONSE; not written when the card's status is returned
 *                       (Desfire_Authenticate excepted).
 * \param[in] port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP.
 * \return the card's status (0x00 done, 0xAF more frames, or its error code), the result of a failed
 *         exchange (0x10 with ErrorCode, RESULT_COMM_ERROR, RESULT_NO_PORT, RESULT_CRC_ERROR, another
 *         reader status), RESULT_BAD_RESPONSE or RESULT_BAD_PARAM (nothing sent). Out-parameters are
 *         written only where the description says. */
VORLEX_C VORLEX_API int VORLEX_CALL Desfire_GetVersion(unsigned char* ComAdr, int CID,
                                                       unsigned char* VersionData, unsigned char* ErrorCode,
                                                       int port);

/* Files of the selected application. */

/** Lists the file numbers (0x6F). FileIDs out (up to 97 bytes), FileIDCount out: on status 0 the
 * answer's data bytes and their count. An additional frame is not followed (0xAF is returned).
 * \param[in] ComAdr 1 byte: the reader's bus address (0xFF reaches any reader); read, never written.
 * \param[in] CID the card identifier, 0-15 (low 4 bits used), sent in every block.
 * \param[out] FileIDs up to 97 bytes, on status 0.
 * \param[out] FileIDCount 1 byte, on status 0.
 * \param[out] ErrorCode 1 byte, may be null: after a failed exchange the reader's code with status 0x10,
 *                       else 0; 0 with RESULT_BAD_RESPONSE; not written when the card's status is returned
 *                       (Desfire_Authenticate excepted).
 * \param[in] port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP.
 * \return the card's status (0x00 done, 0xAF more frames, or its error code), the result of a failed
 *         exchange (0x10 with ErrorCode, RESULT_COMM_ERROR, RESULT_NO_PORT, RESULT_CRC_ERROR, another
 *         reader status), RESULT_BAD_RESPONSE or RESULT_BAD_PARAM (nothing sent). Out-parameters are
 *         written only where the description says. */
VORLEX_C VORLEX_API int VORLEX_CALL Desfire_GetFileIDs(unsigned char* ComAdr, int CID, unsigned char* FileIDs,
                                                       unsigned char* FileIDCount, unsigned char* ErrorCode,
                                                       int port);
/** Reads the settings of file FileNo (0xF5). FileSettings out (up to 97 bytes), SettingsLen out: on
 * status 0 the answer's data bytes as the card sent them, and their count.
 * \param[in] ComAdr 1 byte: the reader's bus address (0xFF reaches any reader); read, never written.
 * \param[in] CID the card identifier, 0-15 (low 4 bits used), sent in every block.
 * \param[in] FileNo byte: the file: 0-15 on the first DESFire cards, 0-31 on EV1 and later; sent as
 *                   its low 8 bits, never refused here (the card answers 0xF0 for a file it lacks).
 * \param[out] FileSettings up to 97 bytes, on status 0.
 * \param[out] SettingsLen 1 byte, on status 0.
 * \param[out] ErrorCode 1 byte, may be null: after a failed exchange the reader's code with status 0x10,
 *                       else 0; 0 with RESULT_BAD_RESPONSE; not written when the card's status is returned
 *                       (Desfire_Authenticate excepted).
 * \param[in] port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP.
 * \return the card's status (0x00 done, 0xAF more frames, or its error code), the result of a failed
 *         exchange (0x10 with ErrorCode, RESULT_COMM_ERROR, RESULT_NO_PORT, RESULT_CRC_ERROR, another
 *         reader status), RESULT_BAD_RESPONSE or RESULT_BAD_PARAM (nothing sent). Out-parameters are
 *         written only where the description says. */
VORLEX_C VORLEX_API int VORLEX_CALL Desfire_GetFileSettings(unsigned char* ComAdr, int CID, int FileNo,
                                                            unsigned char* FileSettings,
                                                            unsigned char* SettingsLen,
                                                            unsigned char* ErrorCode, int port);
/** Changes the communication settings and access rights of file FileNo (0x5F), sent enciphered under
 * the session key with their CRC_A: authenticate with the file's change key first.
 * \param[in] AccessRights 2 bytes in the card's order (the low byte first - the reverse of the create
 * functions).
 * \param[in] ComAdr 1 byte: the reader's bus address (0xFF reaches any reader); read, never written.
 * \param[in] CID the card identifier, 0-15 (low 4 bits used), sent in every block.
 * \param[in] FileNo byte: the file: 0-15 on the first DESFire cards, 0-31 on EV1 and later; sent as
 *                   its low 8 bits, never refused here (the card answers 0xF0 for a file it lacks).
 * \param[in] CommSettings byte: the communication settings, 0 plain, 1 MACed, 3 enciphered.
 * \param[out] ErrorCode 1 byte, may be null: after a failed exchange the reader's code with status 0x10,
 *                       else 0; 0 with RESULT_BAD_RESPONSE; not written when the card's status is returned
 *                       (Desfire_Authenticate excepted).
 * \param[in] port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP.
 * \return the card's status (0x00 done, 0xAF more frames, or its error code), the result of a failed
 *         exchange (0x10 with ErrorCode, RESULT_COMM_ERROR, RESULT_NO_PORT, RESULT_CRC_ERROR, another
 *         reader status), RESULT_BAD_RESPONSE or RESULT_BAD_PARAM (nothing sent). Out-parameters are
 *         written only where the description says. */
VORLEX_C VORLEX_API int VORLEX_CALL Desfire_ChangeFileSettings(unsigned char* ComAdr, int CID, int FileNo,
                                                               int CommSettings, unsigned char* AccessRights,
                                                               unsigned char* ErrorCode, int port);
/** Create a standard (0xCD) or backup (0xCB) data file FileNo.
 * \param[in] AccessRights 2 bytes, most significant first (read and write key, then read-write and change).
 * \param[in] FileSize 3 bytes, most significant first.
 * \param[in] ComAdr 1 byte: the reader's bus address (0xFF reaches any reader); read, never written.
 * \param[in] CID the card identifier, 0-15 (low 4 bits used), sent in every block.
 * \param[in] FileNo byte: the file: 0-15 on the first DESFire cards, 0-31 on EV1 and later; sent as
 *                   its low 8 bits, never refused here (the card answers 0xF0 for a file it lacks).
 * \param[in] CommSettings byte: the communication settings, 0 plain, 1 MACed, 3 enciphered.
 * \param[out] ErrorCode 1 byte, may be null: after a failed exchange the reader's code with status 0x10,
 *                       else 0; 0 with RESULT_BAD_RESPONSE; not written when the card's status is returned
 *                       (Desfire_Authenticate excepted).
 * \param[in] port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP.
 * \return the card's status (0x00 done, 0xAF more frames, or its error code), the result of a failed
 *         exchange (0x10 with ErrorCode, RESULT_COMM_ERROR, RESULT_NO_PORT, RESULT_CRC_ERROR, another
 *         reader status), RESULT_BAD_RESPONSE or RESULT_BAD_PARAM (nothing sent). Out-parameters are
 *         written only where the description says. */
VORLEX_C VORLEX_API int VORLEX_CALL Desfire_CreateStdDataFile(unsigned char* ComAdr, int CID, int FileNo,
                                                              int CommSettings, unsigned char* AccessRights,
                                                              unsigned char* FileSize,
                                                              unsigned char* ErrorCode, int port);
/** \copydoc Desfire_CreateStdDataFile */
VORLEX_C VORLEX_API int VORLEX_CALL Desfire_CreateBackupDataFile(unsigned char* ComAdr, int CID, int FileNo,
                                                                 int CommSettings,
                                                                 unsigned char* AccessRights,
                                                                 unsigned char* FileSize,
                                                                 unsigned char* ErrorCode, int port);
/** Creates a value file FileNo (0xCC).
 * \param[in] AccessRights 2 bytes, most significant first.
 * \param[in] LowerLimit,UpperLimit,Value 4 bytes each, most significant first.
 * \param LimitedCreditEnabled sent as it is.
 * \param[in] ComAdr 1 byte: the reader's bus address (0xFF reaches any reader); read, never written.
 * \param[in] CID the card identifier, 0-15 (low 4 bits used), sent in every block.
 * \param[in] FileNo byte: the file: 0-15 on the first DESFire cards, 0-31 on EV1 and later; sent as
 *                   its low 8 bits, never refused here (the card answers 0xF0 for a file it lacks).
 * \param[in] CommSettings byte: the communication settings, 0 plain, 1 MACed, 3 enciphered.
 * \param[out] ErrorCode 1 byte, may be null: after a failed exchange the reader's code with status 0x10,
 *                       else 0; 0 with RESULT_BAD_RESPONSE; not written when the card's status is returned
 *                       (Desfire_Authenticate excepted).
 * \param[in] port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP.
 * \return the card's status (0x00 done, 0xAF more frames, or its error code), the result of a failed
 *         exchange (0x10 with ErrorCode, RESULT_COMM_ERROR, RESULT_NO_PORT, RESULT_CRC_ERROR, another
 *         reader status), RESULT_BAD_RESPONSE or RESULT_BAD_PARAM (nothing sent). Out-parameters are
 *         written only where the description says. */
VORLEX_C VORLEX_API int VORLEX_CALL Desfire_CreateValueFile(unsigned char* ComAdr, int CID, int FileNo,
                                                            int CommSettings, unsigned char* AccessRights,
                                                            unsigned char* LowerLimit,
                                                            unsigned char* UpperLimit, unsigned char* Value,
                                                            int LimitedCreditEnabled,
                                                            unsigned char* ErrorCode, int port);
/** Create a linear (0xC1) or cyclic (0xC0) record file FileNo.
 * \param[in] AccessRights 2 bytes, most significant first.
 * \param[in] RecordSize,MaxRecords 3 bytes each, most significant first.
 * \param[in] ComAdr 1 byte: the reader's bus address (0xFF reaches any reader); read, never written.
 * \param[in] CID the card identifier, 0-15 (low 4 bits used), sent in every block.
 * \param[in] FileNo byte: the file: 0-15 on the first DESFire cards, 0-31 on EV1 and later; sent as
 *                   its low 8 bits, never refused here (the card answers 0xF0 for a file it lacks).
 * \param[in] CommSettings byte: the communication settings, 0 plain, 1 MACed, 3 enciphered.
 * \param[out] ErrorCode 1 byte, may be null: after a failed exchange the reader's code with status 0x10,
 *                       else 0; 0 with RESULT_BAD_RESPONSE; not written when the card's status is returned
 *                       (Desfire_Authenticate excepted).
 * \param[in] port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP.
 * \return the card's status (0x00 done, 0xAF more frames, or its error code), the result of a failed
 *         exchange (0x10 with ErrorCode, RESULT_COMM_ERROR, RESULT_NO_PORT, RESULT_CRC_ERROR, another
 *         reader status), RESULT_BAD_RESPONSE or RESULT_BAD_PARAM (nothing sent). Out-parameters are
 *         written only where the description says. */
VORLEX_C VORLEX_API int VORLEX_CALL Desfire_CreateLinearRecordDataFile(
    unsigned char* ComAdr, int CID, int FileNo, int CommSettings, unsigned char* AccessRights,
    unsigned char* RecordSize, unsigned char* MaxRecords, unsigned char* ErrorCode, int port);
/** \copydoc Desfire_CreateLinearRecordDataFile */
VORLEX_C VORLEX_API int VORLEX_CALL Desfire_CreateCyclicRecordDataFile(
    unsigned char* ComAdr, int CID, int FileNo, int CommSettings, unsigned char* AccessRights,
    unsigned char* RecordSize, unsigned char* MaxRecords, unsigned char* ErrorCode, int port);
/** Deletes file FileNo (0xDF).
 * \param[in] ComAdr 1 byte: the reader's bus address (0xFF reaches any reader); read, never written.
 * \param[in] CID the card identifier, 0-15 (low 4 bits used), sent in every block.
 * \param[in] FileNo byte: the file: 0-15 on the first DESFire cards, 0-31 on EV1 and later; sent as
 *                   its low 8 bits, never refused here (the card answers 0xF0 for a file it lacks).
 * \param[out] ErrorCode 1 byte, may be null: after a failed exchange the reader's code with status 0x10,
 *                       else 0; 0 with RESULT_BAD_RESPONSE; not written when the card's status is returned
 *                       (Desfire_Authenticate excepted).
 * \param[in] port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP.
 * \return the card's status (0x00 done, 0xAF more frames, or its error code), the result of a failed
 *         exchange (0x10 with ErrorCode, RESULT_COMM_ERROR, RESULT_NO_PORT, RESULT_CRC_ERROR, another
 *         reader status), RESULT_BAD_RESPONSE or RESULT_BAD_PARAM (nothing sent). Out-parameters are
 *         written only where the description says. */
VORLEX_C VORLEX_API int VORLEX_CALL Desfire_DeleteFile(unsigned char* ComAdr, int CID, int FileNo,
                                                       unsigned char* ErrorCode, int port);

/* Data, values, records and transactions. */

/** Read from a data file (0xBD) or records of a record file (0xBB), following one additional frame.
 * \param[in] Offset 3 bytes, most significant first (a byte offset; for records the card's offset).
 * \param[in,out] Length 3 bytes, most significant first: in, the count the card is asked for (0: to the
 *          end); out on RESULT_OK, the count of data bytes received.
 * \param[out] Data the data of the first answer, then of the continuation. With Length above 0 it
 *          must hold Length bytes: a card that sends more is refused with RESULT_BAD_RESPONSE and
 *          nothing is written past Length. With Length 0 it must hold two frames (194 bytes).
 * Status 0: Data and Length written. Status 0xAF: the first frame goes to Data, one continuation
 * follows; on its status 0 its data are appended and Length written; on any other status (0xAF
 * too) or a failure Data keeps the first frame and Length stays. Any other first status: nothing.
 * \param[in] ComAdr 1 byte: the reader's bus address (0xFF reaches any reader); read, never written.
 * \param[in] CID the card identifier, 0-15 (low 4 bits used), sent in every block.
 * \param[in] FileNo byte: the file: 0-15 on the first DESFire cards, 0-31 on EV1 and later; sent as
 *                   its low 8 bits, never refused here (the card answers 0xF0 for a file it lacks).
 * \param[out] ErrorCode 1 byte, may be null: after a failed exchange the reader's code with status 0x10,
 *                       else 0; 0 with RESULT_BAD_RESPONSE; not written when the card's status is returned
 *                       (Desfire_Authenticate excepted).
 * \param[in] port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP.
 * \return the card's status (0x00 done, 0xAF more frames, or its error code), the result of a failed
 *         exchange (0x10 with ErrorCode, RESULT_COMM_ERROR, RESULT_NO_PORT, RESULT_CRC_ERROR, another
 *         reader status), RESULT_BAD_RESPONSE or RESULT_BAD_PARAM (nothing sent). Out-parameters are
 *         written only where the description says. */
VORLEX_C VORLEX_API int VORLEX_CALL Desfire_ReadData(unsigned char* ComAdr, int CID, int FileNo,
                                                     unsigned char* Offset, unsigned char* Length,
                                                     unsigned char* Data, unsigned char* ErrorCode, int port);
/** \copydoc Desfire_ReadData */
VORLEX_C VORLEX_API int VORLEX_CALL Desfire_ReadRecord(unsigned char* ComAdr, int CID, int FileNo,
                                                       unsigned char* Offset, unsigned char* Length,
                                                       unsigned char* Data, unsigned char* ErrorCode,
                                                       int port);
/** Write to a data file (0x3D) or a record (0x3B), all in one block.
 * \param[in] Offset 3 bytes, most significant first.
 * \param[in] Length 3 bytes, most significant first: n, the count of bytes in Data, at most 90 (else
 *          RESULT_BAD_PARAM, nothing sent).
 * \param[in] Data n bytes; never written.
 * A card status 0xAF (it wants more) is returned as it is; nothing further is sent. Changes to backup
 * and record files and to values last only after Desfire_CommitTransaction.
 * \param[in] ComAdr 1 byte: the reader's bus address (0xFF reaches any reader); read, never written.
 * \param[in] CID the card identifier, 0-15 (low 4 bits used), sent in every block.
 * \param[in] FileNo byte: the file: 0-15 on the first DESFire cards, 0-31 on EV1 and later; sent as
 *                   its low 8 bits, never refused here (the card answers 0xF0 for a file it lacks).
 * \param[out] ErrorCode 1 byte, may be null: after a failed exchange the reader's code with status 0x10,
 *                       else 0; 0 with RESULT_BAD_RESPONSE; not written when the card's status is returned
 *                       (Desfire_Authenticate excepted).
 * \param[in] port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP.
 * \return the card's status (0x00 done, 0xAF more frames, or its error code), the result of a failed
 *         exchange (0x10 with ErrorCode, RESULT_COMM_ERROR, RESULT_NO_PORT, RESULT_CRC_ERROR, another
 *         reader status), RESULT_BAD_RESPONSE or RESULT_BAD_PARAM (nothing sent). Out-parameters are
 *         written only where the description says. */
VORLEX_C VORLEX_API int VORLEX_CALL Desfire_WriteData(unsigned char* ComAdr, int CID, int FileNo,
                                                      unsigned char* Offset, unsigned char* Length,
                                                      unsigned char* Data, unsigned char* ErrorCode,
                                                      int port);
/** \copydoc Desfire_WriteData */
VORLEX_C VORLEX_API int VORLEX_CALL Desfire_WriteRecord(unsigned char* ComAdr, int CID, int FileNo,
                                                        unsigned char* Offset, unsigned char* Length,
                                                        unsigned char* Data, unsigned char* ErrorCode,
                                                        int port);
/** Reads the value of file FileNo (0x6C). Value out (up to 97 bytes; 4 for a value file, least
 * significant byte first), ValueLen out: on status 0 the answer's data bytes and their count.
 * \param[in] ComAdr 1 byte: the reader's bus address (0xFF reaches any reader); read, never written.
 * \param[in] CID the card identifier, 0-15 (low 4 bits used), sent in every block.
 * \param[in] FileNo byte: the value file: 0-15 on the first DESFire cards, 0-31 on EV1 and later; sent
 *                   as its low 8 bits, never refused here (the card answers 0xF0 for a file it lacks).
 * \param[out] Value up to 97 bytes, on status 0.
 * \param[out] ValueLen 1 byte, on status 0.
 * \param[out] ErrorCode 1 byte, may be null: after a failed exchange the reader's code with status 0x10,
 *                       else 0; 0 with RESULT_BAD_RESPONSE; not written when the card's status is returned
 *                       (Desfire_Authenticate excepted).
 * \param[in] port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP.
 * \return the card's status (0x00 done, 0xAF more frames, or its error code), the result of a failed
 *         exchange (0x10 with ErrorCode, RESULT_COMM_ERROR, RESULT_NO_PORT, RESULT_CRC_ERROR, another
 *         reader status), RESULT_BAD_RESPONSE or RESULT_BAD_PARAM (nothing sent). Out-parameters are
 *         written only where the description says. */
VORLEX_C VORLEX_API int VORLEX_CALL Desfire_GetValue(unsigned char* ComAdr, int CID, int FileNo,
                                                     unsigned char* Value, unsigned char* ValueLen,
                                                     unsigned char* ErrorCode, int port);
/** Credit (0x0C), debit (0xDC) or limited credit (0x1C) value file FileNo by *Value (in), sent as 4
 * bytes, least significant first; not checked. Pending until Desfire_CommitTransaction.
 * \param[in] ComAdr 1 byte: the reader's bus address (0xFF reaches any reader); read, never written.
 * \param[in] CID the card identifier, 0-15 (low 4 bits used), sent in every block.
 * \param[in] FileNo byte: the value file: 0-15 on the first DESFire cards, 0-31 on EV1 and later; sent
 *                   as its low 8 bits, never refused here (the card answers 0xF0 for a file it lacks).
 * \param[in] Value the amount.
 * \param[out] ErrorCode 1 byte, may be null: after a failed exchange the reader's code with status 0x10,
 *                       else 0; 0 with RESULT_BAD_RESPONSE; not written when the card's status is returned
 *                       (Desfire_Authenticate excepted).
 * \param[in] port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP.
 * \return the card's status (0x00 done, 0xAF more frames, or its error code), the result of a failed
 *         exchange (0x10 with ErrorCode, RESULT_COMM_ERROR, RESULT_NO_PORT, RESULT_CRC_ERROR, another
 *         reader status), RESULT_BAD_RESPONSE or RESULT_BAD_PARAM (nothing sent). Out-parameters are
 *         written only where the description says. */
VORLEX_C VORLEX_API int VORLEX_CALL Desfire_Credit(unsigned char* ComAdr, int CID, int FileNo, int* Value,
                                                   unsigned char* ErrorCode, int port);
/** \copydoc Desfire_Credit */
VORLEX_C VORLEX_API int VORLEX_CALL Desfire_Debit(unsigned char* ComAdr, int CID, int FileNo, int* Value,
                                                  unsigned char* ErrorCode, int port);
/** \copydoc Desfire_Credit */
VORLEX_C VORLEX_API int VORLEX_CALL Desfire_LitmitedCredit(unsigned char* ComAdr, int CID, int FileNo,
                                                           int* Value, unsigned char* ErrorCode, int port);
/** Clears record file FileNo (0xEB); pending until Desfire_CommitTransaction.
 * \param[in] ComAdr 1 byte: the reader's bus address (0xFF reaches any reader); read, never written.
 * \param[in] CID the card identifier, 0-15 (low 4 bits used), sent in every block.
 * \param[in] FileNo byte: the record file, 0-15.
 * \param[out] ErrorCode 1 byte, may be null: after a failed exchange the reader's code with status 0x10,
 *                       else 0; 0 with RESULT_BAD_RESPONSE; not written when the card's status is returned
 *                       (Desfire_Authenticate excepted).
 * \param[in] port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP.
 * \return the card's status (0x00 done, 0xAF more frames, or its error code), the result of a failed
 *         exchange (0x10 with ErrorCode, RESULT_COMM_ERROR, RESULT_NO_PORT, RESULT_CRC_ERROR, another
 *         reader status), RESULT_BAD_RESPONSE or RESULT_BAD_PARAM (nothing sent). Out-parameters are
 *         written only where the description says. */
VORLEX_C VORLEX_API int VORLEX_CALL Desfire_ClearRecordFile(unsigned char* ComAdr, int CID, int FileNo,
                                                            unsigned char* ErrorCode, int port);
/** Makes the pending changes of the selected application last (0xC7), or drops them (0xA7).
 * \param[in] ComAdr 1 byte: the reader's bus address (0xFF reaches any reader); read, never written.
 * \param[in] CID the card identifier, 0-15 (low 4 bits used), sent in every block.
 * \param[out] ErrorCode 1 byte, may be null: after a failed exchange the reader's code with status 0x10,
 *                       else 0; 0 with RESULT_BAD_RESPONSE; not written when the card's status is returned
 *                       (Desfire_Authenticate excepted).
 * \param[in] port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP.
 * \return the card's status (0x00 done, 0xAF more frames, or its error code), the result of a failed
 *         exchange (0x10 with ErrorCode, RESULT_COMM_ERROR, RESULT_NO_PORT, RESULT_CRC_ERROR, another
 *         reader status), RESULT_BAD_RESPONSE or RESULT_BAD_PARAM (nothing sent). Out-parameters are
 *         written only where the description says. */
VORLEX_C VORLEX_API int VORLEX_CALL Desfire_CommitTransaction(unsigned char* ComAdr, int CID,
                                                              unsigned char* ErrorCode, int port);
/** \copydoc Desfire_CommitTransaction */
VORLEX_C VORLEX_API int VORLEX_CALL Desfire_AbortTransaction(unsigned char* ComAdr, int CID,
                                                             unsigned char* ErrorCode, int port);

/** \} */

/* ---------------------------------------------------------------------------------------------- */
/* DESFire EV1                                                                                      */
/* ---------------------------------------------------------------------------------------------- */

/**
 * \defgroup desfire_ev1 DESFire EV1
 *
 * AES and three-key Triple DES authentication, secure messaging, file data of any length in every
 * communication mode, key changes of every type, and the card commands that came with EV1. The
 * conventions of the DESFire commands above hold (ComAdr first, CID second, ErrorCode second to
 * last, the port index last; one lock held across all the exchanges of a command).
 *
 * Sessions. The connection keeps the card's session (what the card has authenticated):
 *  - none: only plain communication;
 *  - legacy, after Desfire_Authenticate (0x0A): MACed data carry the 4-byte DES CBC MAC,
 *    enciphered data CRC_A under the legacy cipher;
 *  - EV1, after Desfire_AuthenticateISO (0x1A) or Desfire_AuthenticateAES (0xAA): every native
 *    command, the DESFire commands above included, runs through the CMAC chain. The CMAC of the
 *    command (command byte, parameters, data) becomes the chained vector (sent only in MACed mode);
 *    a status-0 answer carries the first 8 bytes of the CMAC over its data (all frames joined) and
 *    the status, which the library checks and removes before the command's own handling. Enciphered
 *    data carry CRC32 and go CBC under the session key from the chained vector.
 * A session ends where the card ends it: another application selected (Desfire_SelectApplication),
 * Desfire_Rats, Desfire_Pps, SetRATS28, SetPPS28, an authentication started (it then lives only if
 * it succeeds), a card status other than 0x00 and 0xAF, a change of the key in use, an exchange that
 * failed (the chained vector is then unknown), and an integrity failure.
 *
 * Inside an EV1 session the DESFire commands above differ thus:
 *  - every command is MACed into the chain and its status-0 answer must carry the card's CMAC:
 *    on a mismatch it returns RESULT_INTEGRITY_ERROR, writes nothing and ends the session;
 *  - answers of several frames (Desfire_GetVersion, Desfire_GetApplicationIDs, Desfire_ReadData,
 *    Desfire_ReadRecord) are handed over only once the last frame brought status 0 and the CMAC
 *    checked: an answer that ends in another status, or in more frames than the command follows,
 *    writes nothing;
 *  - Desfire_SelectApplication, Desfire_Authenticate and the EV1 authentications go in the clear
 *    (the card drops the session first);
 *  - Desfire_ChangeKeySettings and Desfire_ChangeFileSettings encipher the EV1 way: data, CRC32 over
 *    command, parameters and data, zero padding, CBC under the session key from the chained vector
 *    (a card takes Desfire_ChangeFileSettings in the clear when the file's change right is free:
 *    change such a file outside the session);
 *  - Desfire_ChangeKey changes the key to one of the session's type (two-key Triple DES or AES,
 *    version 0; RESULT_BAD_PARAM in a three-key session) as Desfire_ChangeKeyEx does: the key in use
 *    is sent itself (OldKey may then be null), any other key XORed with OldKey.
 * Outside an EV1 session they behave as described above, byte for byte.
 *
 * Key types: DESFIRE_KEY_2K3DES 0 (16 key bytes; equal halves mean single DES), DESFIRE_KEY_3K3DES
 * 1 (24 bytes), DESFIRE_KEY_AES 2 (16 bytes). Communication modes (CommMode, the values of a file's
 * communication settings): 0 plain, 1 MACed, 3 enciphered; outside any session only 0. A card
 * sends and takes in the clear the data of an access right that is free (0xE): give 0 then.
 *
 * Frames: the commands of this section never send a block larger than the frame size the card
 * announced in its ATS (at Desfire_Rats or SetRATS28; 32 bytes when it announced none). Longer data
 * go in continuation frames (0xAF): n bytes of parameters and data (with their MAC, CRC and padding)
 * in ceil(n / (F - 5)) frames, F that frame size (16 at the least, 102 at the most). Answers are
 * followed over the 0xAF frames the card sends while they bring what they must: every frame before
 * the last carries a full frame's data, P bytes: the smaller of the card's frame size and the one
 * the host announced in the RATS (64 at Desfire_Rats, FSDI of SetRATS28's parameter byte, 16 while
 * the library has seen no activation), at most 102, less 5 (control byte, CID, status and CRC):
 * P = 59 after Desfire_Rats with a card of 64-byte frames. A shorter frame before the last, or data
 * beyond the room of the call (its buffer and 32 bytes of protection; 100 bytes for the answer of
 * a write), ends the command at once with RESULT_BAD_RESPONSE. So an answer with room R comes in
 * at most 1 + R / P frames, each within the per-frame limit (1.5 s). The authentications answer
 * the card's waiting-time requests as Desfire_Authenticate does (200 at most, none after 15 s).
 * The authentication blocks are not split (the AES and three-key token block is 35 bytes: a card
 * needs a frame size of 40 or more for them).
 *
 * Results, besides those of the DESFire commands above (the card's status; a failed exchange as it
 * came; RESULT_BAD_RESPONSE for an answer block that cannot be used):
 *  - RESULT_INTEGRITY_ERROR (0x33): an answer's CMAC, MAC, CRC or padding did not check; nothing was
 *    written and the session ended;
 *  - RESULT_BAD_PARAM: an argument out of its range or a null pointer the call needs, or a mode the
 *    session cannot give; nothing was sent and nothing written.
 * ErrorCode receives the error byte of a failed exchange (0x10; 0 for the other failures), the
 * card's status where an authentication says so, and 0 with RESULT_INTEGRITY_ERROR and
 * RESULT_BAD_RESPONSE; it is not written on RESULT_BAD_PARAM; it may be null. Out-parameters are
 * written only on RESULT_OK.
 * @{
 */

/**
 * Authenticates with key KeyNo of the selected application (or of the card) by the ISO method
 * (0x1A), with CBC and the vector carried across the exchange, and opens an EV1 session.
 * \param KeyNo     the key number (0-13).
 * \param KeyType   DESFIRE_KEY_2K3DES (8-byte random numbers) or DESFIRE_KEY_3K3DES (16-byte),
 *                  else RESULT_BAD_PARAM.
 * \param Key       in: 16 or 24 key bytes by KeyType.
 * \param[in] ComAdr 1 byte: the reader's bus address (0xFF reaches any reader); read, never written.
 * \param CID the card identifier, 0-15 (low 4 bits used), sent in every block.
 * \param[out] ErrorCode 1 byte, may be null: as the group's text says.
 * \param port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP.
 * \return RESULT_OK (ErrorCode 0, the EV1 session opened with the session key RndA0-3 RndB0-3
 *         RndA4-7 RndB4-7, single DES when the key's halves are equal, or for three keys RndA0-3
 *         RndB0-3 RndA6-9 RndB6-9 RndA12-15 RndB12-15); the card's status, also in ErrorCode, when
 *         it refused to start or refused the host's token; RESULT_AUTH_ERROR (0xAE, also in
 *         ErrorCode) when the card's proof does not match or no random number could be had;
 *         RESULT_BAD_RESPONSE when the challenge or the proof is short; the failures of an
 *         exchange. Every result but RESULT_OK leaves no session.
 * Time: as Desfire_Authenticate, at most 202 exchanges and never more than 19.5 s in all (the
 * card's waiting-time requests answered 200 times at most, none once 15 s have passed).
 */
VORLEX_C VORLEX_API int VORLEX_CALL Desfire_AuthenticateISO(unsigned char* ComAdr, int CID, int KeyNo,
                                                            int KeyType, unsigned char* Key,
                                                            unsigned char* ErrorCode, int port);

/**
 * Authenticates with AES key KeyNo (0xAA), 16-byte random numbers, and opens an EV1 session with
 * the session key RndA0-3 RndB0-3 RndA12-15 RndB12-15.
 * \param Key  in: 16 key bytes.
 * \param[in] ComAdr 1 byte: the reader's bus address (0xFF reaches any reader); read, never written.
 * \param CID the card identifier, 0-15 (low 4 bits used), sent in every block.
 * \param KeyNo the key number (0-13).
 * \param[out] ErrorCode 1 byte, may be null: as the group's text says.
 * \param port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP.
 * \return as Desfire_AuthenticateISO.
 */
VORLEX_C VORLEX_API int VORLEX_CALL Desfire_AuthenticateAES(unsigned char* ComAdr, int CID, int KeyNo,
                                                            unsigned char* Key, unsigned char* ErrorCode,
                                                            int port);

/**
 * Reads from data file FileNo (0xBD) in communication mode CommMode, following every frame.
 * \param CommMode  the file's mode: 0, 1 or 3 (see above).
 * \param Offset    the first byte, at most 0xFFFFFF.
 * \param Length    the count of bytes, 0 for the whole file from Offset; at most DataSize.
 * \param Data      out: on RESULT_OK the data, never more than DataSize bytes.
 * \param DataSize  the room in Data; a card sending more gives RESULT_BAD_RESPONSE.
 * \param DataLen   out: on RESULT_OK the count of bytes in Data.
 * \param[in] ComAdr 1 byte: the reader's bus address (0xFF reaches any reader); read, never written.
 * \param CID the card identifier, 0-15 (low 4 bits used), sent in every block.
 * \param FileNo the file, 0-31 (EV1 and later; 0-15 on the first DESFire cards), sent as its low 8
 *               bits and judged by the card, as for Desfire_ReadData.
 * \param[out] ErrorCode 1 byte, may be null: as the group's text says.
 * \param port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP.
 * Time: one block sent and at most 1 + (DataSize + 32) / P answer frames (P as the group's text
 * says, 59 after Desfire_Rats), each within the per-frame limit (1.5 s): for DataSize 4096 at most
 * 70 frames and never more than 105 s in all; a chain short of full frames ends with
 * RESULT_BAD_RESPONSE at the first short frame before the last.
 * \return RESULT_OK; the card's status; RESULT_INTEGRITY_ERROR; RESULT_BAD_RESPONSE;
 *         RESULT_BAD_PARAM; the failures of an exchange. Nothing is written but on RESULT_OK.
 */
VORLEX_C VORLEX_API int VORLEX_CALL Desfire_ReadDataEx(unsigned char* ComAdr, int CID, int FileNo,
                                                       int CommMode, unsigned int Offset, unsigned int Length,
                                                       unsigned char* Data, unsigned int DataSize,
                                                       unsigned int* DataLen, unsigned char* ErrorCode,
                                                       int port);

/**
 * Reads records of record file FileNo (0xBB) as Desfire_ReadDataEx does; Offset and Length count
 * records (Offset 0 the newest; Length 0 all of them; Data gets them oldest first, as the card
 * sends them), and Length is not held against DataSize.
 * \param[in] ComAdr 1 byte: the reader's bus address (0xFF reaches any reader); read, never written.
 * \param CID the card identifier, 0-15 (low 4 bits used), sent in every block.
 * \param FileNo the file, 0-31 (EV1 and later; 0-15 on the first DESFire cards), sent as its low 8
 *               bits and judged by the card, as for Desfire_ReadData.
 * \param CommMode the file's communication mode: 0 plain, 1 MACed, 3 enciphered.
 * \param Offset the first record, counted from the newest (0).
 * \param Length the count of records, 0 for all of them.
 * \param Data out: on RESULT_OK the records, oldest first; never more than DataSize bytes.
 * \param DataSize the room in Data; a card sending more gives RESULT_BAD_RESPONSE.
 * \param DataLen out: on RESULT_OK the count of bytes in Data.
 * \param[out] ErrorCode 1 byte, may be null: as the group's text says.
 * \param port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP.
 * Time: as Desfire_ReadDataEx, at most 1 + (DataSize + 32) / P answer frames.
 * \return as Desfire_ReadDataEx.
 */
VORLEX_C VORLEX_API int VORLEX_CALL Desfire_ReadRecordsEx(unsigned char* ComAdr, int CID, int FileNo,
                                                          int CommMode, unsigned int Offset,
                                                          unsigned int Length, unsigned char* Data,
                                                          unsigned int DataSize, unsigned int* DataLen,
                                                          unsigned char* ErrorCode, int port);

/**
 * Writes Length bytes to data file FileNo (0x3D) in communication mode CommMode, in as many frames
 * as the card's frame size needs.
 * \param Offset  the first byte, at most 0xFFFFFF.
 * \param Length  the count of bytes in Data, at most 0xFFFFFF.
 * \param Data    in: Length bytes; never written; may be null when Length is 0.
 * \param[in] ComAdr 1 byte: the reader's bus address (0xFF reaches any reader); read, never written.
 * \param CID the card identifier, 0-15 (low 4 bits used), sent in every block.
 * \param FileNo the file, 0-31 (EV1 and later; 0-15 on the first DESFire cards), sent as its low 8
 *               bits and judged by the card, as for Desfire_ReadData.
 * \param CommMode the file's communication mode: 0 plain, 1 MACed, 3 enciphered.
 * \param[out] ErrorCode 1 byte, may be null: as the group's text says.
 * \param port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP.
 * \return RESULT_OK; the card's status (backup files last after Desfire_CommitTransaction);
 *         RESULT_INTEGRITY_ERROR (the answer's CMAC); RESULT_BAD_PARAM; the failures of an exchange.
 */
VORLEX_C VORLEX_API int VORLEX_CALL Desfire_WriteDataEx(unsigned char* ComAdr, int CID, int FileNo,
                                                        int CommMode, unsigned int Offset,
                                                        unsigned int Length, const unsigned char* Data,
                                                        unsigned char* ErrorCode, int port);

/** Writes to the record being added to record file FileNo (0x3B) as Desfire_WriteDataEx does.
 * \param[in] ComAdr 1 byte: the reader's bus address (0xFF reaches any reader); read, never written.
 * \param CID the card identifier, 0-15 (low 4 bits used), sent in every block.
 * \param FileNo the file, 0-31 (EV1 and later; 0-15 on the first DESFire cards), sent as its low 8
 *               bits and judged by the card, as for Desfire_ReadData.
 * \param CommMode the file's communication mode: 0 plain, 1 MACed, 3 enciphered.
 * \param Offset the first byte within the record being added, at most 0xFFFFFF.
 * \param Length the count of bytes in Data, at most 0xFFFFFF.
 * \param Data in: Length bytes; never written; may be null when Length is 0.
 * \param[out] ErrorCode 1 byte, may be null: as the group's text says.
 * \param port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP.
 * \return as Desfire_WriteDataEx.
 */
VORLEX_C VORLEX_API int VORLEX_CALL Desfire_WriteRecordEx(unsigned char* ComAdr, int CID, int FileNo,
                                                          int CommMode, unsigned int Offset,
                                                          unsigned int Length, const unsigned char* Data,
                                                          unsigned char* ErrorCode, int port);

/**
 * Reads the value of value file FileNo (0x6C) in communication mode CommMode.
 * \param Value  out: on RESULT_OK the value.
 * \param[in] ComAdr 1 byte: the reader's bus address (0xFF reaches any reader); read, never written.
 * \param CID the card identifier, 0-15 (low 4 bits used), sent in every block.
 * \param FileNo the file, 0-31 (EV1 and later; 0-15 on the first DESFire cards), sent as its low 8
 *               bits and judged by the card, as for Desfire_ReadData.
 * \param CommMode the file's communication mode: 0 plain, 1 MACed, 3 enciphered.
 * \param[out] ErrorCode 1 byte, may be null: as the group's text says.
 * \param port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP.
 * \return as Desfire_ReadDataEx; RESULT_BAD_RESPONSE when the answer holds other than 4 bytes.
 */
VORLEX_C VORLEX_API int VORLEX_CALL Desfire_GetValueEx(unsigned char* ComAdr, int CID, int FileNo,
                                                       int CommMode, int* Value, unsigned char* ErrorCode,
                                                       int port);

/**
 * Credits value file FileNo by Value (0x0C) in communication mode CommMode; pending until
 * Desfire_CommitTransaction.
 * \param Value  the amount, sent as 4 bytes, least significant first.
 * \param[in] ComAdr 1 byte: the reader's bus address (0xFF reaches any reader); read, never written.
 * \param CID the card identifier, 0-15 (low 4 bits used), sent in every block.
 * \param FileNo the file, 0-31 (EV1 and later; 0-15 on the first DESFire cards), sent as its low 8
 *               bits and judged by the card, as for Desfire_ReadData.
 * \param CommMode the file's communication mode: 0 plain, 1 MACed, 3 enciphered.
 * \param[out] ErrorCode 1 byte, may be null: as the group's text says.
 * \param port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP.
 * \return as Desfire_WriteDataEx.
 */
VORLEX_C VORLEX_API int VORLEX_CALL Desfire_CreditEx(unsigned char* ComAdr, int CID, int FileNo, int CommMode,
                                                     int Value, unsigned char* ErrorCode, int port);

/**
 * Debits value file FileNo by Value (0xDC) in communication mode CommMode; pending until
 * Desfire_CommitTransaction.
 * \param Value  the amount, sent as 4 bytes, least significant first.
 * \param[in] ComAdr 1 byte: the reader's bus address (0xFF reaches any reader); read, never written.
 * \param CID the card identifier, 0-15 (low 4 bits used), sent in every block.
 * \param FileNo the file, 0-31 (EV1 and later; 0-15 on the first DESFire cards), sent as its low 8
 *               bits and judged by the card, as for Desfire_ReadData.
 * \param CommMode the file's communication mode: 0 plain, 1 MACed, 3 enciphered.
 * \param[out] ErrorCode 1 byte, may be null: as the group's text says.
 * \param port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP.
 * \return as Desfire_WriteDataEx.
 */
VORLEX_C VORLEX_API int VORLEX_CALL Desfire_DebitEx(unsigned char* ComAdr, int CID, int FileNo, int CommMode,
                                                    int Value, unsigned char* ErrorCode, int port);

/**
 * Credits value file FileNo by Value within the limit its last debits left (0x1C) in communication
 * mode CommMode; pending until Desfire_CommitTransaction.
 * \param Value  the amount, sent as 4 bytes, least significant first.
 * \param[in] ComAdr 1 byte: the reader's bus address (0xFF reaches any reader); read, never written.
 * \param CID the card identifier, 0-15 (low 4 bits used), sent in every block.
 * \param FileNo the file, 0-31 (EV1 and later; 0-15 on the first DESFire cards), sent as its low 8
 *               bits and judged by the card, as for Desfire_ReadData.
 * \param CommMode the file's communication mode: 0 plain, 1 MACed, 3 enciphered.
 * \param[out] ErrorCode 1 byte, may be null: as the group's text says.
 * \param port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP.
 * \return as Desfire_WriteDataEx.
 */
VORLEX_C VORLEX_API int VORLEX_CALL Desfire_LimitedCreditEx(unsigned char* ComAdr, int CID, int FileNo,
                                                            int CommMode, int Value, unsigned char* ErrorCode,
                                                            int port);

/**
 * Changes key KeyNo of the selected application, or the card master key at the card level (the
 * trace log shows the cryptogram as "**", as Desfire_ChangeKey's)
 * (0xC4), to NewKey of type KeyType. In an EV1 session the key in use is sent itself, E(NewKey ||
 * [AES: KeyVersion] || CRC32(0xC4, key number, NewKey, [version])), and any other key as E((NewKey
 * XOR OldKey) || [version] || CRC32(0xC4, key number, XOR, [version]) || CRC32(NewKey)), both
 * zero-padded and CBC enciphered under the session key. At the card level the key number carries
 * the new type (0x40 three-key Triple DES, 0x80 AES). In a legacy session only two-key Triple DES
 * keys, in the legacy form (CRC_A under the legacy cipher). Changing the key in use ends the session.
 * \param KeyNo       0-13, else RESULT_BAD_PARAM.
 * \param KeyType     DESFIRE_KEY_2K3DES, DESFIRE_KEY_3K3DES or DESFIRE_KEY_AES.
 * \param NewKey      in: 16, 24 or 16 bytes by KeyType.
 * \param KeyVersion  0-255: the AES key's version byte; for the DES kinds written into the low
 *                    (parity) bits of the key's bytes 0-7 and 8-15, most significant first.
 * \param OldKey      in: the key's present value, as many bytes as NewKey; NULL for the key in use.
 * \param[in] ComAdr 1 byte: the reader's bus address (0xFF reaches any reader); read, never written.
 * \param CID the card identifier, 0-15 (low 4 bits used), sent in every block.
 * \param[out] ErrorCode 1 byte, may be null: as the group's text says.
 * \param port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP.
 * \return RESULT_OK; the card's status; RESULT_INTEGRITY_ERROR; RESULT_BAD_PARAM (also without a
 *         session, with a type a legacy session cannot change, or OldKey NULL for another key);
 *         the failures of an exchange.
 */
VORLEX_C VORLEX_API int VORLEX_CALL Desfire_ChangeKeyEx(unsigned char* ComAdr, int CID, int KeyNo,
                                                        int KeyType, unsigned char* NewKey, int KeyVersion,
                                                        unsigned char* OldKey, unsigned char* ErrorCode,
                                                        int port);

/**
 * Reads the card's real UID (0x51), which the card sends enciphered; needs an EV1 or EV2 session.
 * \param UID  out: on RESULT_OK the 7 bytes.
 * \param[in] ComAdr 1 byte: the reader's bus address (0xFF reaches any reader); read, never written.
 * \param CID the card identifier, 0-15 (low 4 bits used), sent in every block.
 * \param[out] ErrorCode 1 byte, may be null: as the group's text says.
 * \param port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP.
 * \return RESULT_OK; the card's status; RESULT_INTEGRITY_ERROR; RESULT_BAD_PARAM (no EV1 or EV2
 *         session); the failures of an exchange.
 */
VORLEX_C VORLEX_API int VORLEX_CALL Desfire_GetCardUID(unsigned char* ComAdr, int CID, unsigned char* UID,
                                                       unsigned char* ErrorCode, int port);

/**
 * Reads the free memory of the card (0x6E).
 * \param Bytes  out: on RESULT_OK the count of free bytes.
 * \param[in] ComAdr 1 byte: the reader's bus address (0xFF reaches any reader); read, never written.
 * \param CID the card identifier, 0-15 (low 4 bits used), sent in every block.
 * \param[out] ErrorCode 1 byte, may be null: as the group's text says.
 * \param port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP.
 * \return as Desfire_GetValueEx (RESULT_BAD_RESPONSE when the answer holds other than 3 bytes).
 */
VORLEX_C VORLEX_API int VORLEX_CALL Desfire_GetFreeMemory(unsigned char* ComAdr, int CID, unsigned int* Bytes,
                                                          unsigned char* ErrorCode, int port);

/**
 * Sets a configuration of the card (0x5C), sent enciphered (data || CRC32 the EV1 way in an EV1
 * session, data || CRC_A under the legacy cipher in a legacy one); needs the card master key's
 * session at the card level.
 * \param Option   0x00: Data 1 byte (bit 0 formatting disabled, bit 1 random UID); 0x01: the
 *                 default key and its version (the trace log shows its cryptogram as "**"); 0x02:
 *                 the ATS.
 * \param Data     in: DataLen bytes, 0-64.
 * \param[in] ComAdr 1 byte: the reader's bus address (0xFF reaches any reader); read, never written.
 * \param CID the card identifier, 0-15 (low 4 bits used), sent in every block.
 * \param DataLen the count of bytes in Data (0-64).
 * \param[out] ErrorCode 1 byte, may be null: as the group's text says.
 * \param port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP.
 * \return RESULT_OK; the card's status; RESULT_INTEGRITY_ERROR; RESULT_BAD_PARAM (no session,
 *         DataLen out of range); the failures of an exchange.
 */
VORLEX_C VORLEX_API int VORLEX_CALL Desfire_SetConfiguration(unsigned char* ComAdr, int CID, int Option,
                                                             unsigned char* Data, int DataLen,
                                                             unsigned char* ErrorCode, int port);

/**
 * Lists the ISO file identifiers of the selected application's files (0x61), over every frame.
 * \param IDs      out: on RESULT_OK the identifiers, 2 bytes each, least significant first as the
 *                 card sends them; at most IDsSize bytes (more gives RESULT_BAD_RESPONSE).
 * \param IDsLen   out: on RESULT_OK the count of bytes in IDs.
 * \param[in] ComAdr 1 byte: the reader's bus address (0xFF reaches any reader); read, never written.
 * \param CID the card identifier, 0-15 (low 4 bits used), sent in every block.
 * \param IDsSize the room in IDs, in bytes.
 * \param[out] ErrorCode 1 byte, may be null: as the group's text says.
 * \param port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP.
 * Time: as Desfire_ReadDataEx, at most 1 + (IDsSize + 32) / P answer frames.
 * \return as Desfire_ReadDataEx.
 */
VORLEX_C VORLEX_API int VORLEX_CALL Desfire_GetISOFileIDs(unsigned char* ComAdr, int CID, unsigned char* IDs,
                                                          unsigned int IDsSize, unsigned int* IDsLen,
                                                          unsigned char* ErrorCode, int port);

/**
 * Lists the applications that have a DF name (0x6D): the card sends one record per frame, AID (3
 * bytes), ISO file identifier (2, least significant first), DF name (1-16).
 * \param Names     out: on RESULT_OK the records joined, each preceded by one byte holding its
 *                  length (the names differ in length); at most NamesSize bytes (more gives
 *                  RESULT_BAD_RESPONSE).
 * \param NamesLen  out: on RESULT_OK the count of bytes in Names.
 * \param[in] ComAdr 1 byte: the reader's bus address (0xFF reaches any reader); read, never written.
 * \param CID the card identifier, 0-15 (low 4 bits used), sent in every block.
 * \param NamesSize the room in Names, in bytes.
 * \param[out] ErrorCode 1 byte, may be null: as the group's text says.
 * \param port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP.
 * Time: at most 28 answer frames (a card holds at most 28 applications), each before the last with
 * at least 5 data bytes (AID and file identifier), each within the per-frame limit: never more than
 * 42 s in all. A 29th frame, or a shorter one before the last, ends with RESULT_BAD_RESPONSE.
 * \return as Desfire_ReadDataEx.
 */
VORLEX_C VORLEX_API int VORLEX_CALL Desfire_GetDFNames(unsigned char* ComAdr, int CID, unsigned char* Names,
                                                       unsigned int NamesSize, unsigned int* NamesLen,
                                                       unsigned char* ErrorCode, int port);

/**
 * Creates application AID (0xCA) whose KeyCount keys are all of type KeyType, with an ISO file
 * identifier and a DF name if given.
 * \param AID          in: 3 bytes, sent in the caller's order.
 * \param KeySettings  the key settings byte.
 * \param KeyCount     1-14 (0-14 accepted; the card judges).
 * \param KeyType      DESFIRE_KEY_2K3DES, DESFIRE_KEY_3K3DES or DESFIRE_KEY_AES.
 * \param IsoFileId    0-0xFFFF, sent least significant first, or -1 for none.
 * \param DFName       in: DFNameLen bytes (0-16); may be null when DFNameLen is 0.
 * \param[in] ComAdr 1 byte: the reader's bus address (0xFF reaches any reader); read, never written.
 * \param CID the card identifier, 0-15 (low 4 bits used), sent in every block.
 * \param DFNameLen the count of bytes in DFName, 0-16.
 * \param[out] ErrorCode 1 byte, may be null: as the group's text says.
 * \param port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP.
 * \return RESULT_OK; the card's status; RESULT_INTEGRITY_ERROR; RESULT_BAD_PARAM; the failures of
 *         an exchange.
 */
VORLEX_C VORLEX_API int VORLEX_CALL Desfire_CreateApplicationEx(unsigned char* ComAdr, int CID,
                                                                unsigned char* AID, int KeySettings,
                                                                int KeyCount, int KeyType, int IsoFileId,
                                                                unsigned char* DFName, int DFNameLen,
                                                                unsigned char* ErrorCode, int port);

/** @} */

/* ---------------------------------------------------------------------------------------------- */
/* Card events.                                                                                   */
/* ---------------------------------------------------------------------------------------------- */

/** \defgroup card_events Card events
 * Card events: a monitor per open connection that says when a card arrives in the field or leaves
 * it, and when the reader is lost or back.
 *
 * The monitor's thread polls the chosen families, one round after another, and pauses IntervalMs
 * between rounds. A card is ARRIVED in the first round it answers in and LEFT after MissesToLeave
 * rounds in a row without it. Several cards of a family at once are each reported once. A round
 * in which a family could not be polled (the RF field off, a reader status other than "no card",
 * a CRC error) counts as a miss for none of its cards.
 *
 * What a round sends, family by family, in this order (the mode change is left out when the
 * connection's last mode change already set that mode and no other family is polled, and for SRI
 * after the ISO14443B walk of the same round; the ISO14443A and SRI walks otherwise always start
 * with it, as only a fresh field brings back the cards the last round halted or completed):
 * - ISO15693: ChangeTo15693, one Inventory with State 0 (tags made quiet by the program are not
 *   seen until the field is reset, and count as misses meanwhile).
 * - ISO14443A: ChangeTo14443A, then per card ISO14443ARequest (WUPA 0x52 first, then REQA 0x26),
 *   the anticollision and select of each cascade level, ISO14443AHalt; until no card answers.
 * - ISO14443B: ChangeTo14443B, ISO14443BAnticoll (AFI 0, WUPB over 16 slots first, then 16 slots)
 *   and ISO14443BHalt per card, until no card answers.
 * - SRI: (ChangeTo14443B), SRI512_4K_Initiate; a card that answers alone is selected, its UID read
 *   and it is completed; on a collision the 16 slots are called (SRI512_4K_PCall16,
 *   SRI512_4K_SlotMarker) and each chip ID found is served so; until no card answers.
 * - ICODE UID: ChangeToICODEUID, ICODE_UID_Inventory.
 * - ISO18000-3 mode 3: ChangeTo180003M3, Inventory18000 with Mode 1 (the EPCs).
 *
 * What a card command sees. The monitor holds the connection (its lock) for one family's walk at a
 * time, never across a command of the program, and never while a callback runs: a command from
 * another thread runs between two walks, and a walk waits for a command in flight. A card command
 * finds the field as the monitor left it: the reader in the mode of the last family polled, type A
 * cards halted (wake them with ISO14443ARequest Mode 0x52, WUPA, and select again), ISO14443B cards
 * halted (WUPB), SRI cards completed (a mode change brings them back), ISO15693 tags ready. A
 * program that selects a card and then talks to it does so inside the callback (no round runs
 * while a callback runs), or stops the monitor for the time of its exchange.
 *
 * Events are delivered in order, each with the next Sequence number, those of a family's walk as
 * soon as the walk ends, before the next family is polled. With a callback they come on
 * the monitor's thread, outside every lock of the library: the callback may call any export -
 * commands on the same connection, StopCardMonitor, CloseNetPort or CloseSpecComPort of its own
 * connection included - and the monitor polls no more until it returns. Without one they wait in
 * a queue of 1024 events for WaitCardEvent; when it is full, later events are dropped and counted,
 * and the next event the queue takes after room is made is one OVERFLOW event saying how many.
 *
 * Reader lost and back. A round that fails the way a dead link fails (RESULT_COMM_ERROR: no
 * answer, a broken connection, a device that went away; RESULT_NO_PORT) gives one READER_LOST
 * event with that result, then one LEFT event for each card that was in the field. The monitor
 * closes the connection and opens it again on the same index (the same device, or the same host
 * and port) after 1 s, then after 2, 4, 8, 16 and 30 s, and every 30 s from then on, on its own
 * thread; meanwhile commands on the index fail as on a closed one. When the reader answers the open
 * again, one READER_BACK event, and polling goes on: every card seen is ARRIVED again.
 *
 * Closing the connection (CloseNetPort, CloseSpecComPort, CloseComPort) stops its monitor first.
 * Unloading the library stops every monitor. On Windows a monitor's thread holds a reference to
 * the DLL while it runs (DllMain never waits for a thread): a FreeLibrary while monitors run leaves
 * the DLL loaded until the last of them stops, and the thread that stops last unloads it.
 * \{
 */

/** The card families a monitor polls: bits of Families, and the Family of an event. */
enum VorlexWatchFamily {
  VORLEX_WATCH_ISO15693 = 0x01,   /**< ISO15693 tags */
  VORLEX_WATCH_ISO14443A = 0x02,  /**< ISO14443A cards (Mifare, Ultralight, ISO14443-4, DESFire) */
  VORLEX_WATCH_ISO14443B = 0x04,  /**< ISO14443B cards */
  VORLEX_WATCH_SRI = 0x08,        /**< SRI512 and SRI4K cards */
  VORLEX_WATCH_ICODE_UID = 0x10,  /**< ICODE UID tags */
  VORLEX_WATCH_ISO18000_3 = 0x20, /**< ISO18000-3 mode 3 tags */
  VORLEX_WATCH_ALL = 0x3F         /**< every family above */
};

/** What an event says. */
enum VorlexEventKind {
  VORLEX_EVENT_ARRIVED = 1, /**< a card answered that was not in the field */
  VORLEX_EVENT_LEFT = 2, /**< a card did not answer MissesToLeave rounds in a row, or the reader was lost */
  VORLEX_EVENT_READER_LOST = 3, /**< polling failed as a dead link fails; Result says how */
  VORLEX_EVENT_READER_BACK = 4, /**< the connection was opened again and the reader answered */
  VORLEX_EVENT_OVERFLOW = 5     /**< the queue was full: Dropped events were lost here */
};

/** One event of a monitor.
 *
 * Uid and Info per Family (bytes past UidLen and InfoLen are zero):
 * | Family | Uid | Info |
 * |---|---|---|
 * | ISO15693 | the 8 UID bytes as Inventory gives them (least significant first, E0 last) | DSFID (1 byte) |
 * | ISO14443A | the UID, 4, 7 or 10 bytes, cascade tags left out, first byte first | ATQA as ISO14443ARequest
 * gives it (2 bytes), the SAK of the last cascade level (1): 3 bytes | | ISO14443B | the PUPI (4 bytes) |
 * application data (4 bytes, byte 0 the AFI), protocol info (3): 7 bytes | | SRI | the 8 UID bytes as
 * SRI512_4K_GetUID gives them | the chip ID it drew in the round it was seen (1 byte; drawn anew every round,
 * it names the card in no later one) | | ICODE UID | the first 8 bytes of the tag's 19-byte record | the
 * other 11 record bytes | | ISO18000-3 | the EPC, its first 12 bytes when it is longer | the EPC's length in
 * bytes (1), then its bytes from the 13th on, 31 at most |
 */
typedef struct VorlexCardEvent {
  int Kind;              /**< VorlexEventKind */
  int Port;              /**< the connection's port index */
  unsigned int Sequence; /**< 1, 2, 3, ... per monitor, never a gap: a lost event is an OVERFLOW */
  unsigned int Time; /**< the library's millisecond clock (monotonic, wrapping at 2^32) when it was seen */
  int Family;        /**< one VORLEX_WATCH_ bit; 0 for reader events and OVERFLOW */
  unsigned char Uid[12];  /**< the card's UID (ARRIVED, LEFT), see the table above */
  int UidLen;             /**< the bytes of Uid used; 0 for reader events and OVERFLOW */
  unsigned char Info[32]; /**< what identifies the card beyond its UID, see the table above */
  int InfoLen;            /**< the bytes of Info used */
  int Result;             /**< READER_LOST: the result that ended the polling; else RESULT_OK */
  unsigned int Dropped;   /**< OVERFLOW: how many events were lost; else 0 */
} VorlexCardEvent;

/** A monitor's callback. Event is valid during the call only; Context is StartCardMonitor's. */
typedef void(VORLEX_CALL* VorlexEventCallback)(const VorlexCardEvent* Event, void* Context);

/** Starts the card monitor of an open connection: a thread of the library that polls the families
 * in Families every IntervalMs and reports what it sees (see the group's text).
 * \param[in] port the port index of an open connection (opened by OpenComPort, AutoOpenComPort or
 *            OpenNetPort).
 * \param[in] Families VORLEX_WATCH_ bits, at least one, no other bits.
 * \param[in] IntervalMs the pause between two rounds, 0 or more milliseconds (0: one round after
 *            another).
 * \param[in] MissesToLeave the rounds in a row a card must miss to be LEFT, 1 or more.
 * \param[in] Callback called on the monitor's thread for each event, in order; NULL: the events
 *            queue for WaitCardEvent.
 * \param[in] Context passed to every call of Callback as it is.
 * \return RESULT_OK (the thread runs; its first round starts at once); RESULT_NO_PORT (the index has
 * no open connection); RESULT_MONITOR_RUNNING (the connection has a monitor already); RESULT_BAD_PARAM
 * (Families 0 or with unknown bits, IntervalMs below 0, MissesToLeave below 1); RESULT_COMM_ERROR (no
 * thread could be started, or the library is unloading). On every result but RESULT_OK nothing was
 * started and nothing changed. */
VORLEX_C VORLEX_API int VORLEX_CALL StartCardMonitor(int port, int Families, int IntervalMs,
                                                     int MissesToLeave, VorlexEventCallback Callback,
                                                     void* Context);

/** Stops the card monitor of a connection; the connection stays open. Returns after the monitor's
 * thread has ended and no callback runs any more (a round in flight ends first: at most one
 * family's walk, which is bounded by its commands' limits). Called from the monitor's own callback
 * it returns at once, and the monitor ends when the callback returns, delivering nothing more.
 * Events still queued for WaitCardEvent are discarded.
 * \param[in] port the port index of the monitored connection.
 * \return RESULT_OK; RESULT_NO_MONITOR (the index has no monitor; nothing changes); RESULT_COMM_ERROR
 * (the system failed a step of the stop: out of memory, or the thread could not be joined). */
VORLEX_C VORLEX_API int VORLEX_CALL StopCardMonitor(int port);

/** Takes the next event of a monitor started without a callback: the queue form.
 * \param[in] port the port index of the monitored connection.
 * \param[out] Event on RESULT_OK the event, the oldest queued; not written on any other result.
 * \param[in] TimeoutMs how long to wait for one when none is queued: 0 (do not wait) to any
 *            positive number of milliseconds.
 * \return RESULT_OK; RESULT_NO_EVENT (none came within TimeoutMs); RESULT_NO_MONITOR (the index has
 * no monitor, its monitor delivers to a callback, or it was stopped during the wait);
 * RESULT_BAD_PARAM (Event null, or TimeoutMs below 0); RESULT_COMM_ERROR (the system failed the wait). */
VORLEX_C VORLEX_API int VORLEX_CALL WaitCardEvent(int port, VorlexCardEvent* Event, int TimeoutMs);

/** One poll round on the calling thread, as a monitor runs it (see the group's text): every card
 * of the families in Families that answers, each once, in the order the round found them. Needs no
 * monitor and may run beside one (each family's walk holds the connection as a command does).
 * \param[in] port the port index of an open connection.
 * \param[in] Families VORLEX_WATCH_ bits, at least one, no other bits.
 * \param[out] Cards MaxCards events: on RESULT_OK, and on a walk's failure, one ARRIVED event per
 *             card found (Sequence 1, 2, ...), the first MaxCards of them; may be null when MaxCards is 0.
 * \param[in] MaxCards the room in Cards, 0 or more.
 * \param[out] CardCount the number of cards found, which may be more than MaxCards; written on
 *             every result but RESULT_BAD_PARAM and RESULT_NO_PORT.
 * \return RESULT_OK; the result of the first family's walk that ended short (the other families
 * are still polled, what they found is written); RESULT_COMM_ERROR or RESULT_NO_PORT as a dead link
 * fails (the round ends there); RESULT_NO_PORT (the index has no open connection); RESULT_BAD_PARAM
 * (Families 0 or with unknown bits, MaxCards below 0, Cards null with MaxCards above 0, or
 * CardCount null). */
VORLEX_C VORLEX_API int VORLEX_CALL ScanCards(int port, int Families, VorlexCardEvent* Cards, int MaxCards,
                                              int* CardCount);

/** \} */

/* ---------------------------------------------------------------------------------------------- */
/* DESFire EV2 and NTAG 424 DNA                                                                     */
/* ---------------------------------------------------------------------------------------------- */

/**
 * \defgroup desfire_ev2 DESFire EV2 and NTAG 424 DNA
 *
 * EV2 secure messaging, the session of DESFire EV2/EV3 cards and the only one NTAG 424 DNA tags
 * speak. The conventions of the DESFire EV1 group hold; what differs:
 *
 * Sessions. AuthenticateEV2First opens an EV2 session: two AES session keys (SesAuthENCKey,
 * SesAuthMACKey, from the key and both random numbers), the card's transaction identifier TI and a
 * 16-bit command counter at 0. AuthenticateEV2NonFirst, inside one, gives new session keys and
 * keeps TI and the counter. The session lives in the connection's card session and ends as an EV1
 * session does; besides, a command is never sent with the counter at 0xFFFF (the answer's counter
 * would not fit): the session ends with RESULT_INTEGRITY_ERROR and nothing is sent.
 *
 * Every command runs through it, once per command whatever its frames, and moves the counter on
 * when the card has answered:
 *  - commands without a communication mode of their own (the DESFire commands above, the
 *    MACed NTAG 424 ones) are MACed: the 8 odd-indexed bytes of the CMAC under SesAuthMACKey over
 *    command, counter, TI and parameters are appended; a status-0 answer ends in the MAC over
 *    status, the moved-on counter, TI and its data, which is checked and removed;
 *  - the Ex exports (and the NTAG 424 read and write) use the file's mode: 0 plain (neither side
 *    MACs; the counter still moves), 1 MACed as above, 3 enciphered (the data padded with 0x80 and
 *    zeros, CBC under SesAuthENCKey from E(A5 5A || TI || counter || 0...), then MACed; enciphered
 *    answers from E(5A A5 || TI || counter || 0...), their padding checked);
 *  - Desfire_ChangeKey and Desfire_ChangeKeyEx change AES keys only (another KeyType is
 *    RESULT_BAD_PARAM): the key in use as E(NewKey || KeyVersion), any other as E((NewKey XOR
 *    OldKey) || KeyVersion || CRC32(NewKey)); Desfire_ChangeKey gives version 0. Desfire_GetCardUID
 *    works in both kinds of session.
 * An answer whose MAC does not hold, whose padding does not check, or whose data have another
 * length than the command fixes gives RESULT_INTEGRITY_ERROR (0x33): nothing is written and the
 * session ends.
 *
 * NTAG 424 DNA. Its commands go as ISO/IEC 7816-4 APDUs in the transparent channel: 90, the
 * command, 00 00, Lc, the parameters, Le 00; its answers end in the status word 91 and the status
 * (or 90 00), which the Ntag424_ functions return as the DESFire ones return the card's status. A
 * status word of the ISO kind (6A 82...) is returned as its first byte, its second in ErrorCode.
 * An APDU longer than the tag's frame goes in ISO/IEC 14443-4 chained blocks, each acknowledged,
 * and a long answer comes back so (every piece but the last a full frame, else
 * RESULT_BAD_RESPONSE). A command is one short APDU: at most 255 bytes after its header.
 *
 * Time: every exchange within the per-frame limit (1.5 s). A DESFire command in an EV2 session
 * takes the frames of the EV1 group's rule. An NTAG 424 APDU of n bytes goes in at most 1 +
 * n / (F - 4) blocks (F: the tag's frame size, at most 102) and its answer (at most 258 bytes)
 * comes in at most 1 + 258 / (P - 4) blocks (P: the host's frame size as above). The
 * authentications answer the card's waiting-time requests as Desfire_Authenticate does (200 at
 * most, none once 15 s have passed): never more than 15 s and the frames' limits in all.
 * Keys 0-4, files 1-3 (the card judges others). Ntag424_SelectApplication first; the commands
 * marked "needs a session" return RESULT_BAD_PARAM, sending nothing, outside an EV2 session.
 * @{
 */

/**
 * Authenticates with AES key KeyNo of the selected application (or of the card) by
 * AuthenticateEV2First (0x71, LenCap 0) and opens an EV2 session with the card's TI and the command
 * counter at 0.
 * \param KeyNo     the key number (0-13).
 * \param Key       in: 16 key bytes.
 * \param[in] ComAdr 1 byte: the reader's bus address (0xFF reaches any reader); read, never written.
 * \param CID the card identifier, 0-15 (low 4 bits used), sent in every block.
 * \param[out] ErrorCode 1 byte, may be null: as the group's text says.
 * \param port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP.
 * \return RESULT_OK (ErrorCode 0); the card's status, also in ErrorCode, when it refused to start
 *         or refused the host's token; RESULT_AUTH_ERROR (0xAE, also in ErrorCode) when the card's
 *         proof does not match or no random number could be had; RESULT_BAD_RESPONSE when the
 *         challenge or the proof is short; RESULT_BAD_PARAM (nothing sent); the failures of an
 *         exchange. Every result but RESULT_OK leaves no session.
 */
VORLEX_C VORLEX_API int VORLEX_CALL Desfire_AuthenticateEV2First(unsigned char* ComAdr, int CID, int KeyNo,
                                                                 unsigned char* Key, unsigned char* ErrorCode,
                                                                 int port);

/**
 * Authenticates again inside an EV2 session by AuthenticateEV2NonFirst (0x77), with AES key KeyNo:
 * new session keys; TI and the command counter stay those of the transaction.
 * \param KeyNo     the key number (0-13).
 * \param Key       in: 16 key bytes.
 * \param[in] ComAdr 1 byte: the reader's bus address (0xFF reaches any reader); read, never written.
 * \param CID the card identifier, 0-15 (low 4 bits used), sent in every block.
 * \param[out] ErrorCode 1 byte, may be null: as the group's text says.
 * \param port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP.
 * \return as Desfire_AuthenticateEV2First; RESULT_BAD_PARAM outside an EV2 session.
 */
VORLEX_C VORLEX_API int VORLEX_CALL Desfire_AuthenticateEV2NonFirst(unsigned char* ComAdr, int CID, int KeyNo,
                                                                    unsigned char* Key,
                                                                    unsigned char* ErrorCode, int port);

/**
 * Selects the NTAG 424 DNA's NDEF application by its DF name D2760000850101 (ISO SELECT, 00 A4
 * 04 0C); any session ends.
 * \param[in] ComAdr 1 byte: the reader's bus address (0xFF reaches any reader); read, never written.
 * \param CID the card identifier, 0-15 (low 4 bits used), sent in every block.
 * \param[out] ErrorCode 1 byte, may be null: as the group's text says.
 * \param port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP.
 * \return RESULT_OK; the first byte of another status word (its second in ErrorCode);
 *         RESULT_BAD_RESPONSE for an answer that is no status word; the failures of an exchange.
 */
VORLEX_C VORLEX_API int VORLEX_CALL Ntag424_SelectApplication(unsigned char* ComAdr, int CID,
                                                              unsigned char* ErrorCode, int port);

/**
 * AuthenticateEV2First (0x71) with the tag's key KeyNo, as Desfire_AuthenticateEV2First, wrapped.
 * \param KeyNo     the key number (0-4).
 * \param Key       in: 16 key bytes.
 * \param[in] ComAdr 1 byte: the reader's bus address (0xFF reaches any reader); read, never written.
 * \param CID the card identifier, 0-15 (low 4 bits used), sent in every block.
 * \param[out] ErrorCode 1 byte, may be null: as the group's text says.
 * \param port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP.
 * \return as Desfire_AuthenticateEV2First.
 */
VORLEX_C VORLEX_API int VORLEX_CALL Ntag424_AuthenticateEV2First(unsigned char* ComAdr, int CID, int KeyNo,
                                                                 unsigned char* Key, unsigned char* ErrorCode,
                                                                 int port);

/**
 * AuthenticateEV2NonFirst (0x77) with the tag's key KeyNo, as Desfire_AuthenticateEV2NonFirst.
 * \param KeyNo     the key number (0-4).
 * \param Key       in: 16 key bytes.
 * \param[in] ComAdr 1 byte: the reader's bus address (0xFF reaches any reader); read, never written.
 * \param CID the card identifier, 0-15 (low 4 bits used), sent in every block.
 * \param[out] ErrorCode 1 byte, may be null: as the group's text says.
 * \param port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP.
 * \return as Desfire_AuthenticateEV2NonFirst.
 */
VORLEX_C VORLEX_API int VORLEX_CALL Ntag424_AuthenticateEV2NonFirst(unsigned char* ComAdr, int CID, int KeyNo,
                                                                    unsigned char* Key,
                                                                    unsigned char* ErrorCode, int port);

/**
 * Reads the settings of file FileNo (0xF5): MACed inside a session, plain outside.
 * \param FileNo        the file (1-3).
 * \param Settings      out: on RESULT_OK the settings as the tag sends them (file type, options,
 *                      access rights, size, and the SDM options and offsets when SDM is on).
 * \param SettingsSize  the room in Settings; more gives RESULT_BAD_RESPONSE.
 * \param SettingsLen   out: on RESULT_OK the count of bytes in Settings.
 * \param[in] ComAdr 1 byte: the reader's bus address (0xFF reaches any reader); read, never written.
 * \param CID the card identifier, 0-15 (low 4 bits used), sent in every block.
 * \param[out] ErrorCode 1 byte, may be null: as the group's text says.
 * \param port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP.
 * \return RESULT_OK; the tag's status; RESULT_INTEGRITY_ERROR; RESULT_BAD_RESPONSE;
 *         RESULT_BAD_PARAM; the failures of an exchange.
 */
VORLEX_C VORLEX_API int VORLEX_CALL Ntag424_GetFileSettings(unsigned char* ComAdr, int CID, int FileNo,
                                                            unsigned char* Settings, int SettingsSize,
                                                            int* SettingsLen, unsigned char* ErrorCode,
                                                            int port);

/**
 * Changes the settings of file FileNo (0x5F), enciphered; needs a session. The settings turn SDM on
 * and say where the tag mirrors UID, counter, PICC data, file data and MAC into the file.
 * \param FileNo       the file (1-3).
 * \param Settings     in: SettingsLen bytes, as the tag takes them (options, access rights, then
 *                     the SDM options, SDM access rights and offsets).
 * \param SettingsLen  1-32.
 * \param[in] ComAdr 1 byte: the reader's bus address (0xFF reaches any reader); read, never written.
 * \param CID the card identifier, 0-15 (low 4 bits used), sent in every block.
 * \param[out] ErrorCode 1 byte, may be null: as the group's text says.
 * \param port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP.
 * \return RESULT_OK; the tag's status; RESULT_INTEGRITY_ERROR; RESULT_BAD_PARAM (also outside a
 *         session); the failures of an exchange.
 */
VORLEX_C VORLEX_API int VORLEX_CALL Ntag424_ChangeFileSettings(unsigned char* ComAdr, int CID, int FileNo,
                                                               unsigned char* Settings, int SettingsLen,
                                                               unsigned char* ErrorCode, int port);

/**
 * Reads from file FileNo (0xAD) in communication mode CommMode, following every frame. Outside a
 * session, read plain, a file with SDM on shows its mirrors filled in afresh.
 * \param FileNo    the file (1-3).
 * \param CommMode  the file's mode: 0, 1 or 3 (outside a session only 0).
 * \param Offset    the first byte, at most 0xFFFFFF.
 * \param Length    the count of bytes, 0 for the whole file from Offset; at most DataSize.
 * \param Data      out: on RESULT_OK the data, never more than DataSize bytes.
 * \param DataSize  the room in Data; a tag sending more gives RESULT_BAD_RESPONSE.
 * \param DataLen   out: on RESULT_OK the count of bytes in Data.
 * \param[in] ComAdr 1 byte: the reader's bus address (0xFF reaches any reader); read, never written.
 * \param CID the card identifier, 0-15 (low 4 bits used), sent in every block.
 * \param[out] ErrorCode 1 byte, may be null: as the group's text says.
 * \param port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP.
 * \return RESULT_OK; the tag's status; RESULT_INTEGRITY_ERROR; RESULT_BAD_RESPONSE;
 *         RESULT_BAD_PARAM; the failures of an exchange. Nothing is written but on RESULT_OK.
 */
VORLEX_C VORLEX_API int VORLEX_CALL Ntag424_ReadData(unsigned char* ComAdr, int CID, int FileNo, int CommMode,
                                                     unsigned int Offset, unsigned int Length,
                                                     unsigned char* Data, unsigned int DataSize,
                                                     unsigned int* DataLen, unsigned char* ErrorCode,
                                                     int port);

/**
 * Writes Length bytes to file FileNo (0x8D) at Offset in communication mode CommMode, in as many
 * frames as the tag's frame size needs.
 * \param FileNo    the file (1-3).
 * \param CommMode  the file's mode: 0, 1 or 3 (outside a session only 0).
 * \param Offset    the first byte, at most 0xFFFFFF.
 * \param Data      in: Length bytes; may be null when Length is 0.
 * \param Length    the count of bytes, to fit one APDU: at most 248 plain, 240 MACed, 239
 *                  enciphered (else RESULT_BAD_PARAM, nothing sent).
 * \param[in] ComAdr 1 byte: the reader's bus address (0xFF reaches any reader); read, never written.
 * \param CID the card identifier, 0-15 (low 4 bits used), sent in every block.
 * \param[out] ErrorCode 1 byte, may be null: as the group's text says.
 * \param port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP.
 * \return RESULT_OK; the tag's status; RESULT_INTEGRITY_ERROR; RESULT_BAD_PARAM; the failures of
 *         an exchange.
 */
VORLEX_C VORLEX_API int VORLEX_CALL Ntag424_WriteData(unsigned char* ComAdr, int CID, int FileNo,
                                                      int CommMode, unsigned int Offset, unsigned char* Data,
                                                      unsigned int Length, unsigned char* ErrorCode,
                                                      int port);

/**
 * Changes the tag's key KeyNo (0xC4) to NewKey with version KeyVersion, enciphered; needs a session
 * with key 0 (the tag's rule). The key in use goes as E(NewKey || KeyVersion) and ends the session
 * (the answer carries no MAC); any other as E((NewKey XOR OldKey) || KeyVersion || CRC32(NewKey)).
 * \param KeyNo       0-4.
 * \param NewKey      in: 16 bytes.
 * \param KeyVersion  0-255.
 * \param OldKey      in: 16 bytes, the key's present value; may be null for the key in use.
 * \param[in] ComAdr 1 byte: the reader's bus address (0xFF reaches any reader); read, never written.
 * \param CID the card identifier, 0-15 (low 4 bits used), sent in every block.
 * \param[out] ErrorCode 1 byte, may be null: as the group's text says.
 * \param port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP.
 * \return RESULT_OK; the tag's status; RESULT_INTEGRITY_ERROR; RESULT_BAD_PARAM (also outside a
 *         session, or OldKey null for another key); the failures of an exchange.
 */
VORLEX_C VORLEX_API int VORLEX_CALL Ntag424_ChangeKey(unsigned char* ComAdr, int CID, int KeyNo,
                                                      unsigned char* NewKey, int KeyVersion,
                                                      unsigned char* OldKey, unsigned char* ErrorCode,
                                                      int port);

/**
 * Reads the tag's real UID (0x51), enciphered; needs a session.
 * \param Uid  out: on RESULT_OK the 7 bytes.
 * \param[in] ComAdr 1 byte: the reader's bus address (0xFF reaches any reader); read, never written.
 * \param CID the card identifier, 0-15 (low 4 bits used), sent in every block.
 * \param[out] ErrorCode 1 byte, may be null: as the group's text says.
 * \param port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP.
 * \return RESULT_OK; the tag's status; RESULT_INTEGRITY_ERROR (also for another length);
 *         RESULT_BAD_PARAM (also outside a session); the failures of an exchange.
 */
VORLEX_C VORLEX_API int VORLEX_CALL Ntag424_GetCardUID(unsigned char* ComAdr, int CID, unsigned char* Uid,
                                                       unsigned char* ErrorCode, int port);

/**
 * Reads the SDM read counter of file FileNo (0xF6), enciphered; needs a session.
 * \param FileNo       the file (2, the NDEF file, where SDM runs).
 * \param ReadCounter  out: on RESULT_OK the counter, 0-0xFFFFFF.
 * \param[in] ComAdr 1 byte: the reader's bus address (0xFF reaches any reader); read, never written.
 * \param CID the card identifier, 0-15 (low 4 bits used), sent in every block.
 * \param[out] ErrorCode 1 byte, may be null: as the group's text says.
 * \param port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP.
 * \return as Ntag424_GetCardUID.
 */
VORLEX_C VORLEX_API int VORLEX_CALL Ntag424_GetFileCounters(unsigned char* ComAdr, int CID, int FileNo,
                                                            unsigned int* ReadCounter,
                                                            unsigned char* ErrorCode, int port);

/**
 * Reads the tag's originality signature (0x3C, address 00): enciphered inside a session, plain
 * outside. The library does not check it (NXP publishes the key it verifies with).
 * \param Signature  out: on RESULT_OK the 56 bytes as the tag sends them.
 * \param[in] ComAdr 1 byte: the reader's bus address (0xFF reaches any reader); read, never written.
 * \param CID the card identifier, 0-15 (low 4 bits used), sent in every block.
 * \param[out] ErrorCode 1 byte, may be null: as the group's text says.
 * \param port the port index of the connection: 1-255 serial COMn, 1024-65535 TCP.
 * \return RESULT_OK; the tag's status; RESULT_INTEGRITY_ERROR; RESULT_BAD_RESPONSE (another
 *         length outside a session); RESULT_BAD_PARAM; the failures of an exchange.
 */
VORLEX_C VORLEX_API int VORLEX_CALL Ntag424_ReadSignature(unsigned char* ComAdr, int CID,
                                                          unsigned char* Signature, unsigned char* ErrorCode,
                                                          int port);

/** @} */

/* ---------------------------------------------------------------------------------------------- */
/* Secure dynamic messages (NTAG 424 DNA SUN), offline                                              */
/* ---------------------------------------------------------------------------------------------- */

/**
 * \defgroup ntag424_sun Secure dynamic messages, offline
 *
 * What a server does with the URL an NTAG 424 DNA wrote on a tap, with no reader and no
 * connection (these functions take no lock and touch no connection). Keys are 16 AES bytes; UIDs
 * 7 bytes. Everything that depends on a key or a MAC takes the same time whatever it holds, and
 * every key and block derived on the way is wiped before the function returns. Out-parameters
 * are written only on RESULT_OK.
 * @{
 */

/**
 * Deciphers the enciphered PICC data of a message (one AES block under the SDM meta-read key,
 * zero vector): a tag byte (bit 7 the UID is mirrored, bit 6 the read counter, bits 3-0 the UID
 * length), the UID, the counter least significant byte first, random padding.
 * \param MetaReadKey  in: 16 bytes, the key the tag's settings name for the PICC data.
 * \param PiccData     in: the 16 enciphered bytes (the URL's 32 hex digits, converted).
 * \param PiccDataLen  16, else RESULT_BAD_PARAM.
 * \param Uid          out: 7 bytes; written only when the UID is mirrored.
 * \param UidLen       out: 7, or 0 when the UID is not mirrored.
 * \param ReadCounter  out: the read counter (0-0xFFFFFF), or 0xFFFFFFFF when it is not mirrored.
 * \return RESULT_OK; RESULT_INTEGRITY_ERROR when the tag byte names no valid layout (neither UID
 *         nor counter, bits 5-4 set, a UID length other than 7): a wrong key or altered data;
 *         RESULT_BAD_PARAM for a null pointer or a length other than 16. Nothing is written but on
 *         RESULT_OK.
 */
VORLEX_C VORLEX_API int VORLEX_CALL Ntag424_DecryptPiccData(const unsigned char* MetaReadKey,
                                                            const unsigned char* PiccData, int PiccDataLen,
                                                            unsigned char* Uid, int* UidLen,
                                                            unsigned int* ReadCounter);

/**
 * Checks the SDM MAC of a message: the odd-indexed 8 bytes of the AES-CMAC, under the session key
 * CMAC(FileReadKey, 3C C3 00 01 00 80 || UID || counter (3 bytes, least significant first), zero
 * padded to 16), over MacInput.
 * \param FileReadKey  in: 16 bytes, the SDM file-read key.
 * \param Uid          in: UidLen bytes; may be null when UidLen is 0.
 * \param UidLen       7, or 0 when the tag mirrors no UID; else RESULT_BAD_PARAM.
 * \param ReadCounter  the read counter, 0-0xFFFFFF.
 * \param MacInput     in: the bytes the MAC covers, as the URL holds them (ASCII): from the
 *                     settings' MAC input offset up to the MAC itself; may be null when empty.
 * \param MacInputLen  the count of bytes in MacInput, 0 or more.
 * \param Mac          in: the 8 MAC bytes (the URL's 16 hex digits, converted).
 * \return RESULT_OK when the MAC holds; RESULT_INTEGRITY_ERROR when it does not; RESULT_BAD_PARAM
 *         for a null pointer or a length or counter out of range.
 */
VORLEX_C VORLEX_API int VORLEX_CALL Ntag424_CheckSdmMac(const unsigned char* FileReadKey,
                                                        const unsigned char* Uid, int UidLen,
                                                        unsigned int ReadCounter,
                                                        const unsigned char* MacInput, int MacInputLen,
                                                        const unsigned char* Mac);

/**
 * Deciphers the enciphered file data of a message: AES-CBC under the session key
 * CMAC(FileReadKey, C3 3C 00 01 00 80 || UID || counter, zero padded to 16), from the vector
 * E(counter (3 bytes, least significant first) || 13 zero bytes). Check the MAC first: these bytes
 * carry no check of their own.
 * \param FileReadKey  in: 16 bytes, the SDM file-read key.
 * \param Uid          in: UidLen bytes; may be null when UidLen is 0.
 * \param UidLen       7, or 0 when the tag mirrors no UID; else RESULT_BAD_PARAM.
 * \param ReadCounter  the read counter, 0-0xFFFFFF.
 * \param EncData      in: EncLen enciphered bytes (the URL's hex digits, converted).
 * \param EncLen       a multiple of 16, 16-65536.
 * \param Data         out: EncLen bytes, the plain file data; may be EncData.
 * \return RESULT_OK; RESULT_BAD_PARAM for a null pointer or a length or counter out of range
 *         (nothing written).
 */
VORLEX_C VORLEX_API int VORLEX_CALL Ntag424_DecryptFileData(const unsigned char* FileReadKey,
                                                            const unsigned char* Uid, int UidLen,
                                                            unsigned int ReadCounter,
                                                            const unsigned char* EncData, int EncLen,
                                                            unsigned char* Data);

/** @} */

#endif /* VORLEX_H */
