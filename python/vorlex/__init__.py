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

# Each name is imported "as" itself, and __all__ is a literal list that grows only by "+=" of a
# module's literal __all__: the forms type checkers read as the package's exports.
from . import _failures, _header, _native
from . import sun as sun  # vorlex.sun.verify: SUN URLs checked offline
from ._error import VorlexError as VorlexError, result_name as result_name, result_text as result_text
from ._error import status_text as status_text
from ._failures import *  # the exception class of each kind of failure
from ._header import *  # RESULT_CODES, READER_STATUSES, Result, Family and the RESULT_/STATUS_ constants
from .desfire_ev1 import CommMode as CommMode, DFName as DFName, KeyType as KeyType
from .icode_uid import Iso18000Tag as Iso18000Tag
from .iso14443_4 import ApduResponse as ApduResponse
from .iso14443a import KEY_A as KEY_A, KEY_B as KEY_B, TypeACard as TypeACard
from .iso14443b import Attrib as Attrib, TypeBCard as TypeBCard
from .iso15693 import Block as Block, SystemInformation as SystemInformation, Tag as Tag
from .reader import Mode as Mode, Reader as Reader, ReaderInfo as ReaderInfo

__all__ = ["Reader", "ReaderInfo", "Mode", "Tag", "Block", "SystemInformation", "TypeACard",
           "KEY_A", "KEY_B", "version", "ApduResponse", "TypeBCard", "Attrib", "Iso18000Tag",
           "KeyType", "CommMode", "DFName", "VorlexError", "result_name", "result_text", "status_text"]
__all__ += _header.__all__
__all__ += _failures.__all__


def version() -> str:
    """The version of the library loaded, "1.0.0" (GetLibraryVersion)."""
    text: bytes = _native.function("GetLibraryVersion")()
    return text.decode("ascii")
