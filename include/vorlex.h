/*
 * vorlex — host driver for a multi-protocol 13.56 MHz RFID reader/writer.
 *
 * Every function below is one reader command unless it says otherwise: it builds a request frame,
 * sends it to the reader named by the port index (its last argument), waits for the answer, checks
 * its CRC-16 and copies the answer into the caller's buffers.
 *
 * Port index: 1-255 is the serial device COMn (the path in the environment variable VORLEX_COM<n>
 * when it is set, an empty value naming no device; else /dev/ttyS<n-1> on POSIX and \\.\COMn on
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
 * Threads: every reader command and every open/close function takes one process-wide re-entrant lock,
 * so at most one command is in flight in the process. The building blocks marked "takes no lock"
 * (OpenCom, OpenNet, SendDataToPort, GetDataFromPort, GetInventoryDataFromPort1) must be kept to one
 * thread at a time by a caller that uses them directly; GetCRC, CheckCRC and Des touch only the
 * buffers they are given.
 */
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
/* Result codes. One list: the names, values and texts are generated from it.                      */
/* ---------------------------------------------------------------------------------------------- */

#define VORLEX_RESULT_CODES(X)                                                                    \
  X(RESULT_OK, 0x00, "success")                                                                   \
  X(RESULT_BAD_STATE, 0x03, "state byte not allowed for this read; nothing was sent")             \
  X(RESULT_COMM_ERROR, 0x30, "write failed, no complete answer in time, or connection failed")    \
  X(RESULT_CRC_ERROR, 0x31, "the answer failed the CRC test")                                     \
  X(RESULT_BAD_RESPONSE, 0x32, "the answer has a shape that cannot be used; nothing was written") \
  X(RESULT_PORT_IN_USE, 0x35, "the port index is already open")                                   \
  X(RESULT_BAD_PARAM, 0x36, "an argument the frame or a buffer cannot carry; nothing was sent")   \
  X(RESULT_NO_PORT, 0x37, "the port index names no connection, or the device cannot be opened")   \
  X(RESULT_AUTH_ERROR, 0xAE, "the card's final authentication cryptogram did not match")

enum {
#define VORLEX_RESULT_ENUM(name, value, text) name = value,
  VORLEX_RESULT_CODES(VORLEX_RESULT_ENUM)
#undef VORLEX_RESULT_ENUM
};

/* ---------------------------------------------------------------------------------------------- */
/* Boilerplate and building blocks (C++ symbols).                                                  */
/* ---------------------------------------------------------------------------------------------- */

#ifdef __cplusplus
/* Returns 42. */
VORLEX_API int VORLEX_CALL fnVorlex(void);
/* An exported int, 0 at load; the library never reads or writes it. */
extern VORLEX_API int nVorlex;

/* A class with no data; construction and assignment do nothing. */
class VORLEX_API CVorlex {
 public:
  CVorlex();
  CVorlex& operator=(const CVorlex&);
};

/* CRC-16 (reflected polynomial 0x8408, initial 0xFFFF, no final inversion) over buf[0..count-1],
 * written low byte first to buf[count] and buf[count+1]. count <= 0 writes FF FF to buf[0..1].
 * Takes no lock. */
VORLEX_API void VORLEX_CALL GetCRC(unsigned char* buf, int count);

/* Runs GetCRC over buf[0..count-1] (so buf[count] and buf[count+1] are overwritten and must be
 * writable) and returns RESULT_OK when both bytes come out 0 - a whole frame with its CRC bytes -
 * else RESULT_CRC_ERROR. Takes no lock. */
VORLEX_API int VORLEX_CALL CheckCRC(unsigned char* buf, int count);

/* Opens and configures the serial device of port index 1-255 (raw, 19200 8N1, taken exclusively).
 * Does not mark the index open; CloseSpecComPort closes it. Takes no lock.
 * Returns RESULT_OK; RESULT_NO_PORT (index outside 1-255, or the device cannot be opened or taken);
 * RESULT_PORT_IN_USE (the index already has a device; it is left as it is); RESULT_COMM_ERROR (line
 * settings could not be applied; the device is closed again). */
VORLEX_API int VORLEX_CALL OpenCom(int port);

/* Writes count bytes of buf as one frame to the connection of port (serial: the input and output
 * queues are purged first). Takes no lock.
 * Returns RESULT_OK; RESULT_NO_PORT (index in neither range, or no serial device open on it);
 * RESULT_COMM_ERROR (short or failed write; network: socket busy with a keepalive, not writable in
 * 1 s, or no connection); RESULT_BAD_PARAM (buf null with count above 0, or network: count over
 * 1024; nothing sent). */
VORLEX_API int VORLEX_CALL SendDataToPort(unsigned char* buf, unsigned int count, int port);

/* Collects one answer frame into buf (which must hold 8000 bytes plus 2) and its length into *count.
 * Fails when nothing has arrived after 500 ms or no complete frame after 1500 ms (ScanTime x 100 ms
 * while an ISO15693 inventory runs), tested whenever a read returns: a silent serial reader fails
 * after about 2 s, a silent network reader after about 1 s. Takes no lock.
 * Serial: complete when exactly length byte + 1 bytes are in and the length byte is at least 4; a
 * stray byte behind the frame in the same burst keeps it incomplete.
 * Network: complete as soon as length byte + 1 bytes are in, whatever the length byte says; assembled
 * in the library's answer buffer (the library passes that buffer and its count); a peer that closed or
 * reset the connection fails at once.
 * Returns RESULT_OK (buf and *count hold the frame); RESULT_NO_PORT; RESULT_BAD_PARAM (buf or count
 * null; nothing read); RESULT_COMM_ERROR (no complete frame in time, or more than 8000 bytes came;
 * serial: *count holds the bytes received so far, which are in buf; network: *count is 0, and what
 * came is in the library's answer buffer). */
VORLEX_API int VORLEX_CALL GetDataFromPort(unsigned char* buf, int* count, int port);

/* Collects a sequence of frames sent back to back, every one but the last with status 0x22 or 0x23
 * (more frames follow), into buf (which must hold 8000 bytes) and its total length into *count. The
 * sequence is complete when a frame with any other status ends exactly at the last byte received;
 * CRCs are not checked and frames are not taken apart. A frame of 1 or 2 bytes carries no status and
 * so marks no continuation. Takes no lock.
 * Serial: fails when nothing arrives within 1 s or the sequence is not complete within 10 s.
 * Network: assembled in the library's answer buffer (the library passes that buffer and its count);
 * fails when nothing arrives within 1.5 s or the sequence is not complete within 1 s (ScanTime x 100
 * ms while an ISO15693 inventory runs); a peer that closed or reset the connection fails at once.
 * Returns RESULT_OK (buf and *count hold the sequence); RESULT_NO_PORT (index in neither range, or no
 * serial device open on it); RESULT_BAD_PARAM (a null pointer); RESULT_COMM_ERROR (not complete in
 * time, or more than 8000 bytes came; *count is 0 on the network side and the bytes received so far
 * on the serial side; nothing is written outside the 8000 bytes). */
VORLEX_API int VORLEX_CALL GetInventoryDataFromPort1(unsigned char* buf, int* count, int port);

/* Connects to IPAddr (dotted IPv4) on TCP port = port (1024-65535), waiting at most 1 s, and makes
 * sure the keepalive thread runs. Does not mark the index open: the keepalive skips it and
 * CloseNetPort does not close it until OpenNetPort has probed it. Takes no lock.
 * Returns RESULT_OK; RESULT_NO_PORT (index outside 1024-65535); RESULT_BAD_PARAM (null address);
 * RESULT_PORT_IN_USE (the index already has a connection; it is left as it is); RESULT_COMM_ERROR
 * (refused, unreachable or not connected within 1 s, or the address does not parse; nothing is left
 * open). */
VORLEX_API int VORLEX_CALL OpenNet(int port, const char* IPAddr);
#endif

/* ---------------------------------------------------------------------------------------------- */
/* Reader information and connections.                                                             */
/* ---------------------------------------------------------------------------------------------- */

/* Reads the reader information (reader-control command 00, state 00).
 * ComAdr     in/out: the address to ask; on RESULT_OK the address the reader answered with.
 * InfoWord1  out, 2 bytes: answer bytes 3-4 in frame order (little-endian word).
 * InfoByte   out, 1 byte: answer byte 7.
 * InfoWord2  out, 2 bytes: answer bytes 8-9 in frame order.
 * ScanTime   out, 1 byte: the inventory scan time in 100 ms units; the library keeps it too.
 * Written only on RESULT_OK; on any other result nothing is written and the kept scan time stays.
 * Returns RESULT_OK, RESULT_COMM_ERROR, RESULT_NO_PORT, RESULT_CRC_ERROR, the reader's status,
 * RESULT_BAD_PARAM (a null pointer; nothing sent) or RESULT_BAD_RESPONSE (a status-0 answer too
 * short to hold the fields up to byte 10). */
VORLEX_C VORLEX_API int VORLEX_CALL GetReaderInformation(unsigned char* ComAdr, unsigned char* InfoWord1,
                                             unsigned char* InfoByte, unsigned char* InfoWord2,
                                             unsigned char* ScanTime, int port);

/* Opens the serial port index (1-255), probes it with GetReaderInformation to address 0xFF (twice at
 * most) and marks it open. Tracing is switched on for the connection when "writelog.txt" can be read
 * in the current directory at that moment.
 * ComAdr      out: on RESULT_OK the address the reader answered with.
 * PortHandle  out: on RESULT_OK the port index; -1 when the device could not be opened or the reader
 *             did not answer; not written on RESULT_PORT_IN_USE.
 * Returns RESULT_OK; RESULT_PORT_IN_USE (already open; nothing changes); RESULT_BAD_PARAM (a null
 * pointer; nothing changes); RESULT_COMM_ERROR (the device could not be opened in five attempts -
 * also for an index outside 1-255 -, or the reader did not answer; the device is closed again). */
