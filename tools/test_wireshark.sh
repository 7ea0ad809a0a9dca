#!/usr/bin/env bash
# A trace written as pcapng by the tool, opened in tshark with the Lua dissector: the fields of
# every frame must come out as decode-trace reads them. usage: test_wireshark.sh VORLEX
set -u
cli=$1
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
command -v tshark >/dev/null || { echo "tshark is missing (scripts/deps.sh installs it)"; exit 1; }

"$cli" decode-trace "$here/testdata/2103031405.log" --pcapng "$work/trace.pcapng" --port 7 >/dev/null || exit 1
fields=(frame.time_epoch vorlex.direction vorlex.port vorlex.len vorlex.adr vorlex.cmd_name vorlex.state_name
  vorlex.status vorlex.status_name vorlex.error_code vorlex.data vorlex.crc_ok vorlex.masked vorlex.incomplete)
args=()
for f in "${fields[@]}"; do args+=(-e "$f"); done
got=$(tshark -X "lua_script:$here/wireshark/vorlex.lua" -r "$work/trace.pcapng" -T fields -E separator='|' \
  "${args[@]}" 2>"$work/tshark.err") || { cat "$work/tshark.err"; exit 1; }

# time (the date from the log's name) | direction | port | len | adr | command | state | status |
# status name | card code | data | CRC good | masked | incomplete
expected='1614780309.007000000|0|7|0x05|0xff|reader control|reader information|||||1|0|0
1614780309.019000000|1|7|0x0c|0x00|||0x00|ok||02 01 01 00 76 1f 00 0a|1|0|0
1614780309.030000000|0|7|0x05|0x00|reader control|ISO14443A mode|||||1|0|0
1614780309.031000000|1|7|0x04|0x00|||0x00|ok|||1|0|0
1614780309.040000000|0|7|0x0d|0x00|ISO14443A authentication with a given key|ISO14443A||||60 04 00 00 00 00 00 00||1|0
1614780309.042000000|1|7|0x05|0x00|||0x10|ISO14443A card error, code 03|0x03|03|1|0|0
1614780309.050000000|0|7|0x0e|0x00|ISO15693 read block|||||01 23 45 67 00 01 04 e0 40|1|0|0
1614780309.052000000|1|7|0x05|0x00|||0x0f|ISO15693 tag error, code 10|0x10|10|1|0|0
1614780309.060000000|0|7|0x05|0x00|reader control|ISO15693 mode|||||1|0|0
1614780309.061000000|1|7|0x04|0x00|||0x00|ok|||0|0|0
1614780309.070000000|0|7|0x05|0x00|ISO18000-3 mode 3 inventory|ISO18000-3 mode 3|||||1|0|0
1614780309.075000000|1|7|0x08|0x00|||0x22|more frames follow||01 02 aa bb|1|0|0
1614780309.075000000|1|7|0x08|0x00|||0x00|ok||01 02 cc dd|1|0|0
1614780309.080000000|0|7|0x05|0x00|reader control|reader information|||||1|0|0
1614780309.081000000|1|7|0x0c|0x00||||||0c 00 00 02||0|1'
if [ "$got" != "$expected" ]; then
  echo "FAIL: tshark decoded"
  diff <(echo "$expected") <(echo "$got")
  echo "0 passed, 1 failed"
  exit 1
fi
echo "1 passed, 0 failed"
