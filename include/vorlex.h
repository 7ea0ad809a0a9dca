/*
 * vorlex — host driver for a multi-protocol 13.56 MHz RFID reader/writer.
 *
 * Every function below is one reader command unless it says otherwise: it builds a request frame,
 * sends it to the reader named by the port index (its last argument), waits for the answer, checks
 * its CRC-16 and copies the answer into the caller's buffers.
 *
 * Port index: 1-255 is the serial device COMn (on POSIX the path in the environment variable
 * VORLEX_COM<n>, else /dev/ttyS<n-1>; an empty variable names no device); 1024-65535 is a TCP
 * connection whose remote port is that number. Every other value names no connection.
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
 * (OpenCom, OpenNet, SendDataToPort, GetDataFromPort, GetInventoryDataFromPort1, GetCRC, CheckCRC,
 * Des) must be kept to one thread at a time by a caller that uses them directly.
 */
#ifndef VORLEX_H
#define VORLEX_H

#if defined(VORLEX_BUILDING)
#define VORLEX_API __attribute__((visibility("default")))
#else
#define VORLEX_API
#endif

#ifdef __cplusplus
#define VORLEX_C extern "C"
#else
#define VORLEX_C
#endif

/* ---------------------------------------------------------------------------------------------- */
/* Result codes. One list: the names, values and texts are generated from it.                      */
/* ---------------------------------------------------------------------------------------------- */

#define VORLEX_RESULT_CODES(X)                                                                      \
  X(RESULT_OK, 0x00, "success")                                                                    \
  X(RESULT_BAD_STATE, 0x03, "state byte not allowed for this read; nothing was sent")              \
  X(RESULT_COMM_ERROR, 0x30, "write failed, no complete answer in time, or connection failed")     \
  X(RESULT_CRC_ERROR, 0x31, "the answer failed the CRC test")                                      \
  X(RESULT_BAD_RESPONSE, 0x32, "the answer has a shape that cannot be used; nothing was written")  \
  X(RESULT_PORT_IN_USE, 0x35, "the port index is already open")                                    \
  X(RESULT_BAD_PARAM, 0x36, "an argument the frame or a buffer cannot carry; nothing was sent")    \
  X(RESULT_NO_PORT, 0x37, "the port index names no connection, or the device cannot be opened")    \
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
VORLEX_API int fnVorlex(void);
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
VORLEX_API void GetCRC(unsigned char* buf, int count);

/* Runs GetCRC over buf[0..count-1] (so buf[count] and buf[count+1] are overwritten and must be
 * writable) and returns RESULT_OK when both bytes come out 0 - a whole frame with its CRC bytes -
 * else RESULT_CRC_ERROR. Takes no lock. */
VORLEX_API int CheckCRC(unsigned char* buf, int count);

/* Opens and configures the serial device of port index 1-255 (raw, 19200 8N1, taken exclusively).
 * Does not mark the index open; CloseSpecComPort closes it. Takes no lock.
 * Returns RESULT_OK; RESULT_NO_PORT (index outside 1-255, the index already has a device, or the
 * device cannot be opened or taken); RESULT_COMM_ERROR (line settings could not be applied). */
VORLEX_API int OpenCom(int port);

/* Writes count bytes of buf as one frame to the connection of port (serial: the input and output
 * queues are purged first). Takes no lock.
 * Returns RESULT_OK; RESULT_NO_PORT (index in neither range, or no serial device open on it);
 * RESULT_COMM_ERROR (short or failed write; network: socket busy with a keepalive, not writable in
 * 1 s, or no connection); RESULT_BAD_PARAM (network: count over 1024). */
VORLEX_API int SendDataToPort(unsigned char* buf, unsigned int count, int port);

/* Collects one answer frame into buf (which must hold 8000 bytes plus 2) and its length into *count.
 * Fails when nothing arrives within 500 ms or no complete frame within 1500 ms (ScanTime x 100 ms while
 * an ISO15693 inventory runs). Takes no lock.
 * Returns RESULT_OK (buf and *count hold the frame); RESULT_NO_PORT; RESULT_COMM_ERROR (*count holds
 * the bytes received so far, which are in buf). */
VORLEX_API int GetDataFromPort(unsigned char* buf, int* count, int port);

/* Collects a sequence of frames, every one but the last with status 0x22 or 0x23, into buf (8000
 * bytes) and its total length into *count. Takes no lock.
 * Returns RESULT_OK; RESULT_NO_PORT; RESULT_COMM_ERROR (no byte within 1 s serial / 1.5 s network,
 * no complete sequence within 10 s serial / 1 s network, or more than 8000 bytes). */
VORLEX_API int GetInventoryDataFromPort1(unsigned char* buf, int* count, int port);

/* Connects to IPAddr (dotted IPv4) on TCP port = port (1024-65535), with a 1 s wait, and starts a
 * keepalive thread. Does not mark the index open. Takes no lock.
 * Returns RESULT_OK; RESULT_NO_PORT (index outside 1024-65535 or a null address);
 * RESULT_COMM_ERROR (no connection within 1 s; nothing is left open). */
