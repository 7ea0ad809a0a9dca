"""Loading the shared library with the prototypes of its functions, and the binding's buffers.

The library is the file named by the environment variable VORLEX_LIBRARY when it is set, else
libvorlex.so as the dynamic loader finds it. It is loaded on first use, so that importing the
package needs no library.
"""

import ctypes
import os
import threading
from typing import Any, Optional, Sequence, Tuple, Union

from ._header import PROTOTYPES  # every C function of the header, as it declares it
from . import _header

# The card monitor's event and callback, as the header lays them out.
CardEvent = _header.VorlexCardEvent
EVENT_CALLBACK = _header.VorlexEventCallback

# What the binding takes as bytes: bytes, bytearray, memoryview, or a sequence of ints 0-255.
BytesLike = Union[bytes, bytearray, memoryview, Sequence[int]]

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