VORLEX_C VORLEX_API int VORLEX_CALL OpenComPort(int port, unsigned char* ComAdr, int* PortHandle);

/* Tries OpenComPort on COM1 to COM12 in turn and stops at the first reader that answers.
 * ComPort, PortHandle  out: the COM number found; both -1 when none answered.
 * ComAdr               out: the address the reader answered with.
 * Returns RESULT_OK, RESULT_BAD_PARAM (a null pointer; nothing written), or the result of the COM12
 * attempt when no port answered. */
VORLEX_C VORLEX_API int VORLEX_CALL AutoOpenComPort(int* ComPort, unsigned char* ComAdr, int* PortHandle);

/* Closes the serial device of one port index. An index with no device gives RESULT_OK.
 * Returns RESULT_OK; RESULT_NO_PORT (index outside 1-255; nothing changes); RESULT_COMM_ERROR
 * (closing failed; the entry stays). */
VORLEX_C VORLEX_API int VORLEX_CALL CloseSpecComPort(int port);

/* Closes every open serial device. Returns RESULT_OK. */
VORLEX_C VORLEX_API int VORLEX_CALL CloseComPort(void);

/* Connects to a networked reader at IPAddr (dotted IPv4) on TCP port = port (1024-65535), up to five
 * connect attempts of 1 s each, probes it with GetReaderInformation to address 0xFF (twice at most)
 * and marks the index open. Tracing is switched on for the connection when "writelog.txt" can be read
 * in the current directory at that moment. While the connection is open, one library thread sends the
 * keepalive 00 00 on it once 17 s (17 one-second visits) have passed without a send.
 * ComAdr      out: on RESULT_OK the address the reader answered with.
 * PortHandle  out: on RESULT_OK the port index; -1 when no connection could be made or the reader did
 *             not answer; not written on RESULT_NO_PORT, RESULT_PORT_IN_USE or RESULT_BAD_PARAM.
 * Returns RESULT_OK; RESULT_NO_PORT (index outside 1024-65535); RESULT_PORT_IN_USE (already open;
 * nothing changes); RESULT_BAD_PARAM (a null pointer); RESULT_COMM_ERROR (no connection in five
 * attempts, or the reader did not answer; the connection is closed again). */
VORLEX_C VORLEX_API int VORLEX_CALL OpenNetPort(int port, const char* IPAddr, unsigned char* ComAdr, int* PortHandle);

/* Closes the TCP connection of one port index: the sending side is shut down, what the reader still
 * sends is read and discarded until it closes (1 s at most), and the socket is closed. An index that
 * is not open gives RESULT_OK and nothing changes.
 * Returns RESULT_OK; RESULT_NO_PORT (index outside 1024-65535; nothing changes). */
VORLEX_C VORLEX_API int VORLEX_CALL CloseNetPort(int port);

/* ---------------------------------------------------------------------------------------------- */
/* Reader settings and RF. Each returns the reader's status, RESULT_COMM_ERROR, RESULT_NO_PORT,    */
/* RESULT_CRC_ERROR or RESULT_BAD_PARAM (a null pointer; nothing sent). ComAdr is read, never      */
/* written.                                                                                        */
/* ---------------------------------------------------------------------------------------------- */

/* Switches the RF field on (reader control 00/02). */
VORLEX_C VORLEX_API int VORLEX_CALL OpenRf(unsigned char* ComAdr, int port);
/* Switches the RF field off (00/01). */
VORLEX_C VORLEX_API int VORLEX_CALL CloseRf(unsigned char* ComAdr, int port);
/* Gives the reader the bus address *NewComAdr (00/03). The caller's *ComAdr is left as it was:
 * address the reader with the new value from the next call on. */
VORLEX_C VORLEX_API int VORLEX_CALL WriteComAdr(unsigned char* ComAdr, unsigned char* NewComAdr, int port);
/* Sets the inventory scan time to *ScanTime x 100 ms (00/04). Once the answer has passed its CRC test
 * the library keeps the new value, whatever the status; on a failed receive or CRC it keeps the old. */
VORLEX_C VORLEX_API int VORLEX_CALL WriteInventoryScanTime(unsigned char* ComAdr, unsigned char* ScanTime, int port);
/* Sets the LED pattern (00/07); the three bytes go to the reader unchanged, in this order. */
VORLEX_C VORLEX_API int VORLEX_CALL SetLED(unsigned char* ComAdr, int Param1, int Param2, int Param3, int port);
/* Sets the beeper pattern (00/08); the three bytes go to the reader unchanged, in this order. */
VORLEX_C VORLEX_API int VORLEX_CALL SetBeep(unsigned char* ComAdr, int Param1, int Param2, int Param3, int port);

/* Protocol modes: the reader runs one card protocol at a time. The library keeps no record of it. */
VORLEX_C VORLEX_API int VORLEX_CALL ChangeTo14443A(unsigned char* ComAdr, int port);   /* 00/05 */
VORLEX_C VORLEX_API int VORLEX_CALL ChangeTo15693(unsigned char* ComAdr, int port);    /* 00/06 */
VORLEX_C VORLEX_API int VORLEX_CALL ChangeTo14443B(unsigned char* ComAdr, int port);   /* 00/09 */
VORLEX_C VORLEX_API int VORLEX_CALL ChangeToICODEUID(unsigned char* ComAdr, int port); /* 00/0A */
VORLEX_C VORLEX_API int VORLEX_CALL ChangeToStandby(unsigned char* ComAdr, int port);  /* 00/0C */
VORLEX_C VORLEX_API int VORLEX_CALL ChangeTo180003M3(unsigned char* ComAdr, int port); /* 00/0D */

/* ---------------------------------------------------------------------------------------------- */
/* ISO15693 tags (the reader in its ISO15693 mode: ChangeTo15693).                                */
/* ---------------------------------------------------------------------------------------------- */

/* Every function below returns the reader's status byte unchanged (0 = success) or
 * RESULT_COMM_ERROR (no complete answer in time), RESULT_NO_PORT, RESULT_CRC_ERROR, RESULT_BAD_PARAM
 * (ComAdr or a buffer the call needs is null; nothing sent), plus the codes each one names. A failed
 * receive or CRC test writes nothing.
 *
 * State (request byte 3) goes to the reader unchanged; its meaning for the tag is the reader's. The
 * library reads it for two things only: whether the 8 UID bytes are sent, and how many bytes a block
 * has. UID: 8 bytes, sent in the order Inventory hands them out; not read (may be null) when the
 * State sends none. ErrorCode: out, 1 byte, may be null; written only when the tag refused (status
 * 0x0F): the tag's error code, answer byte 3. With status 0x0F nothing else is written. */

/* Runs an inventory of the tags in the field (command 01). Waits up to the reader's inventory scan
 * time (ScanTime x 100 ms, as read by GetReaderInformation or set by WriteInventoryScanTime) for
 * the answer instead of the usual 1500 ms.
 * State        in: request byte 3. The AFI byte is sent exactly when State is 1, 3 or 7.
 * AFI          in: request byte 4 for State 1, 3 or 7; otherwise not read (may be null).
 * DSFIDAndUID  out, 243 bytes: one 9-byte record per tag (DSFID, then the 8 UID bytes as the
 *              reader sent them), each distinct record once (equal = all 9 bytes equal), the one
 *              the reader reported last first. Written whatever the status; an answer without
 *              records writes nothing here. An answer holds at most 27 records.
 * CardNum      out: the number of records written, 0-27; written whatever the status.
 * Returns the reader's status, or RESULT_COMM_ERROR, RESULT_NO_PORT, RESULT_CRC_ERROR (nothing
 * written), RESULT_BAD_PARAM (State, DSFIDAndUID or CardNum null, or AFI null when it is sent). */
VORLEX_C VORLEX_API int VORLEX_CALL Inventory(unsigned char* ComAdr, unsigned char* State, unsigned char* AFI,
                                  unsigned char* DSFIDAndUID, unsigned char* CardNum, int port);

/* The addressed commands. "UID rule" says for which State the UID is sent; without it the command
 * goes to the tag the reader reaches without a UID (see the reader's manual; in the emulator the
 * selected tag). */

/* Sends the tag to the quiet state (02). UID always sent; request byte 3 is 0x00. */
VORLEX_C VORLEX_API int VORLEX_CALL StayQuiet(unsigned char* ComAdr, unsigned char* UID, unsigned char* ErrorCode,
                                  int port);
/* Selects the tag (25). UID always sent; request byte 3 is 0x00. */
VORLEX_C VORLEX_API int VORLEX_CALL Select(unsigned char* ComAdr, unsigned char* UID, unsigned char* ErrorCode, int port);
/* Returns the tag to the ready state (26). UID rule: State 0. */
VORLEX_C VORLEX_API int VORLEX_CALL ResetToReady(unsigned char* ComAdr, unsigned char* State, unsigned char* UID,
                                     unsigned char* ErrorCode, int port);

/* Reads one block (20). UID rule: State 0 or 4 (1 or 5: none). Blocks of 4 bytes for State 0 and 1,
 * of 8 for State 4 and 5.
 * BlockNum        in, byte: the block.
 * BlockSecStatus  out, 1 byte: the block's security status (on status 0).
 * Data            out, 4 or 8 bytes: the block (on status 0).
 * Also returns RESULT_BAD_STATE (State other than 0, 1, 4, 5; nothing sent, nothing written) and
 * RESULT_BAD_RESPONSE (a status-0 answer too short for the block; nothing written). */
