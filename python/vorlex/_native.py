"""Loading the shared library and the prototypes of the functions the binding calls.

The library is the file named by the environment variable VORLEX_LIBRARY when it is set, else
libvorlex.so as the dynamic loader finds it. It is loaded on first use, so that importing the
package needs no library.
"""

import ctypes
import os
import threading
from typing import Any, Dict, List, Optional, Sequence, Tuple, Union

# What the binding takes as bytes: bytes, bytearray, memoryview, or a sequence of ints 0-255.
BytesLike = Union[bytes, bytearray, memoryview, Sequence[int]]

_INT = ctypes.c_int
_U8P = ctypes.POINTER(ctypes.c_ubyte)
_INTP = ctypes.POINTER(ctypes.c_int)
_STR = ctypes.c_char_p
_UINT = ctypes.c_uint
_UINTP = ctypes.POINTER(ctypes.c_uint)



class CardEvent(ctypes.Structure):
    """VorlexCardEvent: one event of a card monitor, as the header lays it out."""

    _fields_ = [("Kind", ctypes.c_int), ("Port", ctypes.c_int), ("Sequence", ctypes.c_uint),
                ("Time", ctypes.c_uint), ("Family", ctypes.c_int), ("Uid", ctypes.c_ubyte * 12),
                ("UidLen", ctypes.c_int), ("Info", ctypes.c_ubyte * 32), ("InfoLen", ctypes.c_int),
                ("Result", ctypes.c_int), ("Dropped", ctypes.c_uint)]


_EVENTP = ctypes.POINTER(CardEvent)
# VorlexEventCallback: void (const VorlexCardEvent* Event, void* Context).
EVENT_CALLBACK = ctypes.CFUNCTYPE(None, _EVENTP, ctypes.c_void_p)

