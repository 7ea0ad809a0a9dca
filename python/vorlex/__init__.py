"""vorlex: a Python binding over the vorlex reader library (libvorlex.so), through ctypes.

The library is the file named by the environment variable VORLEX_LIBRARY, else libvorlex.so as the
dynamic loader finds it; it is loaded at the first call.

    import vorlex

    with vorlex.Reader.open_serial(1) as reader:          # VORLEX_COM1 names the device
        print(reader.info())
        reader.set_mode(vorlex.Mode.ISO15693)
        for tag in reader.iso15693.inventory():
            print(tag.uid.hex(" "), reader.iso15693.read_block(tag.uid, 0).data)

Every failed call raises VorlexError, whose code is the library's result (RESULT_CODES names the
library's own codes, READER_STATUSES the reader's statuses; any other value is a card's status), as
the subclass of its kind: CommunicationError, PortError, ArgumentError, ReaderError, NoCardError,
CardError, AuthenticationError or IntegrityError.
"""

from . import _native
from . import errors as _errors
from .errors import *  # RESULT_CODES, Result, Family, VorlexError and its kinds, result_name, ... and the constants
from .iso14443a import KEY_A, KEY_B, TypeACard
from .icode_uid import Iso18000Tag
from .iso14443_4 import ApduResponse
from .iso14443b import Attrib, TypeBCard
from .iso15693 import Block, SystemInformation, Tag
from .reader import Mode, Reader, ReaderInfo

__all__ = ["Reader", "ReaderInfo", "Mode", "Tag", "Block", "SystemInformation", "TypeACard",
           "KEY_A", "KEY_B", "version", "ApduResponse", "TypeBCard", "Attrib", "Iso18000Tag"] + _errors.__all__


def version() -> str:
    """The version of the library loaded, "1.0.0" (GetLibraryVersion)."""
    text: bytes = _native.function("GetLibraryVersion")()
    return text.decode("ascii")