VORLEX_C VORLEX_API int VORLEX_CALL ReadSingleBlock(unsigned char* ComAdr, unsigned char* State, unsigned char* UID,
                                        int BlockNum, unsigned char* BlockSecStatus, unsigned char* Data,
                                        unsigned char* ErrorCode, int port);

/* Writes one block (21). UID rule: State with bit 0 clear. Data, in: 4 bytes for State 0, 1, 8 and
 * 9, 8 bytes for any other State, sent after BlockNum. Every State is sent. */
VORLEX_C VORLEX_API int VORLEX_CALL WriteSingleBlock(unsigned char* ComAdr, unsigned char* State, unsigned char* UID,
                                         int BlockNum, unsigned char* Data, unsigned char* ErrorCode,
                                         int port);

/* Reads BlockCount blocks from BlockNum on (23). UID rule and block size as ReadSingleBlock.
 * BlockCount      in, byte: the number of blocks; 0 writes nothing (the buffers may then be null).
 * BlockSecStatus  out, BlockCount bytes: block i's security status at [i] (on status 0).
 * Data            out, BlockCount x 4 or 8 bytes: block i at i x 4 (or i x 8) (on status 0).
 * One answer frame carries at most 251 bytes, so at most 50 blocks of 4 or 27 of 8 bytes come in
 * one call. Also returns RESULT_BAD_STATE and RESULT_BAD_RESPONSE (a status-0 answer shorter than
 * BlockCount records; nothing written). */
VORLEX_C VORLEX_API int VORLEX_CALL ReadMultipleBlock(unsigned char* ComAdr, unsigned char* State, unsigned char* UID,
                                          int BlockNum, int BlockCount, unsigned char* BlockSecStatus,
                                          unsigned char* Data, unsigned char* ErrorCode, int port);

/* Locks a block for good (22). UID rule: State 0 or 8. BlockNum in, byte. */
VORLEX_C VORLEX_API int VORLEX_CALL LockBlock(unsigned char* ComAdr, unsigned char* State, unsigned char* UID,
                                  int BlockNum, unsigned char* ErrorCode, int port);
/* Writes the tag's AFI (27). UID rule: State 0 or 8. AFI in, byte. */
VORLEX_C VORLEX_API int VORLEX_CALL WriteAFI(unsigned char* ComAdr, unsigned char* State, unsigned char* UID, int AFI,
                                 unsigned char* ErrorCode, int port);
/* Locks the tag's AFI for good (28). UID rule: State 0 or 8. */
VORLEX_C VORLEX_API int VORLEX_CALL LockAFI(unsigned char* ComAdr, unsigned char* State, unsigned char* UID,
                                unsigned char* ErrorCode, int port);
/* Writes the tag's DSFID (29). UID rule: State 0 or 8. DSFID in, byte. */
VORLEX_C VORLEX_API int VORLEX_CALL WriteDSFID(unsigned char* ComAdr, unsigned char* State, unsigned char* UID, int DSFID,
                                   unsigned char* ErrorCode, int port);
/* Locks the tag's DSFID for good (2A). UID rule: State 0 or 8. */
VORLEX_C VORLEX_API int VORLEX_CALL LockDSFID(unsigned char* ComAdr, unsigned char* State, unsigned char* UID,
                                  unsigned char* ErrorCode, int port);

/* Reads the tag's system information (2B). UID rule: State 0. On status 0:
 * InformationFlag  out, 1 byte: which optional fields follow (bits 0-3; bits 4-7 ignored).
 * UIDOut           out, 8 bytes: the tag's UID.
 * DSFID            out, 1 byte: written when bit 0 is set.
 * AFI              out, 1 byte: written when bit 1 is set.
 * MemorySize       out, 2 bytes: written when bit 2 is set, in answer order (ISO15693: number of
 *                  blocks - 1, then block size in bytes - 1 in bits 0-4).
 * ICReference      out, 1 byte: written when bit 3 is set.
 * The four optional buffers may be null (not written then); InformationFlag and UIDOut may not.
 * Also returns RESULT_BAD_RESPONSE (a status-0 answer shorter than its flag announces; nothing
 * written). */
VORLEX_C VORLEX_API int VORLEX_CALL GetSystemInformation(unsigned char* ComAdr, unsigned char* State, unsigned char* UID,
                                             unsigned char* InformationFlag, unsigned char* UIDOut,
                                             unsigned char* DSFID, unsigned char* AFI,
                                             unsigned char* MemorySize, unsigned char* ICReference,
                                             unsigned char* ErrorCode, int port);

/* Hands raw bytes to the reader's ISO15693 channel (command 04, byte 3 0x00) and returns the tag's
 * answer. Option1, Option2 (bytes) go to the reader unchanged as request bytes 4 and 5.
 * DataLen   in, byte: the count of Data bytes, 0-246 (request byte 6).
 * RespLen   in, byte: the count of answer bytes wanted (request byte 7).
 * Data      in, DataLen bytes (may be null when DataLen is 0).
 * Response  out, RespLen bytes: the answer from its first data byte, on status 0 when RespLen is
 *           not 0 (may be null when RespLen is 0). No ErrorCode: any status is only returned.
 * Also returns RESULT_BAD_PARAM (DataLen over 246; nothing sent) and RESULT_BAD_RESPONSE (a
 * status-0 answer with fewer than RespLen data bytes; nothing written). */
VORLEX_C VORLEX_API int VORLEX_CALL ISO15693TransparentCmd(unsigned char* ComAdr, int Option1, int Option2, int DataLen,
                                               int RespLen, unsigned char* Data, unsigned char* Response,
                                               int port);

/* ---------------------------------------------------------------------------------------------- */
/* ICODE UID tags (ChangeToICODEUID) and the ISO18000-3 mode 3 inventory (ChangeTo180003M3).      */
/* ---------------------------------------------------------------------------------------------- */

/* Request byte 3 is the family code, 0x20 and 0x30. There is no ErrorCode: every status but 0 is
 * only returned, and nothing is written with it. Each function also returns RESULT_COMM_ERROR,
 * RESULT_NO_PORT and RESULT_BAD_PARAM (ComAdr or a needed buffer null; nothing sent); the ICODE UID
 * ones RESULT_CRC_ERROR. A failed receive or CRC test writes nothing. */

/* Inventory of the ICODE UID tags in the field (01/20). Repeated records are not removed.
 * Data     out, must hold 251 bytes: every data byte of the answer (one 19-byte record per tag,
 *          as the reader sends it; a short last record too), on status 0.
 * CardNum  out: the number of whole 19-byte records, on status 0. */
VORLEX_C VORLEX_API int VORLEX_CALL ICODE_UID_Inventory(unsigned char* ComAdr, unsigned char* Data,
                                            unsigned char* CardNum, int port);

/* Writes to the ICODE UID tags (02/20): Param1 (byte, the reader's), DataLen (byte, 0-248), then
 * the DataLen bytes of Data (may be null when DataLen is 0). Writes nothing back.
 * Also returns RESULT_BAD_PARAM (DataLen over 248; nothing sent). */
VORLEX_C VORLEX_API int VORLEX_CALL ICODE_UID_Write(unsigned char* ComAdr, int Param1, int DataLen, unsigned char* Data,
                                        int port);

/* Destroys an ICODE UID tag (03/20). UID in, 19 bytes: the tag's record as ICODE_UID_Inventory
 * delivered it; DestroyCode in, 3 bytes. Writes nothing back. */
VORLEX_C VORLEX_API int VORLEX_CALL ICODE_UID_Destroy(unsigned char* ComAdr, unsigned char* UID,
                                          unsigned char* DestroyCode, int port);

/* ISO18000-3 mode 3 inventory (Cmd/30): the reader answers with several frames, every one but the
 * last with status 0x22 or 0x23; the library joins the tag data of the frames in order.
 * Cmd      in, byte: request byte 2, the reader's inventory command.
 * Data     out, must hold 5000 bytes: the tag-data parts of the frames walked, back to back.
 * DataLen  out: the number of bytes written to Data.
 * CardNum  out: the sum of the frames' tag counts.
 * Frames with status 0x00, 0x21, 0x22 or 0x23 are walked; one with any other status ends the walk
 * and its status is returned, after the frames before it were delivered. Data, DataLen and
 * CardNum are written whenever the sequence was received whole and is at most 5000 bytes.
 * Returns the status of the last frame walked, or
 *   RESULT_COMM_ERROR    no byte within 1 s serial / 1.5 s network, no complete sequence within
 *                        10 s serial / 1 s network, or more than 8000 bytes; nothing written;
 *   RESULT_NO_PORT       nothing written;
 *   RESULT_BAD_RESPONSE  the sequence is over 5000 bytes (nothing written), or a frame that should
 *                        carry tag data has a length byte below 5 (what was joined before it is
 *                        delivered).
 * The frames' CRCs are not tested. */
VORLEX_C VORLEX_API int VORLEX_CALL Inventory18000(unsigned char* ComAdr, int Cmd, unsigned char* Data, int* DataLen,
                                       int* CardNum, int port);

/* ---------------------------------------------------------------------------------------------- */
/* ISO14443A and Mifare. Switch the reader to its ISO14443A mode first (ChangeTo14443A).            */
/* ---------------------------------------------------------------------------------------------- */
/*
 * Every function below is one reader command with state byte 0x10 (the family code); the command
 * byte and the parameter bytes after it are given with each function. ComAdr (in) is the reader
 * address, never written; port is the connection. Mode, Mode2, Param1-3, Option1-2 go to the reader
 * unchanged (only their low 8 bits), and the reader defines what they select and what its error
 * codes mean.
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
 */