# name: (restype, argtypes), each exactly as declared in vorlex.h (the tests compare them).
PROTOTYPES: Dict[str, Tuple[Any, List[Any]]] = {
    # Version, texts, and why an open failed.
    "GetLibraryVersion": (_STR, []),
    "GetResultText": (_STR, [_INT]),
    "GetStatusText": (_STR, [_INT, _INT]),
    "GetLastSystemError": (_INT, [_INT, _STR, _INT]),
    # Connections and reader information.
    "OpenComPort": (_INT, [_INT, _U8P, _INTP]),
    "CloseSpecComPort": (_INT, [_INT]),
    "OpenNetPort": (_INT, [_INT, _STR, _U8P, _INTP]),
    "CloseNetPort": (_INT, [_INT]),
    "GetReaderInformation": (_INT, [_U8P, _U8P, _U8P, _U8P, _U8P, _INT]),
    # Reader settings, RF and protocol modes.
    "OpenRf": (_INT, [_U8P, _INT]),
    "CloseRf": (_INT, [_U8P, _INT]),
    "WriteInventoryScanTime": (_INT, [_U8P, _U8P, _INT]),
    "SetLED": (_INT, [_U8P, _INT, _INT, _INT, _INT]),
    "SetBeep": (_INT, [_U8P, _INT, _INT, _INT, _INT]),
    "ChangeTo14443A": (_INT, [_U8P, _INT]),
    "ChangeTo15693": (_INT, [_U8P, _INT]),
    "ChangeTo14443B": (_INT, [_U8P, _INT]),
    "ChangeToICODEUID": (_INT, [_U8P, _INT]),
    "ChangeToStandby": (_INT, [_U8P, _INT]),
    "ChangeTo180003M3": (_INT, [_U8P, _INT]),
    # ISO15693.
    "Inventory": (_INT, [_U8P, _U8P, _U8P, _U8P, _U8P, _INT]),
    "Select": (_INT, [_U8P, _U8P, _U8P, _INT]),
    "ReadSingleBlock": (_INT, [_U8P, _U8P, _U8P, _INT, _U8P, _U8P, _U8P, _INT]),
    "WriteSingleBlock": (_INT, [_U8P, _U8P, _U8P, _INT, _U8P, _U8P, _INT]),
    "GetSystemInformation": (_INT, [_U8P, _U8P, _U8P, _U8P, _U8P, _U8P, _U8P, _U8P, _U8P,
                                    _U8P, _INT]),
    # ISO14443A activation and Mifare.
    "ISO14443ARequest": (_INT, [_U8P, _INT, _U8P, _U8P, _INT]),
    "ISO14443AAnticollLevel1": (_INT, [_U8P, _INT, _U8P, _U8P, _INT]),
    "ISO14443AAnticollLevel2": (_INT, [_U8P, _INT, _U8P, _U8P, _INT]),
    "ISO14443AAnticollLevel3": (_INT, [_U8P, _INT, _U8P, _U8P, _INT]),
    "ISO14443ASelectLevel1": (_INT, [_U8P, _U8P, _U8P, _U8P, _INT]),
    "ISO14443ASelectLevel2": (_INT, [_U8P, _U8P, _U8P, _U8P, _INT]),
    "ISO14443ASelectLevel3": (_INT, [_U8P, _U8P, _U8P, _U8P, _INT]),
    "ISO14443AHalt": (_INT, [_U8P, _U8P, _INT]),
    "ISO14443AAuthKey": (_INT, [_U8P, _INT, _INT, _U8P, _U8P, _INT]),
    "ISO14443ARead": (_INT, [_U8P, _INT, _U8P, _U8P, _INT]),
    "ISO14443AWrite": (_INT, [_U8P, _INT, _U8P, _U8P, _INT]),
    "ISO14443AInitValue": (_INT, [_U8P, _INT, _INTP, _U8P, _INT]),
    "ISO14443AIncrement": (_INT, [_U8P, _INT, _INTP, _U8P, _INT]),
    "ISO14443ADecrement": (_INT, [_U8P, _INT, _INTP, _U8P, _INT]),
    "ISO14443AReadValue": (_INT, [_U8P, _INT, _INTP, _U8P, _INT]),
    "ISO14443ATransfer": (_INT, [_U8P, _INT, _U8P, _INT]),
    # SRI512 / SRI4K.
    "SRI512_4K_Initiate": (_INT, [_U8P, _U8P, _U8P, _INT]),
    "SRI512_4K_PCall16": (_INT, [_U8P, _U8P, _U8P, _INT]),
    "SRI512_4K_SlotMarker": (_INT, [_U8P, _INT, _U8P, _U8P, _INT]),
    "SRI512_4K_Select": (_INT, [_U8P, _U8P, _U8P, _INT]),
    "SRI512_4K_ReadBlock": (_INT, [_U8P, _INT, _U8P, _U8P, _INT]),
    "SRI512_4K_WriteBlock": (_INT, [_U8P, _INT, _U8P, _INT]),
    "SRI512_4K_GetUID": (_INT, [_U8P, _U8P, _U8P, _INT]),
    # DESFire.
    "Desfire_Rats": (_INT, [_U8P, _INT, _U8P, _U8P, _INT]),
    "Desfire_Authenticate": (_INT, [_U8P, _INT, _INT, _U8P, _U8P, _INT]),
    "Desfire_SelectApplication": (_INT, [_U8P, _INT, _U8P, _U8P, _INT]),
    "Desfire_ReadData": (_INT, [_U8P, _INT, _INT, _U8P, _U8P, _U8P, _U8P, _INT]),
    # The rest of the header, for the family modules.
    "AutoOpenComPort": (_INT, [_INTP, _U8P, _INTP]),
    "CloseComPort": (_INT, []),
    "WriteComAdr": (_INT, [_U8P, _U8P, _INT]),
    "StayQuiet": (_INT, [_U8P, _U8P, _U8P, _INT]),
    "ResetToReady": (_INT, [_U8P, _U8P, _U8P, _U8P, _INT]),
    "ReadMultipleBlock": (_INT, [_U8P, _U8P, _U8P, _INT, _INT, _U8P, _U8P, _U8P, _INT]),
    "LockBlock": (_INT, [_U8P, _U8P, _U8P, _INT, _U8P, _INT]),
    "WriteAFI": (_INT, [_U8P, _U8P, _U8P, _INT, _U8P, _INT]),
    "LockAFI": (_INT, [_U8P, _U8P, _U8P, _U8P, _INT]),
    "WriteDSFID": (_INT, [_U8P, _U8P, _U8P, _INT, _U8P, _INT]),
    "LockDSFID": (_INT, [_U8P, _U8P, _U8P, _U8P, _INT]),
    "ISO15693TransparentCmd": (_INT, [_U8P, _INT, _INT, _INT, _INT, _U8P, _U8P, _INT]),
    "ICODE_UID_Inventory": (_INT, [_U8P, _U8P, _U8P, _INT]),
    "ICODE_UID_Write": (_INT, [_U8P, _INT, _INT, _U8P, _INT]),
    "ICODE_UID_Destroy": (_INT, [_U8P, _U8P, _U8P, _INT]),
    "Inventory18000": (_INT, [_U8P, _INT, _U8P, _INTP, _INTP, _INT]),
    "ISO14443AAnticoll": (_INT, [_U8P, _INT, _U8P, _U8P, _INT]),
    "ISO14443ASelect": (_INT, [_U8P, _U8P, _U8P, _U8P, _INT]),
    "ISO14443AAnticoll2": (_INT, [_U8P, _INT, _INT, _U8P, _U8P, _INT]),
    "ISO14443AULAnticoll": (_INT, [_U8P, _INT, _U8P, _U8P, _INT]),
    "ISO14443ATransparentCmd": (_INT, [_U8P, _INT, _INT, _INT, _U8P, _U8P, _U8P, _U8P, _INT]),
    "ISO14443AAuthentication": (_INT, [_U8P, _INT, _INT, _U8P, _INT]),
    "ISO14443AAuthentication2": (_INT, [_U8P, _INT, _INT, _INT, _U8P, _INT]),
    "ISO14443AULWrite": (_INT, [_U8P, _INT, _U8P, _U8P, _INT]),
    "ISO14443ACheckWrite": (_INT, [_U8P, _U8P, _INT, _INT, _U8P, _U8P, _INT]),
    "ISO14443ARestore": (_INT, [_U8P, _INT, _U8P, _INT]),
    "ISO14443AValue": (_INT, [_U8P, _INT, _INT, _INTP, _INT, _U8P, _INT]),
    "ISO14443ALoadKey": (_INT, [_U8P, _INT, _INT, _U8P, _U8P, _INT]),
    "ISO14443AReadE2": (_INT, [_U8P, _INT, _INT, _U8P, _U8P, _INT]),
    "ISO14443AWriteE2": (_INT, [_U8P, _INT, _INT, _U8P, _U8P, _INT]),
    "ISO14443BRequest": (_INT, [_U8P, _INT, _INT, _U8P, _U8P, _U8P, _U8P, _INT]),
    "ISO14443BAnticoll": (_INT, [_U8P, _INT, _INT, _U8P, _U8P, _U8P, _U8P, _INT]),
    "ISO14443BSelect": (_INT, [_U8P, _U8P, _INT, _INT, _INT, _INT, _INT, _U8P, _U8P, _U8P, _INT]),
    "ISO14443BHalt": (_INT, [_U8P, _U8P, _U8P, _INT]),
    "ISO14443BTransparentCmd": (_INT, [_U8P, _INT, _INT, _INT, _INT, _U8P, _U8P, _U8P, _INT]),
    "SRI512_4K_Completion": (_INT, [_U8P, _INT]),
    "SRI512_4K_ResetToInventory": (_INT, [_U8P, _INT]),
    "Des": (_INT, [_U8P, _INT, _U8P, _INT, _U8P, _INT, _INT]),
    "SetRATS28": (_INT, [_U8P, _U8P, _INT, _U8P, _U8P, _U8P, _INT]),
    "SetPPS28": (_INT, [_U8P, _U8P, _INT, _U8P, _U8P, _U8P, _INT]),
    "GetChallenge28": (_INT, [_U8P, _U8P, _INT, _U8P, _U8P, _U8P, _INT]),
    "Select28": (_INT, [_U8P, _U8P, _INT, _U8P, _U8P, _U8P, _INT]),
    "ExternalAuthenticate28": (_INT, [_U8P, _U8P, _INT, _U8P, _U8P, _U8P, _INT]),
    "InternalAuthenticate28": (_INT, [_U8P, _U8P, _INT, _U8P, _U8P, _U8P, _INT]),
    "ReadRecord28": (_INT, [_U8P, _U8P, _INT, _U8P, _U8P, _U8P, _INT]),
    "Writekey28": (_INT, [_U8P, _U8P, _INT, _U8P, _U8P, _U8P, _INT]),
    "Erase28": (_INT, [_U8P, _U8P, _INT, _U8P, _U8P, _U8P, _INT]),
    "CreateFile28": (_INT, [_U8P, _U8P, _INT, _U8P, _U8P, _U8P, _INT]),
    "ReadBinaryFile28": (_INT, [_U8P, _U8P, _INT, _U8P, _U8P, _U8P, _INT]),
    "UpdateBinary28": (_INT, [_U8P, _U8P, _INT, _U8P, _U8P, _U8P, _INT]),
    "UpdateRecord28": (_INT, [_U8P, _U8P, _INT, _U8P, _U8P, _U8P, _INT]),
    "AppendRecord28": (_INT, [_U8P, _U8P, _INT, _U8P, _U8P, _U8P, _INT]),
    "Verifypin28": (_INT, [_U8P, _U8P, _INT, _U8P, _U8P, _U8P, _INT]),
    "SendWTX28": (_INT, [_U8P, _U8P, _INT, _U8P, _U8P, _U8P, _INT]),
    "Desfire_Pps": (_INT, [_U8P, _INT, _INT, _U8P, _U8P, _INT]),
    "Desfire_ChangeKeySettings": (_INT, [_U8P, _INT, _INT, _U8P, _INT]),
    "Desfire_GetKeySettings": (_INT, [_U8P, _INT, _U8P, _U8P, _U8P, _INT]),
    "Desfire_ChangeKey": (_INT, [_U8P, _INT, _INT, _U8P, _U8P, _U8P, _INT]),
    "Desfire_GetKeyVersion": (_INT, [_U8P, _INT, _INT, _U8P, _U8P, _INT]),
    "Desfire_CreateApplication": (_INT, [_U8P, _INT, _U8P, _INT, _INT, _U8P, _INT]),
    "Desfire_DeleteApplication": (_INT, [_U8P, _INT, _U8P, _U8P, _INT]),
    "Desfire_GetApplicationIDs": (_INT, [_U8P, _INT, _U8P, _U8P, _U8P, _INT]),
    "Desfire_FormatPICC": (_INT, [_U8P, _INT, _U8P, _INT]),
    "Desfire_GetVersion": (_INT, [_U8P, _INT, _U8P, _U8P, _INT]),
    "Desfire_GetFileIDs": (_INT, [_U8P, _INT, _U8P, _U8P, _U8P, _INT]),
    "Desfire_GetFileSettings": (_INT, [_U8P, _INT, _INT, _U8P, _U8P, _U8P, _INT]),
    "Desfire_ChangeFileSettings": (_INT, [_U8P, _INT, _INT, _INT, _U8P, _U8P, _INT]),
    "Desfire_CreateStdDataFile": (_INT, [_U8P, _INT, _INT, _INT, _U8P, _U8P, _U8P, _INT]),
    "Desfire_CreateBackupDataFile": (_INT, [_U8P, _INT, _INT, _INT, _U8P, _U8P, _U8P, _INT]),
    "Desfire_CreateValueFile": (_INT, [_U8P, _INT, _INT, _INT, _U8P, _U8P, _U8P, _U8P, _INT, _U8P, _INT]),
    "Desfire_CreateLinearRecordDataFile": (_INT, [_U8P, _INT, _INT, _INT, _U8P, _U8P, _U8P, _U8P, _INT]),
    "Desfire_CreateCyclicRecordDataFile": (_INT, [_U8P, _INT, _INT, _INT, _U8P, _U8P, _U8P, _U8P, _INT]),
    "Desfire_DeleteFile": (_INT, [_U8P, _INT, _INT, _U8P, _INT]),
    "Desfire_ReadRecord": (_INT, [_U8P, _INT, _INT, _U8P, _U8P, _U8P, _U8P, _INT]),
    "Desfire_WriteData": (_INT, [_U8P, _INT, _INT, _U8P, _U8P, _U8P, _U8P, _INT]),
    "Desfire_WriteRecord": (_INT, [_U8P, _INT, _INT, _U8P, _U8P, _U8P, _U8P, _INT]),
    "Desfire_GetValue": (_INT, [_U8P, _INT, _INT, _U8P, _U8P, _U8P, _INT]),
    "Desfire_Credit": (_INT, [_U8P, _INT, _INT, _INTP, _U8P, _INT]),
    "Desfire_Debit": (_INT, [_U8P, _INT, _INT, _INTP, _U8P, _INT]),
    "Desfire_LitmitedCredit": (_INT, [_U8P, _INT, _INT, _INTP, _U8P, _INT]),
    "Desfire_ClearRecordFile": (_INT, [_U8P, _INT, _INT, _U8P, _INT]),
    "Desfire_CommitTransaction": (_INT, [_U8P, _INT, _U8P, _INT]),
    "Desfire_AbortTransaction": (_INT, [_U8P, _INT, _U8P, _INT]),
    # DESFire EV1 and key diversification.
    "Desfire_AuthenticateISO": (_INT, [_U8P, _INT, _INT, _INT, _U8P, _U8P, _INT]),
    "Desfire_AuthenticateAES": (_INT, [_U8P, _INT, _INT, _U8P, _U8P, _INT]),
    "Desfire_ReadDataEx": (_INT, [_U8P, _INT, _INT, _INT, _UINT, _UINT, _U8P, _UINT, _UINTP, _U8P, _INT]),
    "Desfire_ReadRecordsEx": (_INT, [_U8P, _INT, _INT, _INT, _UINT, _UINT, _U8P, _UINT, _UINTP, _U8P, _INT]),
    "Desfire_WriteDataEx": (_INT, [_U8P, _INT, _INT, _INT, _UINT, _UINT, _U8P, _U8P, _INT]),
    "Desfire_WriteRecordEx": (_INT, [_U8P, _INT, _INT, _INT, _UINT, _UINT, _U8P, _U8P, _INT]),
    "Desfire_GetValueEx": (_INT, [_U8P, _INT, _INT, _INT, _INTP, _U8P, _INT]),
    "Desfire_CreditEx": (_INT, [_U8P, _INT, _INT, _INT, _INT, _U8P, _INT]),
    "Desfire_DebitEx": (_INT, [_U8P, _INT, _INT, _INT, _INT, _U8P, _INT]),
    "Desfire_LimitedCreditEx": (_INT, [_U8P, _INT, _INT, _INT, _INT, _U8P, _INT]),
    "Desfire_ChangeKeyEx": (_INT, [_U8P, _INT, _INT, _INT, _U8P, _INT, _U8P, _U8P, _INT]),
    "Desfire_GetCardUID": (_INT, [_U8P, _INT, _U8P, _U8P, _INT]),
    "Desfire_GetFreeMemory": (_INT, [_U8P, _INT, _UINTP, _U8P, _INT]),
    "Desfire_SetConfiguration": (_INT, [_U8P, _INT, _INT, _U8P, _INT, _U8P, _INT]),
    "Desfire_GetISOFileIDs": (_INT, [_U8P, _INT, _U8P, _UINT, _UINTP, _U8P, _INT]),
    "Desfire_GetDFNames": (_INT, [_U8P, _INT, _U8P, _UINT, _UINTP, _U8P, _INT]),
    "Desfire_CreateApplicationEx": (_INT, [_U8P, _INT, _U8P, _INT, _INT, _INT, _INT, _U8P, _INT, _U8P, _INT]),
    "Desfire_DiversifyKey": (_INT, [_INT, _U8P, _U8P, _INT, _U8P]),
    # Card events.
    "StartCardMonitor": (_INT, [_INT, _INT, _INT, _INT, EVENT_CALLBACK, ctypes.c_void_p]),
    "StopCardMonitor": (_INT, [_INT]),
    "WaitCardEvent": (_INT, [_INT, _EVENTP, _INT]),
    "ScanCards": (_INT, [_INT, _INT, _EVENTP, _INT, _INTP]),
}

