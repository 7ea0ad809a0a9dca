// The URI prefixes an NDEF URI record abbreviates to one byte, by code: the emulator's own table,
// which its writer (the longest prefix that matches) and its reader share. The library keeps its
// own, so that a test that finds the two codecs agree reads two tables.
#pragma once

#include <string_view>

namespace vorlex::sim::ndef {

inline constexpr std::string_view kUriPrefixes[] = {"",
                                                    "http://www.",
                                                    "https://www.",
                                                    "http://",
                                                    "https://",
                                                    "tel:",
                                                    "mailto:",
                                                    "ftp://anonymous:anonymous@",
                                                    "ftp://ftp.",
                                                    "ftps://",
                                                    "sftp://",
                                                    "smb://",
                                                    "nfs://",
                                                    "ftp://",
                                                    "dav://",
                                                    "news:",
                                                    "telnet://",
                                                    "imap:",
                                                    "rtsp://",
                                                    "urn:",
                                                    "pop:",
                                                    "sip:",
                                                    "sips:",
                                                    "tftp:",
                                                    "btspp://",
                                                    "btl2cap://",
                                                    "btgoep://",
                                                    "tcpobex://",
                                                    "irdaobex://",
                                                    "file://",
                                                    "urn:epc:id:",
                                                    "urn:epc:tag:",
                                                    "urn:epc:pat:",
                                                    "urn:epc:raw:",
                                                    "urn:epc:",
                                                    "urn:nfc:"};

}  // namespace vorlex::sim::ndef