/* Request (0x41, Mode): wakes the cards in the field. ATQA out, 2 bytes: answer bytes 3 and 4. */
VORLEX_C VORLEX_API int VORLEX_CALL ISO14443ARequest(unsigned char* ComAdr, int Mode, unsigned char* ATQA,
                                         unsigned char* ErrorCode, int port);

/* Anticollision of cascade level 1 (0x42, Mode), 2 (0x4D, Mode) or 3 (0x4F, Mode). UID out, 4 bytes:
 * the UID bytes of that level as they arrive (answer bytes 3-6). ISO14443AAnticoll is
 * ISO14443AAnticollLevel1 under another name. */
VORLEX_C VORLEX_API int VORLEX_CALL ISO14443AAnticoll(unsigned char* ComAdr, int Mode, unsigned char* UID,
                                          unsigned char* ErrorCode, int port);
VORLEX_C VORLEX_API int VORLEX_CALL ISO14443AAnticollLevel1(unsigned char* ComAdr, int Mode, unsigned char* UID,
                                                unsigned char* ErrorCode, int port);
VORLEX_C VORLEX_API int VORLEX_CALL ISO14443AAnticollLevel2(unsigned char* ComAdr, int Mode, unsigned char* UID,
                                                unsigned char* ErrorCode, int port);
VORLEX_C VORLEX_API int VORLEX_CALL ISO14443AAnticollLevel3(unsigned char* ComAdr, int Mode, unsigned char* UID,
                                                unsigned char* ErrorCode, int port);

/* Select of cascade level 1 (0x43), 2 (0x4E) or 3 (0x50), the 4 UID bytes (in) as the anticollision
 * of the same level returned them. SAK out, 1 byte (answer byte 3); when it says the UID is not
 * complete, the next level's anticollision and select follow. ISO14443ASelect is
 * ISO14443ASelectLevel1 under another name. */
VORLEX_C VORLEX_API int VORLEX_CALL ISO14443ASelect(unsigned char* ComAdr, unsigned char* UID, unsigned char* SAK,
                                        unsigned char* ErrorCode, int port);
VORLEX_C VORLEX_API int VORLEX_CALL ISO14443ASelectLevel1(unsigned char* ComAdr, unsigned char* UID, unsigned char* SAK,
                                              unsigned char* ErrorCode, int port);
VORLEX_C VORLEX_API int VORLEX_CALL ISO14443ASelectLevel2(unsigned char* ComAdr, unsigned char* UID, unsigned char* SAK,
                                              unsigned char* ErrorCode, int port);
VORLEX_C VORLEX_API int VORLEX_CALL ISO14443ASelectLevel3(unsigned char* ComAdr, unsigned char* UID, unsigned char* SAK,
                                              unsigned char* ErrorCode, int port);

/* Level-1 anticollision with a second parameter byte (0x71, Mode, Mode2). UID out, 4 bytes. */
VORLEX_C VORLEX_API int VORLEX_CALL ISO14443AAnticoll2(unsigned char* ComAdr, int Mode, int Mode2, unsigned char* UID,
                                           unsigned char* ErrorCode, int port);

/* One-call anticollision of an Ultralight card (0x7A, 0x00, Mode): request byte 5 carries the low
 * 8 bits of Mode. UID out, 7 bytes: answer bytes 3-9. */
VORLEX_C VORLEX_API int VORLEX_CALL ISO14443AULAnticoll(unsigned char* ComAdr, int Mode, unsigned char* UID,
                                            unsigned char* ErrorCode, int port);

/* Halt (0x45): puts the selected card to rest. Writes nothing on RESULT_OK. */
VORLEX_C VORLEX_API int VORLEX_CALL ISO14443AHalt(unsigned char* ComAdr, unsigned char* ErrorCode, int port);

/* Hands DataLen bytes of Data to the activated card as they are (0x89, Option1, Option2, DataLen,
 * *RespLen, Data) and returns the card's answer as it is: no ISO14443-4 framing is added or removed.
 * Option1, Option2  request bytes 4 and 5 (the library's own callers pass 0xCF and 0x0F).
 * DataLen   0-246 (the frame is DataLen + 10 bytes); any other value gives RESULT_BAD_PARAM.
 * RespLen   in: the answer length the caller expects, sent as request byte 7 (must not be null);
 *           out: on status 0 with at least one answer byte, the count of answer bytes placed in
 *           Response; left at its preset when the answer holds no byte, and on every other result.
 * Data      in, DataLen bytes (may be null when DataLen is 0).
 * Response  out, must hold 251 bytes: on status 0 the answer bytes (answer byte 3 up to the CRC);
 *           not written when there are none. */
VORLEX_C VORLEX_API int VORLEX_CALL ISO14443ATransparentCmd(unsigned char* ComAdr, int Option1, int Option2, int DataLen,
                                                unsigned char* RespLen, unsigned char* Data,
                                                unsigned char* Response, unsigned char* ErrorCode, int port);

/* Mifare authentication with a key the reader holds in its store (ISO14443ALoadKey):
 * ISO14443AAuthentication (0x44, Param1, Param2) and ISO14443AAuthentication2 (0x72, Param1, Param2,
 * Param3). Write nothing on RESULT_OK. */
VORLEX_C VORLEX_API int VORLEX_CALL ISO14443AAuthentication(unsigned char* ComAdr, int Param1, int Param2,
                                                unsigned char* ErrorCode, int port);
VORLEX_C VORLEX_API int VORLEX_CALL ISO14443AAuthentication2(unsigned char* ComAdr, int Param1, int Param2, int Param3,
                                                 unsigned char* ErrorCode, int port);

/* Mifare authentication with a key given in the call (0x73, Param1, Param2, the 6 Key bytes in
 * request bytes 6-11, Key[0] first). Key in, 6 bytes. Writes nothing on RESULT_OK. The trace log
 * shows the key bytes as "**". */
VORLEX_C VORLEX_API int VORLEX_CALL ISO14443AAuthKey(unsigned char* ComAdr, int Param1, int Param2, unsigned char* Key,
                                         unsigned char* ErrorCode, int port);

/* Reads block BlockNum (0x46, BlockNum). Data out, 16 bytes: answer bytes 3-18; left as it was on
 * every other result. */
VORLEX_C VORLEX_API int VORLEX_CALL ISO14443ARead(unsigned char* ComAdr, int BlockNum, unsigned char* Data,
                                      unsigned char* ErrorCode, int port);

/* Writes the 16 bytes of Data (in) to block BlockNum (0x47, BlockNum, Data: a 23-byte frame). */
VORLEX_C VORLEX_API int VORLEX_CALL ISO14443AWrite(unsigned char* ComAdr, int BlockNum, unsigned char* Data,
                                       unsigned char* ErrorCode, int port);

/* Writes the 4 bytes of Data (in) to Ultralight page PageNum (0x7B, PageNum, Data). */
VORLEX_C VORLEX_API int VORLEX_CALL ISO14443AULWrite(unsigned char* ComAdr, int PageNum, unsigned char* Data,
                                         unsigned char* ErrorCode, int port);

/* Has the reader check a written block (0x53, the 4 UID bytes as the level-1 anticollision returned
 * them, Param1, Param2, the 16 Data bytes: a 28-byte frame). UID in, 4 bytes; Data in, 16 bytes. */
VORLEX_C VORLEX_API int VORLEX_CALL ISO14443ACheckWrite(unsigned char* ComAdr, unsigned char* UID, int Param1, int Param2,
                                            unsigned char* Data, unsigned char* ErrorCode, int port);

/* Value blocks. Value points to a 32-bit int that travels least significant byte first whatever the
 * host's byte order (1 is 01 00 00 00, -2 is FE FF FF FF); the library does not interpret it.
 * ISO14443AInitValue (0x78), ISO14443AIncrement (0x48), ISO14443ADecrement (0x49): BlockNum, then
 * the 4 bytes of *Value (in). Write nothing on RESULT_OK. */
VORLEX_C VORLEX_API int VORLEX_CALL ISO14443AInitValue(unsigned char* ComAdr, int BlockNum, int* Value,
                                           unsigned char* ErrorCode, int port);
VORLEX_C VORLEX_API int VORLEX_CALL ISO14443AIncrement(unsigned char* ComAdr, int BlockNum, int* Value,
                                           unsigned char* ErrorCode, int port);
VORLEX_C VORLEX_API int VORLEX_CALL ISO14443ADecrement(unsigned char* ComAdr, int BlockNum, int* Value,
                                           unsigned char* ErrorCode, int port);

/* Reads the value of block BlockNum (0x79, BlockNum). Value out: answer bytes 3-6, least
 * significant first (10 27 00 00 is 10000); left as it was on every other result. */
VORLEX_C VORLEX_API int VORLEX_CALL ISO14443AReadValue(unsigned char* ComAdr, int BlockNum, int* Value,
                                           unsigned char* ErrorCode, int port);

/* Restore (0x4A, BlockNum) and transfer (0x4B, BlockNum). Write nothing on RESULT_OK. */
VORLEX_C VORLEX_API int VORLEX_CALL ISO14443ARestore(unsigned char* ComAdr, int BlockNum, unsigned char* ErrorCode,
                                         int port);
VORLEX_C VORLEX_API int VORLEX_CALL ISO14443ATransfer(unsigned char* ComAdr, int BlockNum, unsigned char* ErrorCode,
                                          int port);