_lock = threading.Lock()
_library: Optional[ctypes.CDLL] = None


def _bundled_or_system() -> str:
    """The library the wheel carries beside this module, else the one of this ABI the loader finds."""
    bundled = os.path.join(os.path.dirname(os.path.abspath(__file__)), "libvorlex.so")
    return bundled if os.path.exists(bundled) else "libvorlex.so.1"


def library() -> ctypes.CDLL:
    """Returns the loaded library with every prototype of PROTOTYPES applied.

    Raises:
        OSError: the library cannot be loaded, or lacks one of the functions.
    """
    global _library
    with _lock:
        if _library is None:
            path = os.environ.get("VORLEX_LIBRARY") or _bundled_or_system()
            try:
                lib = ctypes.CDLL(path)
            except OSError as e:
                raise OSError("cannot load the vorlex library %r (set VORLEX_LIBRARY to its path): %s"
                              % (path, e)) from e
            for name, (restype, argtypes) in PROTOTYPES.items():
                try:
                    function = getattr(lib, name)
                except AttributeError as e:
                    raise OSError("the vorlex library %r has no function %s" % (path, name)) from e
                function.restype = restype
                function.argtypes = argtypes
            _library = lib
        return _library


def function(name: str) -> Any:
    """Returns the library function `name`, which must be one of PROTOTYPES (OSError as library())."""
    if name not in PROTOTYPES:
        raise KeyError("no prototype for %s" % name)
    return getattr(library(), name)