VORLEX_API int OpenNet(int port, const char* IPAddr);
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
 * Returns RESULT_OK, RESULT_COMM_ERROR, RESULT_NO_PORT, RESULT_CRC_ERROR or the reader's status. */
VORLEX_C VORLEX_API int GetReaderInformation(unsigned char* ComAdr, unsigned char* InfoWord1,
                                             unsigned char* InfoByte, unsigned char* InfoWord2,
                                             unsigned char* ScanTime, int port);

/* Opens the serial port index (1-255), probes it with GetReaderInformation to address 0xFF (twice at
 * most) and marks it open. Tracing is switched on for the connection when "writelog.txt" can be read
 * in the current directory at that moment.
 * ComAdr      out: on RESULT_OK the address the reader answered with.
 * PortHandle  out: on RESULT_OK the port index; -1 when the device could not be opened or the reader
 *             did not answer; not written on RESULT_PORT_IN_USE.
 * Returns RESULT_OK; RESULT_PORT_IN_USE (already open; nothing changes); RESULT_COMM_ERROR (the device
 * could not be opened in five attempts, or the reader did not answer; the device is closed again). */
VORLEX_C VORLEX_API int OpenComPort(int port, unsigned char* ComAdr, int* PortHandle);

/* Tries OpenComPort on COM1 to COM12 in turn and stops at the first reader that answers.
 * ComPort, PortHandle  out: the COM number found; both -1 when none answered.
 * ComAdr               out: the address the reader answered with.
 * Returns RESULT_OK, or the result of the COM12 attempt when no port answered. */
VORLEX_C VORLEX_API int AutoOpenComPort(int* ComPort, unsigned char* ComAdr, int* PortHandle);

/* Closes the serial device of one port index. An index with no device gives RESULT_OK.
 * Returns RESULT_OK; RESULT_NO_PORT (index outside 1-255; nothing changes); RESULT_COMM_ERROR
 * (closing failed; the entry stays). */
VORLEX_C VORLEX_API int CloseSpecComPort(int port);

/* Closes every open serial device. Returns RESULT_OK. */
VORLEX_C VORLEX_API int CloseComPort(void);

/* VORLEX-NETWORK-CONNECTIONS */

/* ---------------------------------------------------------------------------------------------- */
/* Reader settings and RF. Each returns the reader's status, RESULT_COMM_ERROR, RESULT_NO_PORT or    */
/* RESULT_CRC_ERROR. ComAdr is read, never written.                                                */
/* ---------------------------------------------------------------------------------------------- */

/* Switches the RF field on (reader control 00/02). */
VORLEX_C VORLEX_API int OpenRf(unsigned char* ComAdr, int port);
/* Switches the RF field off (00/01). */
VORLEX_C VORLEX_API int CloseRf(unsigned char* ComAdr, int port);
/* Gives the reader the bus address *NewComAdr (00/03). The caller's *ComAdr is left as it was:
 * address the reader with the new value from the next call on. */
VORLEX_C VORLEX_API int WriteComAdr(unsigned char* ComAdr, unsigned char* NewComAdr, int port);
/* Sets the inventory scan time to *ScanTime x 100 ms (00/04). Once the answer has passed its CRC test
 * the library keeps the new value, whatever the status; on a failed receive or CRC it keeps the old. */
VORLEX_C VORLEX_API int WriteInventoryScanTime(unsigned char* ComAdr, unsigned char* ScanTime, int port);
/* Sets the LED pattern (00/07); the three bytes go to the reader unchanged, in this order. */
VORLEX_C VORLEX_API int SetLED(unsigned char* ComAdr, int Param1, int Param2, int Param3, int port);
/* Sets the beeper pattern (00/08); the three bytes go to the reader unchanged, in this order. */
VORLEX_C VORLEX_API int SetBeep(unsigned char* ComAdr, int Param1, int Param2, int Param3, int port);

/* Protocol modes: the reader runs one card protocol at a time. The library keeps no record of it. */
VORLEX_C VORLEX_API int ChangeTo14443A(unsigned char* ComAdr, int port);   /* 00/05 */
VORLEX_C VORLEX_API int ChangeTo15693(unsigned char* ComAdr, int port);    /* 00/06 */
VORLEX_C VORLEX_API int ChangeTo14443B(unsigned char* ComAdr, int port);   /* 00/09 */
VORLEX_C VORLEX_API int ChangeToICODEUID(unsigned char* ComAdr, int port); /* 00/0A */
VORLEX_C VORLEX_API int ChangeToStandby(unsigned char* ComAdr, int port);  /* 00/0C */
VORLEX_C VORLEX_API int ChangeTo180003M3(unsigned char* ComAdr, int port); /* 00/0D */

/* VORLEX-ISO15693 */

/* VORLEX-ICODE-UID-ISO18000-3 */

/* VORLEX-ISO14443A */

/* VORLEX-ISO14443B-SRI */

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
VORLEX_C VORLEX_API int Des(unsigned char* Key, int KeyLen, unsigned char* Input, int Length,
                            unsigned char* Output, int Chaining, int Direction);

/* VORLEX-ISO14443-4 */

/* VORLEX-DESFIRE */

#endif /* VORLEX_H */