/* The combined value command (0x70, Param1, Param2, the 4 bytes of *Value, Param3 in request byte
 * 10: a 13-byte frame). Value in. Writes nothing on RESULT_OK. */
VORLEX_C VORLEX_API int VORLEX_CALL ISO14443AValue(unsigned char* ComAdr, int Param1, int Param2, int* Value, int Param3,
                                       unsigned char* ErrorCode, int port);

/* Hands a 6-byte Mifare key (in) to the reader's key store (0x4C, Param1, Param2, the 6 Key bytes in
 * request bytes 6-11, Key[0] first); Param1 and Param2 say which kind of key and which slot. The
 * library keeps no copy, and the trace log shows the key bytes as "**". Writes nothing on RESULT_OK. */
VORLEX_C VORLEX_API int VORLEX_CALL ISO14443ALoadKey(unsigned char* ComAdr, int Param1, int Param2, unsigned char* Key,
                                         unsigned char* ErrorCode, int port);

/* Reads Count bytes of the reader's E2 memory from position Addr (0x61, Addr, Count).
 * Count     0-251; any other value gives RESULT_BAD_PARAM.
 * Data      out, Count bytes from answer byte 3 (may be null when Count is 0). An answer with fewer
 *           than Count data bytes gives RESULT_BAD_RESPONSE and writes nothing. */
VORLEX_C VORLEX_API int VORLEX_CALL ISO14443AReadE2(unsigned char* ComAdr, int Addr, int Count, unsigned char* Data,
                                        unsigned char* ErrorCode, int port);

/* Writes Count bytes of Data (in) to the reader's E2 memory from position Addr (0x62, Addr, Count,
 * Data: a Count + 8 byte frame).
 * Count     0-248; any other value gives RESULT_BAD_PARAM. Data may be null when Count is 0. */
VORLEX_C VORLEX_API int VORLEX_CALL ISO14443AWriteE2(unsigned char* ComAdr, int Addr, int Count, unsigned char* Data,
                                         unsigned char* ErrorCode, int port);

/* ---------------------------------------------------------------------------------------------- */
/* ISO14443B cards. The reader must be in its ISO14443B mode (ChangeTo14443B). Every request        */
/* carries the family code 0x1B as its state byte. Param and Option bytes go to the reader          */
/* unchanged; the reader defines what they select.                                                  */
/*                                                                                                  */
/* Each returns RESULT_OK; the reader's status unchanged; RESULT_COMM_ERROR or RESULT_NO_PORT (the   */
/* answer did not arrive); RESULT_CRC_ERROR; RESULT_BAD_PARAM (a null argument the call needs,       */
/* nothing sent); or RESULT_BAD_RESPONSE (a status-0 answer without the bytes the call hands back:   */
/* 11 for the request and anticollision, 1 for the select; nothing written). Status 0x1B means the   */
/* card or the protocol reported an error: its code is written to *ErrorCode (when ErrorCode is not  */
/* null) and nothing else is written. ErrorCode is written on no other path. ComAdr is read, never   */
/* written.                                                                                          */
/* ---------------------------------------------------------------------------------------------- */

/* Asks the cards in the field for their ATQB (REQB). Command 0x81 with Param1 alone when Param2 is
 * 0, else command 0x82 with Param1 then Param2.
 * PUPI      out, 4 bytes: the card's pseudo-unique identifier (answer bytes 3-6).
 * AppData   out, 4 bytes: its application data (answer bytes 7-10).
 * ProtInfo  out, 3 bytes: its protocol info (answer bytes 11-13).
 * The three are written only on RESULT_OK. */
VORLEX_C VORLEX_API int VORLEX_CALL ISO14443BRequest(unsigned char* ComAdr, int Param1, int Param2, unsigned char* PUPI,
                                         unsigned char* AppData, unsigned char* ProtInfo,
                                         unsigned char* ErrorCode, int port);

/* The anticollision: as ISO14443BRequest, with command 0x83 (Param2 0) or 0x84 (Param1, Param2).
 * Answers with the ATQB of one card when several are in the field. */
VORLEX_C VORLEX_API int VORLEX_CALL ISO14443BAnticoll(unsigned char* ComAdr, int Param1, int Param2, unsigned char* PUPI,
                                          unsigned char* AppData, unsigned char* ProtInfo,
                                          unsigned char* ErrorCode, int port);

/* Selects the card PUPI names (ATTRIB, command 0x85): sends the 4 PUPI bytes in the caller's order,
 * then Param1 to Param5.
 * PUPI  in, 4 bytes.
 * CID   out: the low 4 bits of the card's answer byte, written only on RESULT_OK.
 * MBLI  out: its high 4 bits (0-15), written only on RESULT_OK. */
VORLEX_C VORLEX_API int VORLEX_CALL ISO14443BSelect(unsigned char* ComAdr, unsigned char* PUPI, int Param1, int Param2,
                                        int Param3, int Param4, int Param5, unsigned char* CID,
                                        unsigned char* MBLI, unsigned char* ErrorCode, int port);

/* Halts the card PUPI names (command 0x86). PUPI in, 4 bytes. Writes nothing but *ErrorCode. */
VORLEX_C VORLEX_API int VORLEX_CALL ISO14443BHalt(unsigned char* ComAdr, unsigned char* PUPI, unsigned char* ErrorCode,
                                      int port);

/* Passes DataLen bytes of Data to the active card as they are (command 0x89: Option1, Option2,
 * DataLen, RespLen, then the data) and hands back what it answers, unframed.
 * DataLen   low 8 bits; at most 246 (the frame's length byte), else RESULT_BAD_PARAM, nothing sent.
 * RespLen   low 8 bits: how many answer bytes the caller wants; also sent to the reader.
 * Data      in, DataLen bytes (may be null when DataLen is 0).
 * Response  out, RespLen bytes (may be null when RespLen is 0): on RESULT_OK the answer from its byte
 *           3 on; where the answer holds fewer than RespLen data bytes the rest is set to 0. Nothing
 *           is written when RespLen is 0 or the result is not RESULT_OK. No count is handed back. */
VORLEX_C VORLEX_API int VORLEX_CALL ISO14443BTransparentCmd(unsigned char* ComAdr, int Option1, int Option2, int DataLen,
                                                int RespLen, unsigned char* Data, unsigned char* Response,
                                                unsigned char* ErrorCode, int port);

/* ---------------------------------------------------------------------------------------------- */
/* SRI512 and SRI4K memory cards (the reader's ISO14443B mode). Every request carries the family     */
/* code 0x11 as its state byte. The application runs the anticollision itself: initiate, or the     */
/* 16-slot call and slot markers, yield chip IDs; select takes one card by its chip ID; that card is */
/* read and written block by block; completion or reset to inventory ends the exchange with it.     */
/*                                                                                                  */
/* Each returns RESULT_OK; the reader's status unchanged; RESULT_COMM_ERROR or RESULT_NO_PORT;       */
/* RESULT_CRC_ERROR; RESULT_BAD_PARAM (a null argument the call needs, nothing sent); or             */
/* RESULT_BAD_RESPONSE (a status-0 answer without the bytes the call hands back: 1 chip ID byte, 4   */
/* block bytes, 8 UID bytes; nothing written). Status 0x11 means the card or the protocol reported   */
/* an error: where the function has ErrorCode its code is written there (when ErrorCode is not       */
/* null) and nothing else is written. ComAdr is never written.                                       */
/* ---------------------------------------------------------------------------------------------- */

/* Initiate (command 0x01). ChipID out, 1 byte: the chip ID that answered, written only on RESULT_OK. */
VORLEX_C VORLEX_API int VORLEX_CALL SRI512_4K_Initiate(unsigned char* ComAdr, unsigned char* ChipID,
                                           unsigned char* ErrorCode, int port);

/* Selects the card with chip ID *ChipID (command 0x02).
 * ChipID  in/out, 1 byte: read before the exchange; on RESULT_OK the chip ID of the answer. On any
 *         other result it keeps the caller's value. */
VORLEX_C VORLEX_API int VORLEX_CALL SRI512_4K_Select(unsigned char* ComAdr, unsigned char* ChipID,
                                         unsigned char* ErrorCode, int port);

/* Completion (command 0x03): the selected card leaves the exchange until the field is reset.
 * A card error (0x11) is returned as the status; its code is not handed out. */
VORLEX_C VORLEX_API int VORLEX_CALL SRI512_4K_Completion(unsigned char* ComAdr, int port);

/* Reads block BlockNum (low 8 bits) of the selected card (command 0x04).
 * Data  out, 4 bytes: the block in card order, written only on RESULT_OK. */
VORLEX_C VORLEX_API int VORLEX_CALL SRI512_4K_ReadBlock(unsigned char* ComAdr, int BlockNum, unsigned char* Data,
                                            unsigned char* ErrorCode, int port);

/* Writes the 4 bytes of Data (in, card order) to block BlockNum (low 8 bits) of the selected card
 * (command 0x05). Writes nothing; a card error (0x11) is returned as the status, its code is not
 * handed out. */
VORLEX_C VORLEX_API int VORLEX_CALL SRI512_4K_WriteBlock(unsigned char* ComAdr, int BlockNum, unsigned char* Data,
                                             int port);

/* Reads the selected card's UID (command 0x08).
 * UID  out, 8 bytes in answer order, written only on RESULT_OK. */
VORLEX_C VORLEX_API int VORLEX_CALL SRI512_4K_GetUID(unsigned char* ComAdr, unsigned char* UID, unsigned char* ErrorCode,
                                         int port);

/* Reset to inventory (command 0x09): the selected card goes back to the anticollision.
 * A card error (0x11) is returned as the status; its code is not handed out. */