# Buffers. The library writes into caller-owned arrays; every array is allocated at the size the
# header's contract names for the function, whatever the caller asked for.

def out_buffer(size: int) -> "ctypes.Array[ctypes.c_ubyte]":
    """A zeroed unsigned char array of `size` bytes for the library to write into."""
    return (ctypes.c_ubyte * size)()


def in_buffer(data: BytesLike, sizes: Union[int, Tuple[int, ...]], what: str) -> "ctypes.Array[ctypes.c_ubyte]":
    """Copies `data` into an unsigned char array for the library to read.

    Args:
        data: bytes-like (bytes, bytearray, memoryview, or a list of ints 0-255).
        sizes: the lengths allowed, an int or a tuple of ints.
        what: the argument's name for the error message.

    Returns:
        A ctypes array holding the bytes.

    Raises:
        TypeError: data is not bytes-like.
        ValueError: its length is not one of `sizes`.
    """
    if isinstance(data, (int, str)):
        # bytes(4) would be four zero bytes, and text has no byte form of its own.
        raise TypeError("%s must be bytes-like, not %s" % (what, type(data).__name__))
    raw = bytes(data)
    allowed = (sizes,) if isinstance(sizes, int) else tuple(sizes)
    if len(raw) not in allowed:
        raise ValueError("%s must be %s bytes, not %d" % (what, " or ".join(map(str, allowed)), len(raw)))
    return (ctypes.c_ubyte * len(raw)).from_buffer_copy(raw)


def check_range(value: int, low: int, high: int, what: str) -> int:
    """Returns `value` when it is an int in low..high.

    Raises:
        TypeError: not an int.
        ValueError: outside the range (the library would silently keep only some of its bits).
    """
    if not isinstance(value, int) or isinstance(value, bool):
        raise TypeError("%s must be an int, not %s" % (what, type(value).__name__))
    if not low <= value <= high:
        raise ValueError("%s must be %d\u2013%d, not %d" % (what, low, high, value))
    return value


def check_byte(value: int, what: str) -> int:
    """check_range(value, 0, 255, what)."""
    return check_range(value, 0, 255, what)
