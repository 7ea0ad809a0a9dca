"""Secure dynamic messages (SUN) of NTAG 424 DNA tags, checked offline: what a server does with the
URL a tag wrote on a tap, with no reader. verify() deciphers the PICC data (UID and read counter),
checks the SDM MAC over the URL's own text and deciphers any enciphered file data once the MAC
holds, all in the library (its constant-time, wiping Ntag424_ functions).
"""

import ctypes
from typing import NamedTuple, Optional, Tuple

from . import _native
from ._native import BytesLike, in_buffer, out_buffer
from .errors import RESULT_INTEGRITY_ERROR, RESULT_OK, error

__all__ = ["SunMessage", "verify"]


class SunMessage(NamedTuple):
    """What a URL's message says: valid when its MAC holds (uid and counter are then the tag's);
    uid and counter are None when the PICC data did not decipher to a layout, file_data None
    without enciphered file data or when the MAC does not hold."""

    valid: bool
    uid: Optional[bytes]
    counter: Optional[int]
    file_data: Optional[bytes]


def _field(url: str, name: str) -> Tuple[int, int]:
    """Where query parameter `name`'s value starts in url and its length; (-1, 0) when absent."""
    query = url.find("?")
    if query < 0 or not name:
        return -1, 0
    at = query + 1
    while at < len(url):
        ends = [i for i in (url.find("&", at), url.find("#", at)) if i >= 0]
        stop = min(ends) if ends else len(url)
        if url.startswith(name + "=", at):
            return at + len(name) + 1, stop - at - len(name) - 1
        if not ends or url[stop] == "#":
            break
        at = stop + 1
    return -1, 0


def _hex_field(url: str, name: str, size: Optional[int]) -> Tuple[int, bytes]:
    at, length = _field(url, name)
    try:
        raw = bytes.fromhex(url[at:at + length]) if at >= 0 else b""
    except ValueError:
        raw = b""
    if not raw or (size is not None and len(raw) != size) or (size is None and len(raw) % 16):
        what = "%d hex digits" % (2 * size) if size else "whole 32-digit blocks"
        raise ValueError("the URL has no parameter %s= of %s" % (name, what))
    return at, raw


def verify(url: str, meta_key: BytesLike, file_key: BytesLike, picc_param: str = "e", mac_param: str = "c",
           mac_from: Optional[str] = None, enc_param: Optional[str] = None) -> SunMessage:
    """Checks the message an NTAG 424 DNA mirrored into `url`.

    Args:
        url: the URL as read from the tag (or as a phone opened it).
        meta_key: 16 bytes, the SDM meta-read key (it enciphers the PICC data).
        file_key: 16 bytes, the SDM file-read key (the MAC's, and the file data's).
        picc_param: the parameter holding the PICC data (32 hex digits).
        mac_param: the parameter holding the MAC (16 hex digits).
        mac_from: the parameter whose value starts the text the MAC covers, up to the MAC's own
            value; None for picc_param (as Ntag424.setup sets the tag up), "" for a MAC over nothing.
        enc_param: the parameter holding enciphered file data, if any.

    Returns:
        A SunMessage; valid is False for a MAC that does not hold, or PICC data that do not
        decipher (a wrong key or an altered URL).

    Raises:
        ValueError, TypeError: a URL without the parameters, keys that are not 16 bytes.
    """
    meta, file = in_buffer(meta_key, 16, "meta_key"), in_buffer(file_key, 16, "file_key")
    _, picc = _hex_field(url, picc_param, 16)
    mac_at, mac = _hex_field(url, mac_param, 8)
    start = mac_at
    if mac_from != "":
        start, _ = _field(url, picc_param if mac_from is None else mac_from)
        if start < 0 or start > mac_at:
            raise ValueError("mac_from names no parameter before the MAC: %r" % mac_from)
    enc = _hex_field(url, enc_param, None)[1] if enc_param else None

    uid, uid_len, counter = out_buffer(7), ctypes.c_int(0), ctypes.c_uint(0)
    result = _native.function("Ntag424_DecryptPiccData")(meta, in_buffer(picc, 16, "picc"), 16, uid,
                                                          ctypes.byref(uid_len), ctypes.byref(counter))
    if result == RESULT_INTEGRITY_ERROR or (result == RESULT_OK and (uid_len.value != 7 or counter.value > 0xFFFFFF)):
        return SunMessage(False, None, None, None)
    if result != RESULT_OK:
        raise error(result, function="Ntag424_DecryptPiccData")
    text = url[start:mac_at].encode("utf-8")
    result = _native.function("Ntag424_CheckSdmMac")(file, uid, 7, counter.value, in_buffer(text, len(text), "input"),
                                                      len(text), in_buffer(mac, 8, "mac"))
    if result not in (RESULT_OK, RESULT_INTEGRITY_ERROR):
        raise error(result, function="Ntag424_CheckSdmMac")
    valid = result == RESULT_OK
    data = None
    if enc is not None and valid:  # the file data carry no check of their own
        out = out_buffer(len(enc))
        result = _native.function("Ntag424_DecryptFileData")(file, uid, 7, counter.value,
                                                              in_buffer(enc, len(enc), "enc"), len(enc), out)
        if result != RESULT_OK:
            raise error(result, function="Ntag424_DecryptFileData")
        data = bytes(out)
    return SunMessage(valid, bytes(uid), counter.value, data)