VORLEX_C VORLEX_API int VORLEX_CALL SRI512_4K_ResetToInventory(unsigned char* ComAdr, int port);

/* The 16-slot call (command 0x0A): the cards spread over 16 slots; the one in slot 0 answers.
 * ChipID  out, 1 byte: the chip ID that answered, written only on RESULT_OK. */
VORLEX_C VORLEX_API int VORLEX_CALL SRI512_4K_PCall16(unsigned char* ComAdr, unsigned char* ChipID,
                                          unsigned char* ErrorCode, int port);

/* The slot marker for slot Slot (low 8 bits) after a 16-slot call (command 0x0B).
 * ChipID  out, 1 byte: the chip ID that answered in that slot, written only on RESULT_OK. */
VORLEX_C VORLEX_API int VORLEX_CALL SRI512_4K_SlotMarker(unsigned char* ComAdr, int Slot, unsigned char* ChipID,
                                             unsigned char* ErrorCode, int port);

/* ---------------------------------------------------------------------------------------------- */
/* DES block cipher. Takes no lock, keeps no state; any number of threads may call it at once.       */
/* ---------------------------------------------------------------------------------------------- */

/* Enciphers or deciphers a run of 8-byte blocks with DES (FIPS 46-3), chained from an all-zero
 * vector. Also the cipher of the DESFire functions.
 * Key        in, 16 bytes: K1 = bytes 0-7, K2 = bytes 8-15. Equal halves: single DES with K1; else
 *            two-key Triple DES (encipher E K1, D K2, E K1; decipher D K1, E K2, D K1). Parity bits
 *            are ignored; weak keys are used as they are.
 * KeyLen     not read: the key is always 16 bytes.
 * Input      in, Length bytes.
 * Length     only its low 8 bits count (n = Length mod 256, at most 248); n must be a multiple of 8.
 * Output     out, n bytes; may be the same buffer as Input.
 * Chaining   non-zero: the vector V is XORed into each input block before the cipher, and the
 *            output block becomes the next V; zero: V is XORed into the cipher's output, and the
 *            input block becomes the next V.
 * Direction  non-zero: encipher; zero: decipher.
 *            Chaining 1 / Direction 1 is CBC encryption and 0 / 0 CBC decryption; a single block
 *            (n = 8) is the plain cipher whatever Chaining says.
 * Returns RESULT_OK, with n bytes written; also RESULT_OK with nothing written when n is 0 or not a
 * multiple of 8; RESULT_BAD_PARAM (nothing written) when there is a block to process and Key, Input
 * or Output is null. */
VORLEX_C VORLEX_API int VORLEX_CALL Des(unsigned char* Key, int KeyLen, unsigned char* Input, int Length,
                            unsigned char* Output, int Chaining, int Direction);

/* ---------------------------------------------------------------------------------------------- */
/* ISO14443-4 processor cards. Activate the card first (ChangeTo14443A, ISO14443ARequest,           */
/* anticollision and select). Every block goes to the card through ISO14443ATransparentCmd with     */
/* Option1 0xCF and Option2 0x0F; the card's answer block comes back in Response as it is (control  */
/* byte first; for an I-block: control byte, CID, answer data, SW1 SW2). The library builds no      */
/* APDU and retries nothing: the caller gives the whole APDU and reads the status words.            */
/*                                                                                                  */
/* State shared by all connections and threads:                                                    */
/*  - the card identifier the I-blocks carry, 0 at load, set only by SetRATS28;                     */
/*  - the I-block control byte (0x0A block 0 / 0x0B block 1, 0x0B at load, so the first I-block is   */
/*    0x0A), shared with the DESFire functions: each APDU sender except GetChallenge28 toggles it,   */
/*    GetChallenge28 sends block 0 and goes on from there, SetPPS28 restarts at block 0. The change  */
/*    is made before the exchange and stays whatever its outcome.                                   */
/*                                                                                                  */
/* All senders take: ComAdr (reader address, read only), Data (in, DataLen bytes), DataLen (low 8    */
/* bits used), Response (out, up to 251 bytes), RespLen (in/out: set to the sender's expected answer */
/* length before sending - except SendWTX28, which sends the caller's value - and on status 0 with   */
/* at least one answer byte the count of bytes in Response), ErrorCode (out: the code on status      */
/* 0x10, the card did not answer or the channel failed; may be null), port.                         */
/* Each returns what ISO14443ATransparentCmd returns: RESULT_OK (the card answered, whatever its     */
/* status words), 0x10 with ErrorCode, another reader status, RESULT_COMM_ERROR, RESULT_NO_PORT,     */
/* RESULT_CRC_ERROR (nothing written on these three) - or RESULT_BAD_PARAM, with nothing sent and    */
/* no state changed, for a null ComAdr, Response or RespLen, a null Data with DataLen above 0, a      */
/* block over 246 bytes, an APDU over 98 bytes or a RATS shorter than 2 bytes.                       */
/* ---------------------------------------------------------------------------------------------- */

/* Sends the RATS in Data as it is (normally 0xE0 and a parameter byte whose low 4 bits are the CID)
 * and takes the low 4 bits of Data[1] as the card identifier for the I-blocks that follow. Expected
 * answer length 16. Response receives the ATS. The block number is left alone. */
VORLEX_C VORLEX_API int VORLEX_CALL SetRATS28(unsigned char* ComAdr, unsigned char* Data, int DataLen,
                                  unsigned char* Response, unsigned char* RespLen, unsigned char* ErrorCode,
                                  int port);
/* Sends the PPS request in Data as it is, after restarting the block numbering (the next I-block is
 * block 0). Expected answer length 16. */
VORLEX_C VORLEX_API int VORLEX_CALL SetPPS28(unsigned char* ComAdr, unsigned char* Data, int DataLen,
                                 unsigned char* Response, unsigned char* RespLen, unsigned char* ErrorCode,
                                 int port);
/* Sends the APDU (GET CHALLENGE) as I-block 0x0A, CID, Data - always block 0 - and the numbering
 * goes on from block 0. Expected answer length 8. */
VORLEX_C VORLEX_API int VORLEX_CALL GetChallenge28(unsigned char* ComAdr, unsigned char* Data, int DataLen,
                                       unsigned char* Response, unsigned char* RespLen,
                                       unsigned char* ErrorCode, int port);
/* Send the APDU as the next I-block [control byte, CID, Data]; expected answer length 4. The four
 * names behave alike; the name says which APDU the caller means to send. */
VORLEX_C VORLEX_API int VORLEX_CALL Select28(unsigned char* ComAdr, unsigned char* Data, int DataLen,
                                 unsigned char* Response, unsigned char* RespLen, unsigned char* ErrorCode,
                                 int port);
VORLEX_C VORLEX_API int VORLEX_CALL ExternalAuthenticate28(unsigned char* ComAdr, unsigned char* Data, int DataLen,
                                               unsigned char* Response, unsigned char* RespLen,
                                               unsigned char* ErrorCode, int port);
VORLEX_C VORLEX_API int VORLEX_CALL InternalAuthenticate28(unsigned char* ComAdr, unsigned char* Data, int DataLen,
                                               unsigned char* Response, unsigned char* RespLen,
                                               unsigned char* ErrorCode, int port);
VORLEX_C VORLEX_API int VORLEX_CALL ReadRecord28(unsigned char* ComAdr, unsigned char* Data, int DataLen,
                                     unsigned char* Response, unsigned char* RespLen,
                                     unsigned char* ErrorCode, int port);
/* Send the APDU as the next I-block [control byte, CID, Data]; expected answer length 3. The eight
 * names behave alike; the name says which APDU the caller means to send. */
VORLEX_C VORLEX_API int VORLEX_CALL Writekey28(unsigned char* ComAdr, unsigned char* Data, int DataLen,
                                   unsigned char* Response, unsigned char* RespLen, unsigned char* ErrorCode,
                                   int port);
VORLEX_C VORLEX_API int VORLEX_CALL Erase28(unsigned char* ComAdr, unsigned char* Data, int DataLen,
                                unsigned char* Response, unsigned char* RespLen, unsigned char* ErrorCode,
                                int port);
VORLEX_C VORLEX_API int VORLEX_CALL CreateFile28(unsigned char* ComAdr, unsigned char* Data, int DataLen,
                                     unsigned char* Response, unsigned char* RespLen,
                                     unsigned char* ErrorCode, int port);
VORLEX_C VORLEX_API int VORLEX_CALL ReadBinaryFile28(unsigned char* ComAdr, unsigned char* Data, int DataLen,
                                         unsigned char* Response, unsigned char* RespLen,
                                         unsigned char* ErrorCode, int port);
VORLEX_C VORLEX_API int VORLEX_CALL UpdateBinary28(unsigned char* ComAdr, unsigned char* Data, int DataLen,
                                       unsigned char* Response, unsigned char* RespLen,
                                       unsigned char* ErrorCode, int port);
VORLEX_C VORLEX_API int VORLEX_CALL UpdateRecord28(unsigned char* ComAdr, unsigned char* Data, int DataLen,
                                       unsigned char* Response, unsigned char* RespLen,
                                       unsigned char* ErrorCode, int port);
VORLEX_C VORLEX_API int VORLEX_CALL AppendRecord28(unsigned char* ComAdr, unsigned char* Data, int DataLen,
                                       unsigned char* Response, unsigned char* RespLen,
                                       unsigned char* ErrorCode, int port);
VORLEX_C VORLEX_API int VORLEX_CALL Verifypin28(unsigned char* ComAdr, unsigned char* Data, int DataLen,
                                    unsigned char* Response, unsigned char* RespLen, unsigned char* ErrorCode,
                                    int port);
/* Sends the caller's answer to a waiting-time request (normally the card's S(WTX) block sent back:
 * 0xFA, CID, multiplier) as it is, with the caller's RespLen as the expected answer length. The
 * block number is left alone. */
VORLEX_C VORLEX_API int VORLEX_CALL SendWTX28(unsigned char* ComAdr, unsigned char* Data, int DataLen,
                                  unsigned char* Response, unsigned char* RespLen, unsigned char* ErrorCode,
                                  int port);
/* 1 when the answer block is the card asking for more time: Response[0] is 0xFA or 0xF2 (an
 * S(WTX) block with or without CID) and RespLen (low 8 bits) is 3; otherwise 0 (also for a null
 * Response). Sends nothing. After each answer, while this says 1, answer with SendWTX28 and look
 * at the next answer. */
VORLEX_C VORLEX_API unsigned char VORLEX_CALL CheckWTX28(unsigned char* Response, int RespLen);

/* ---------------------------------------------------------------------------------------------- */
/* DESFire cards in their native mode. Activate the card (ChangeTo14443A, request, anticollision,   */
/* select), then Desfire_Rats (and Desfire_Pps if wanted). Every command is one native block        */
/* [I-block control byte, CID, command, parameters] through ISO14443ATransparentCmd (0xCF, 0x0F);   */
/* the card answers [control byte, CID, status, data]. The I-block control byte is the one shared   */
/* with the ISO14443-4 senders: every native and continuation block toggles it, also when the       */
/* exchange then fails; Desfire_Pps restarts it at block 0.                                         */
/*                                                                                                  */
/* Arguments: ComAdr (reader address, read only) first, CID (the card identifier byte, sent in every */
/* block) second, ErrorCode second to last, the port index last. Multi-byte values the caller holds */
/* most significant byte first (offsets, lengths, sizes, limits, create-file access rights) go to   */
/* the card least significant first; AIDs and the access rights of Desfire_ChangeFileSettings go in */
/* the caller's order. One process-wide lock is held across all the exchanges of a command.         */
/*                                                                                                  */
/* Results of every command below except Desfire_Rats and Desfire_Pps:                              */
/*  - the card's status byte: 0x00 done; 0xAF where a command stops in a multi-frame answer (or the */
/*    card wants more data after a write: nothing further is sent); any other card code as it came  */
/*    (0xAE authentication error, 0x9D permission denied, 0xA0 no such application, 0xF0 no such    */
/*    file, 0xBE boundary error, 0x1C illegal command, 0x1E integrity error, 0x40 no such key, ...); */
/*    ErrorCode is not written on this path (Desfire_Authenticate excepted);                         */
/*  - a failed exchange: the result of ISO14443ATransparentCmd (0x10 with the code in ErrorCode, the */
/*    card stayed silent or the channel failed; RESULT_COMM_ERROR, RESULT_NO_PORT, RESULT_CRC_ERROR   */
/*    or another reader status with ErrorCode 0);                                                    */
/*  - RESULT_BAD_RESPONSE, ErrorCode 0: an answer block shorter than 3 bytes (no status) or longer   */
/*    than 100, or a status-0 answer without the data bytes the command reads;                      */
/*  - RESULT_BAD_PARAM: a null pointer the command needs, or a length the block cannot carry;        */
/*    nothing sent, nothing written.                                                                 */
/* Out-parameters are written only where a function says so, as a rule only on status 0. ErrorCode */
/* may be null. Data passes in the clear: no MAC or cipher is added to or removed from file data.   */
/* ---------------------------------------------------------------------------------------------- */

/* Sends the RATS 0xE0, 0x50 | CID (frames of at most 64 bytes from the card), expected answer 6.
 * CID        0-15, else RESULT_BAD_PARAM with nothing sent (also for a null ComAdr or Response).
 * Response   out, up to 251 bytes: on RESULT_OK the ATS as the card sent it (no count is handed back).
 * Returns the result of ISO14443ATransparentCmd unchanged (ErrorCode on 0x10); the answer is not
 * examined. The block number is left alone. */
VORLEX_C VORLEX_API int VORLEX_CALL Desfire_Rats(unsigned char* ComAdr, int CID, unsigned char* Response,
                                     unsigned char* ErrorCode, int port);

/* Restarts the block numbering (the next native block is block 0), then sends the PPS
 * 0xD0 | CID, 0x11, PPS1 (the bit-rate byte), expected answer 1.
 * CID        0-15, else RESULT_BAD_PARAM with nothing sent and nothing changed (also for a null
 *            ComAdr or Response).
 * Response   out, up to 251 bytes: on RESULT_OK the card's PPS answer.
 * Returns the result of ISO14443ATransparentCmd unchanged; the answer is not examined. */
VORLEX_C VORLEX_API int VORLEX_CALL Desfire_Pps(unsigned char* ComAdr, int CID, int PPS1, unsigned char* Response,
                                    unsigned char* ErrorCode, int port);

/* Runs the card's challenge-response authentication with key KeyNo of the selected application (or
 * of the card when none is selected) and, on success, keeps the session key for the enciphered
 * commands (Desfire_ChangeKeySettings, Desfire_ChangeKey, Desfire_ChangeFileSettings). The host's
 * random number comes from the operating system's secure source. Waiting-time requests of the card
 * are answered (0xFA, CID, 0x01) as long as it asks, up to 200 times.
 * Key        in, 16 bytes: equal halves for a single-DES key, else two-key Triple DES.
 * Returns RESULT_OK (ErrorCode 0, session key replaced); the card's status, also in ErrorCode, when
 * it refused to start (0x40 no such key, ...: one block sent) or refused the host's token (0xAE for
 * a wrong key); RESULT_AUTH_ERROR (0xAE, also in ErrorCode) when the card's proof does not match or
 * no random number could be had (nothing sent then); RESULT_BAD_RESPONSE when the challenge is
 * shorter than 8 bytes; the failures above. On every result but RESULT_OK the session key stays as
 * it was. */
VORLEX_C VORLEX_API int VORLEX_CALL Desfire_Authenticate(unsigned char* ComAdr, int CID, int KeyNo, unsigned char* Key,
                                             unsigned char* ErrorCode, int port);

/* Card, applications and keys. */

/* Gives the selected application (or the card) the key settings byte KeySettings (command 0x54),
 * sent enciphered under the session key with its CRC_A: authenticate with its master key first. */
VORLEX_C VORLEX_API int VORLEX_CALL Desfire_ChangeKeySettings(unsigned char* ComAdr, int CID, int KeySettings,
                                                  unsigned char* ErrorCode, int port);
/* Reads the key settings (0x45). KeySettings, KeyCount out, 1 byte each, written on status 0. */
VORLEX_C VORLEX_API int VORLEX_CALL Desfire_GetKeySettings(unsigned char* ComAdr, int CID, unsigned char* KeySettings,
                                               unsigned char* KeyCount, unsigned char* ErrorCode, int port);
/* Changes key KeyNo of the selected application (or the card's master key) to NewKey (0xC4), sent
 * enciphered under the session key: for KeyNo 0 and 0x0E the new key itself with its CRC_A, for any
 * other KeyNo the new key XORed with OldKey, the CRC_A of that and the CRC_A of the new key (the form
 * a card expects when the key changed is not the one authenticated with).
 * OldKey     in, 16 bytes; not read (may be null) for KeyNo 0 and 0x0E.
 * NewKey     in, 16 bytes. */
VORLEX_C VORLEX_API int VORLEX_CALL Desfire_ChangeKey(unsigned char* ComAdr, int CID, int KeyNo, unsigned char* OldKey,
                                          unsigned char* NewKey, unsigned char* ErrorCode, int port);
/* Reads the version of key KeyNo (0x64). KeyVersion out, 1 byte, written on status 0. */
VORLEX_C VORLEX_API int VORLEX_CALL Desfire_GetKeyVersion(unsigned char* ComAdr, int CID, int KeyNo,
                                              unsigned char* KeyVersion, unsigned char* ErrorCode, int port);
/* Creates application AID (3 bytes, in) with KeySettings and KeyCount (0xCA). */
VORLEX_C VORLEX_API int VORLEX_CALL Desfire_CreateApplication(unsigned char* ComAdr, int CID, unsigned char* AID,
                                                  int KeySettings, int KeyCount, unsigned char* ErrorCode,
                                                  int port);
/* Deletes application AID (3 bytes, in) (0xDA). */
VORLEX_C VORLEX_API int VORLEX_CALL Desfire_DeleteApplication(unsigned char* ComAdr, int CID, unsigned char* AID,
                                                  unsigned char* ErrorCode, int port);
/* Selects application AID (3 bytes, in; 00 00 00 is the card itself) (0x5A). */
VORLEX_C VORLEX_API int VORLEX_CALL Desfire_SelectApplication(unsigned char* ComAdr, int CID, unsigned char* AID,
                                                  unsigned char* ErrorCode, int port);
/* Lists the applications (0x6A), following one additional frame at most.
 * AIDList    out, up to 100 bytes: the AIDs, 3 bytes each in the card's order (each can be passed to
 *            the functions above as it is).
 * AIDCount   out: the count of bytes in AIDList divided by 3.
 * Status 0: the answer's data. Status 0xAF: one continuation; when it brings status 0 its data are
 * appended, and whatever its status AIDList holds what was gathered and the continuation's status
 * is returned (0xAF: only the first frame's entries). RESULT_BAD_RESPONSE, nothing written, when the
 * two frames hold over 100 bytes. Nothing is written on any other status or on a failure. */
VORLEX_C VORLEX_API int VORLEX_CALL Desfire_GetApplicationIDs(unsigned char* ComAdr, int CID, unsigned char* AIDList,
                                                  unsigned char* AIDCount, unsigned char* ErrorCode,
                                                  int port);
/* Deletes every application and file of the card (0xFC); the card's waiting-time requests are
 * answered (0xFA, CID, 0x01) as long as it asks, up to 200 times (then RESULT_COMM_ERROR). Returns
 * the status of the card's last answer. */
VORLEX_C VORLEX_API int VORLEX_CALL Desfire_FormatPICC(unsigned char* ComAdr, int CID, unsigned char* ErrorCode,
                                           int port);
/* Reads the card's version data (0x60), up to three frames (expected lengths 10, 10 and 1).
 * VersionData out: the data of every frame that came, appended in order, whatever its status - 28
 * bytes from a card that sends 7, 7 and 14; it must hold three frames (291 bytes) when the card is
 * not known. No count is handed back. Returns the last frame's status (0 when all three came). */
VORLEX_C VORLEX_API int VORLEX_CALL Desfire_GetVersion(unsigned char* ComAdr, int CID, unsigned char* VersionData,
                                           unsigned char* ErrorCode, int port);

/* Files of the selected application. */

/* Lists the file numbers (0x6F). FileIDs out (up to 97 bytes), FileIDCount out: on status 0 the
 * answer's data bytes and their count. An additional frame is not followed (0xAF is returned). */
VORLEX_C VORLEX_API int VORLEX_CALL Desfire_GetFileIDs(unsigned char* ComAdr, int CID, unsigned char* FileIDs,
                                           unsigned char* FileIDCount, unsigned char* ErrorCode, int port);
/* Reads the settings of file FileNo (0xF5). FileSettings out (up to 97 bytes), SettingsLen out: on
 * status 0 the answer's data bytes as the card sent them, and their count. */
VORLEX_C VORLEX_API int VORLEX_CALL Desfire_GetFileSettings(unsigned char* ComAdr, int CID, int FileNo,
                                                unsigned char* FileSettings, unsigned char* SettingsLen,
                                                unsigned char* ErrorCode, int port);
/* Changes the communication settings and access rights of file FileNo (0x5F), sent enciphered under
 * the session key with their CRC_A: authenticate with the file's change key first.
 * AccessRights in, 2 bytes in the card's order (the low byte first - the reverse of the create
 * functions). */
VORLEX_C VORLEX_API int VORLEX_CALL Desfire_ChangeFileSettings(unsigned char* ComAdr, int CID, int FileNo,
                                                   int CommSettings, unsigned char* AccessRights,
                                                   unsigned char* ErrorCode, int port);
/* Create a standard (0xCD) or backup (0xCB) data file FileNo.
 * AccessRights in, 2 bytes, most significant first (read and write key, then read-write and change).
 * FileSize     in, 3 bytes, most significant first. */
VORLEX_C VORLEX_API int VORLEX_CALL Desfire_CreateStdDataFile(unsigned char* ComAdr, int CID, int FileNo,
                                                  int CommSettings, unsigned char* AccessRights,
                                                  unsigned char* FileSize, unsigned char* ErrorCode,
                                                  int port);
VORLEX_C VORLEX_API int VORLEX_CALL Desfire_CreateBackupDataFile(unsigned char* ComAdr, int CID, int FileNo,
                                                     int CommSettings, unsigned char* AccessRights,
                                                     unsigned char* FileSize, unsigned char* ErrorCode,
                                                     int port);
/* Creates a value file FileNo (0xCC).
 * AccessRights                  in, 2 bytes, most significant first.
 * LowerLimit, UpperLimit, Value in, 4 bytes each, most significant first.
 * LimitedCreditEnabled          sent as it is. */
VORLEX_C VORLEX_API int VORLEX_CALL Desfire_CreateValueFile(unsigned char* ComAdr, int CID, int FileNo, int CommSettings,
                                                unsigned char* AccessRights, unsigned char* LowerLimit,
                                                unsigned char* UpperLimit, unsigned char* Value,
                                                int LimitedCreditEnabled, unsigned char* ErrorCode, int port);
/* Create a linear (0xC1) or cyclic (0xC0) record file FileNo.
 * AccessRights            in, 2 bytes, most significant first.
 * RecordSize, MaxRecords  in, 3 bytes each, most significant first. */
VORLEX_C VORLEX_API int VORLEX_CALL Desfire_CreateLinearRecordDataFile(unsigned char* ComAdr, int CID, int FileNo,
                                                           int CommSettings, unsigned char* AccessRights,
                                                           unsigned char* RecordSize,
                                                           unsigned char* MaxRecords,
                                                           unsigned char* ErrorCode, int port);
VORLEX_C VORLEX_API int VORLEX_CALL Desfire_CreateCyclicRecordDataFile(unsigned char* ComAdr, int CID, int FileNo,
                                                           int CommSettings, unsigned char* AccessRights,
                                                           unsigned char* RecordSize,
                                                           unsigned char* MaxRecords,
                                                           unsigned char* ErrorCode, int port);
/* Deletes file FileNo (0xDF). */
VORLEX_C VORLEX_API int VORLEX_CALL Desfire_DeleteFile(unsigned char* ComAdr, int CID, int FileNo,
                                           unsigned char* ErrorCode, int port);

/* Data, values, records and transactions. */

/* Read from a data file (0xBD) or records of a record file (0xBB), following one additional frame.
 * Offset   in, 3 bytes, most significant first (a byte offset; for records the card's offset).
 * Length   in/out, 3 bytes, most significant first: in, the count the card is asked for (0: to the
 *          end); out on RESULT_OK, the count of data bytes received.
 * Data     out: the data of the first answer, then of the continuation. Must hold two frames (194
 *          bytes) unless the caller knows the length.
 * Status 0: Data and Length written. Status 0xAF: the first frame goes to Data, one continuation
 * follows; on its status 0 its data are appended and Length written; on any other status (0xAF
 * too) or a failure Data keeps the first frame and Length stays. Any other first status: nothing. */
VORLEX_C VORLEX_API int VORLEX_CALL Desfire_ReadData(unsigned char* ComAdr, int CID, int FileNo, unsigned char* Offset,
                                         unsigned char* Length, unsigned char* Data, unsigned char* ErrorCode,
                                         int port);
VORLEX_C VORLEX_API int VORLEX_CALL Desfire_ReadRecord(unsigned char* ComAdr, int CID, int FileNo, unsigned char* Offset,
                                           unsigned char* Length, unsigned char* Data,
                                           unsigned char* ErrorCode, int port);
/* Write to a data file (0x3D) or a record (0x3B), all in one block.
 * Offset   in, 3 bytes, most significant first.
 * Length   in, 3 bytes, most significant first: n, the count of bytes in Data, at most 90 (else
 *          RESULT_BAD_PARAM, nothing sent).
 * Data     in, n bytes; never written.
 * A card status 0xAF (it wants more) is returned as it is; nothing further is sent. Changes to backup
 * and record files and to values last only after Desfire_CommitTransaction. */
VORLEX_C VORLEX_API int VORLEX_CALL Desfire_WriteData(unsigned char* ComAdr, int CID, int FileNo, unsigned char* Offset,
                                          unsigned char* Length, unsigned char* Data,
                                          unsigned char* ErrorCode, int port);
VORLEX_C VORLEX_API int VORLEX_CALL Desfire_WriteRecord(unsigned char* ComAdr, int CID, int FileNo, unsigned char* Offset,
                                            unsigned char* Length, unsigned char* Data,
                                            unsigned char* ErrorCode, int port);
/* Reads the value of file FileNo (0x6C). Value out (up to 97 bytes; 4 for a value file, least
 * significant byte first), ValueLen out: on status 0 the answer's data bytes and their count. */
VORLEX_C VORLEX_API int VORLEX_CALL Desfire_GetValue(unsigned char* ComAdr, int CID, int FileNo, unsigned char* Value,
                                         unsigned char* ValueLen, unsigned char* ErrorCode, int port);
/* Credit (0x0C), debit (0xDC) or limited credit (0x1C) value file FileNo by *Value (in), sent as 4
 * bytes, least significant first; not checked. Pending until Desfire_CommitTransaction. */
VORLEX_C VORLEX_API int VORLEX_CALL Desfire_Credit(unsigned char* ComAdr, int CID, int FileNo, int* Value,
                                       unsigned char* ErrorCode, int port);
VORLEX_C VORLEX_API int VORLEX_CALL Desfire_Debit(unsigned char* ComAdr, int CID, int FileNo, int* Value,
                                      unsigned char* ErrorCode, int port);
VORLEX_C VORLEX_API int VORLEX_CALL Desfire_LitmitedCredit(unsigned char* ComAdr, int CID, int FileNo, int* Value,
                                               unsigned char* ErrorCode, int port);
/* Clears record file FileNo (0xEB); pending until Desfire_CommitTransaction. */
VORLEX_C VORLEX_API int VORLEX_CALL Desfire_ClearRecordFile(unsigned char* ComAdr, int CID, int FileNo,
                                                unsigned char* ErrorCode, int port);
/* Makes the pending changes of the selected application last (0xC7), or drops them (0xA7). */
VORLEX_C VORLEX_API int VORLEX_CALL Desfire_CommitTransaction(unsigned char* ComAdr, int CID, unsigned char* ErrorCode,
                                                  int port);
VORLEX_C VORLEX_API int VORLEX_CALL Desfire_AbortTransaction(unsigned char* ComAdr, int CID, unsigned char* ErrorCode,
                                                 int port);

#endif /* VORLEX_H */
