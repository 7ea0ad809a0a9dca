#!/usr/bin/env bash
# The vorlex tool end to end against the emulator, as a user runs it: each check is one command
# line with the exit status and the output it must give.
# usage: test_cli.sh VORLEX VORLEX_SIM [LIBVORLEX PYTHONPATH]
set -u
cli=$1
sim=$2
lib=${3:-}
pypath=${4:-}
testdata=$(cd "$(dirname "$0")" && pwd)/testdata
work=$(mktemp -d)
cd "$work" || exit 1  # no writelog.txt here, so nothing is traced

pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT

# Starts the emulator with the given arguments and exports the VAR=value line it prints. Its
# standard input is the fifo $work/control<n> (for --control), held open by the test.
start_sim() {
  local n=${#pids[@]}
  local out=$work/sim$n.out
  mkfifo "$work/control$n"
  "$sim" "$@" <"$work/control$n" >"$out" 2>&1 &
  pids+=($!)
  exec {control_fd}>"$work/control$n"
  for _ in $(seq 50); do
    if grep -q '=' "$out"; then
      export "$(head -1 "$out")"
      sim_out=$out
      return 0
    fi
    sleep 0.1
  done
  echo "the emulator did not start: $(cat "$out")" >&2
  exit 1
}

passed=0
failed=0
# [input=TEXT] check NAME EXIT PATTERN -- ARGS...: runs vorlex ARGS (TEXT on its standard input,
# else none), wants that exit status and PATTERN (grep -E) in its output (stdout and stderr
# together); a PATTERN starting with ! must not appear.
check() {
  local name=$1 want=$2 pattern=$3
  shift 4
  local out rc
  out=$(printf '%s' "${input:-}" | "$cli" "$@" 2>&1)
  rc=$?
  local ok=1
  [ "$rc" = "$want" ] || ok=0
  if [ "${pattern:0:1}" = "!" ]; then
    grep -qE -- "${pattern:1}" <<<"$out" && ok=0
  else
    grep -qE -- "$pattern" <<<"$out" || ok=0
  fi
  result "$name" $ok "exit $rc (wanted $want), output:"$'\n'"$out"
}
result() {
  if [ "$2" = 1 ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    printf 'FAIL %s: %s\n' "$1" "$3"
  fi
}

start_sim
tag4="E0 04 01 00 67 45 23 01"  # the default deck's tags as people read them: 4-byte blocks
tag4_wire="01 23 45 67 00 01 04 E0"
tag8="E0071000D4C3B2A1"         # 8-byte blocks, NDEF Type 5
ul="04 15 9E 2A 7C 31 80"       # NDEF Type 2
key1=$'A0A1A2A3A4A5\n'          # sector 1 of the 1K card; factory key FF FF FF FF FF FF elsewhere

check info 0 'address +0x00' -- info
check info-scan-time 0 'scan time +10 \(1000 ms\)' -- info
check info-json 0 '^\{"connection":"COM1 .*"address":0,.*"scan_time":10\}$' -- info --json
check inventory 0 "DSFID 00  UID $tag4" -- inventory
check inventory-wire 0 "DSFID 00  UID $tag4_wire" -- inventory --wire-order
check inventory-json 0 "\"uid\":\"$tag4\",\"uid_wire\":\"$tag4_wire\",\"dsfid\":0" -- inventory --json
check write-block-4 0 'written' -- write-block "$tag4" 5 "11 22 33 44"
check read-block-4 0 'block 5  11 22 33 44' -- read-block "$tag4" 5
check read-block-wire 0 'block 5  11 22 33 44' -- read-block "$tag4_wire" 5 --wire-order
check read-block-wire-as-copied 0 'block 5  11 22 33 44' -- read-block "$tag4_wire" 5
check write-block-8 0 'written' -- write-block $tag8 20 0102030405060708
check read-block-size-from-sysinfo 0 'block 20  01 02 03 04 05 06 07 08' -- read-block $tag8 20
check read-block-8 0 'block 20  01 02 03 04 05 06 07 08' -- read-block $tag8 20 --size 8
check locked-block 1 'ISO15693 tag error \(status 0x0F\), error code 0x12: locked' -- write-block $tag8 0 0102030405060708
check locked-block-json 1 '"result":15,"name":"ISO15693 tag error",.*"error_code":18,"error_text":"locked' -- write-block $tag8 0 0102030405060708 --json
check sysinfo 0 'memory +32 blocks of 8 bytes' -- sysinfo $tag8
check wrong-mode-status 1 'reader status 0x04' -- read-block "$tag4" 2 --size 8

# Scan: every card of the default deck, one line each.
for card in "ISO15693   $tag4  DSFID 00" "ISO15693   E0 07 10 00 D4 C3 B2 A1  DSFID 11" \
  "ISO14443A  5A 3C 91 E2  SAK 08  MIFARE Classic 1K" "ISO14443A  04 A2 19 3B 6C 58 80  SAK 18  MIFARE Classic 4K" \
  "ISO14443A  $ul  SAK 00  MIFARE Ultralight" "ISO14443A  3B 6E 12 A7  SAK 20  ISO14443-4" \
  "ISO14443A  04 5D 21 8A 3C 29 80  SAK 20  MIFARE DESFire" "ISO14443B  B1 4C 0E 21  AFI 00" \
  "SRI        5C 3A 91 0E 47 1B 02 D0" "SRI        A2 19 64 30 8B 07 02 D0" "ICODE UID  E0 04 00 00 11 22 33 44" \
  "ISO18000-3 30 08 33 B2 DD D9 01 40 00 00 00 01" "ISO18000-3 30 08 33 B2 DD D9 01 40 00 00 00 02" "^13 cards$"; do
  check "scan: $card" 0 "$card" -- scan
done
out=$("$cli" scan --json </dev/null)
lines=$(grep -c '^{"family":"[^"]*","uid":"[0-9A-F ]*"' <<<"$out")
result scan-json "$([ "$lines" = 13 ] && [ "$(wc -l <<<"$out")" = 13 ] && echo 1)" "$out"
check scan-families 0 '^3 cards$' -- scan --families iso15693,icode-uid
check scan-bad-family 2 'families is a comma-separated list' -- scan --families iso14443c

# Mifare Classic: the key comes from standard input only.
input=$key1 check mifare-read 0 'block 4 .*"vorlex demo 1K' -- mifare-read 4 --key -
input=$key1 check mifare-read-first-classic 0 'card 5A 3C 91 E2  SAK 08  MIFARE Classic 1K' -- mifare-read 4
input=$key1 check mifare-key-not-shown 0 '!A0 ?A1 ?A2' -- mifare-read 4 --uid 5A3C91E2
input=$'A0A1A2A3A4A6\n' check mifare-wrong-key 1 'error code 0x03: authentication failed' -- mifare-read 4
check mifare-key-on-command-line 2 'not taken on the command line' -- mifare-read 4 --key A0A1A2A3A4A5
input=$key1 check mifare-write 0 'block 4 written' -- mifare-write 4 "66 72 6F 6D 20 74 68 65 20 63 6C 69 00 00 00 00"
input=$key1 check mifare-read-back 0 '"from the cli' -- mifare-read 4
input=$key1 check mifare-trailer-refused 2 'sector trailer' -- mifare-write 7 "A0 A1 A2 A3 A4 A5 FF 07 80 69 B0 B1 B2 B3 B4 B5"
input=$key1 check mifare-bad-trailer 2 'access bits disagree' -- mifare-write 7 "A0 A1 A2 A3 A4 A5 FF 07 81 69 B0 B1 B2 B3 B4 B5" --write-trailers
input=$key1 check mifare-value-inc 0 'block 5  value 110' -- mifare-value 5 inc 10
input=$key1 check mifare-value-json 0 '^\{"block":5,"value":110\}$' -- mifare-value 5 get --json
input=$'FFFFFFFFFFFF\nA0A1A2A3A4A5\n' check mifare-dump 0 '64 blocks written to dump.bin' -- mifare-dump dump.bin
input=$'FFFFFFFFFFFF\nA0A1A2A3A4A5\n' check mifare-dump-json 0 '64 blocks written to dump.json' -- mifare-dump dump.json
# Without sector 1's key: the JSON form leaves its blocks out, the binary form is not written at all.
input=$'FFFFFFFFFFFF\n' check mifare-dump-partial-json 1 '60 blocks written to partial.json \(4 in sectors' -- mifare-dump partial.json
input=$'FFFFFFFFFFFF\n' check mifare-dump-partial-bin 1 'cannot mark them, so partial.bin was not written' -- mifare-dump partial.bin
result mifare-dump-partial-bin-absent "$([ ! -e partial.bin ] && grep -q '"3"' partial.json && ! grep -q '"4"' partial.json && echo 1)" "$(ls -l partial.*)"
input=$key1 check mifare-value-dec 0 'value 100' -- mifare-value 5 dec 10
input=$'FFFFFFFFFFFF\nA0A1A2A3A4A5\n' check mifare-restore 0 '47 blocks written, 17 skipped' -- mifare-restore dump.json
input=$key1 check mifare-restored 0 'value 110' -- mifare-value 5 get
input=$key1 check mifare-value-trailer 2 'sector trailer, no value block' -- mifare-value 7 set 1
input=$'FFFFFFFFFFFF\n' check mifare-dump-4k 0 '256 blocks written' -- mifare-dump dump4k.bin --uid "04 A2 19 3B 6C 58 80"
input=$'FFFFFFFFFFFF\n' check mifare-restore-4k-on-1k 2 'the dump has block 255; the card ends at block 63: nothing written' -- mifare-restore dump4k.bin
input=$'FFFFFFFFFFFF\n' check mifare-4k 0 'block 200  00 00' -- mifare-read 200 --uid "04 A2 19 3B 6C 58 80"

# Ultralight, ISO14443B, SRI, ISO14443-4, DESFire.
check ul-write 0 'page 15 written: DE AD BE EF' -- ul-write 15 DEADBEEF
check ul-read 0 'page 15  DE AD BE EF' -- ul-read 12
check ul-read-only 1 'error code 0x05' -- ul-write 1 00000000
check typeb-info 0 'PUPI B1 4C 0E 21  AFI 00  app data 00 00 00 01  protocol 00 81 71' -- typeb-info
check typeb-send 0 '^01 02 90 00$' -- typeb-send 0102 --length 4
check sri-write 0 'block 9 written: 01 02 03 04' -- sri-write 9 01020304 --uid "5C 3A 91 0E 47 1B 02 D0"
check sri-read 0 'block 9  01 02 03 04' -- sri-read 9 --uid "5C3A910E471B02D0"
check sri-read-other 0 'block 7  53 52 49 34  "SRI4"' -- sri-read 7 --uid "A2 19 64 30 8B 07 02 D0"
check sri-scan 0 'UID 5C 3A 91 0E 47 1B 02 D0' -- sri-scan
check apdu 0 '^56 4F 52 4C 45 58 20 64 65 6D 6F  SW 90 00$' -- apdu "00 A4 00 0C 02 00 01" "00 B0 00 00 0B"
check apdu-refused 0 'SW 69 82' -- apdu "00 B0 00 00 01" "00 A4 00 0C 02 00 02" "00 B0 00 00 01"
check apdu-json 0 '"apdu":"00 A4 00 0C 02 00 03","response":"","sw":"6A 82"' -- apdu "00 A4 00 0C 02 00 03" --json
check desfire-info 0 'hardware     04 01 01' -- desfire-info
check desfire-mkfile 0 'application 01 02 03 file 1: 32 bytes' -- desfire-mkfile 010203 1 32
check desfire-info-files 0 '"aid":"01 02 03","file":1,"type":"standard",.*"size":32' -- desfire-info --json
zero=$'00000000000000000000000000000000\n'
input=$zero check desfire-write 0 '5 bytes written to file 1' -- desfire-write 010203 1 48656C6C6F
input=$zero check desfire-read 0 '^48 65 6C 6C 6F 00' -- desfire-read 010203 1
input=$'11111111111111111111111111111111\n' check desfire-wrong-key 1 '0xAE' -- desfire-read 010203 1
long=$(printf '%02X' $(seq 0 149))  # 150 bytes: more than one write and one read carry
check desfire-mkfile-large 0 'file 2: 200 bytes' -- desfire-mkfile 010203 2 200
input=$zero check desfire-write-chunks 0 '150 bytes written' -- desfire-write 010203 2 "$long"
input=$zero check desfire-read-chunks 0 "^$(sed 's/../& /g; s/ $//' <<<"$long") 00 00" -- desfire-read 010203 2
input=$zero check desfire-key-not-shown 0 '!00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00' -- desfire-read 010203 1 --length 4

# DESFire EV1: AES and three-key Triple DES keys from standard input, data longer than a frame in
# every communication mode, the file's own mode unless --comm says otherwise.
aes=2B7E151628AED2A6ABF7158809CF4F3C
tdes=3C19A752E80D6B9471C42F8A05DE63B951E29C07B34AD86F
cat >ev1.json <<DECK
{"cards": [{"kind": "desfire", "ev1": true, "picc_key_type": "aes",
  "applications": [{"aid": "A1 A2 A3", "key_type": "aes", "keys": ["$aes"],
                    "files": [{"no": 1, "type": "std", "comm": 3, "access": "00 00", "size": 300}]},
                   {"aid": "B1 B2 B3", "key_type": "3k3des", "keys": ["$tdes"],
                    "files": [{"no": 2, "type": "std", "comm": 1, "access": "00 00", "size": 200}]}]}]}
DECK
start_sim --com 6 --deck ev1.json
ev1data=$(printf '%02X' $(seq 0 255) $(seq 0 43))  # 300 bytes
ev1text=$(sed 's/../& /g; s/ $//' <<<"$ev1data")
input=$aes$'\n' check desfire-ev1-write-enc 0 '300 bytes written to file 1' -- desfire-write --com 6 A1A2A3 1 "$ev1data" --aes-key -
input=$aes$'\n' check desfire-ev1-read-enc 0 "^$ev1text  " -- desfire read --com 6 A1A2A3 1 --aes-key -
input=$aes$'\n' check desfire-ev1-read-json 0 "^\\{\"family\":\"DESFire\",\"aid\":\"A1 A2 A3\",\"file\":1,\"offset\":290,\"comm\":\"enc\",\"data\":\"${ev1text:870}\"\\}$" -- desfire read --com 6 A1A2A3 1 --offset 290 --aes-key - --comm enc --json
input=$aes$'\n' check desfire-ev1-key-not-shown 0 '!2B ?7E ?15 ?16' -- desfire read --com 6 A1A2A3 1 --length 4 --aes-key -
input=$aes$'\n' check desfire-ev1-comm-plain 1 'RESULT_INTEGRITY_ERROR' -- desfire read --com 6 A1A2A3 1 --comm plain --aes-key -
input=$'00000000000000000000000000000000\n' check desfire-ev1-wrong-key 1 'Desfire_AuthenticateAES \(key 0\): DESFire status 0xAE \(authentication error' -- desfire read --com 6 A1A2A3 1 --aes-key -
input=$tdes$'\n' check desfire-ev1-write-mac 0 '200 bytes written' -- desfire write --com 6 B1B2B3 2 "${ev1data:0:400}" --3k3des-key - --comm mac
input=$tdes$'\n' check desfire-ev1-read-mac 0 "^${ev1text:0:599}  " -- desfire-read --com 6 B1B2B3 2 --3k3des-key -
input=$aes$'\n' check desfire-ev1-wrong-type 1 'DESFire status 0xAE' -- desfire read --com 6 B1B2B3 2 --aes-key -
check desfire-ev1-two-keys 2 'one of --key, --aes-key and --3k3des-key' -- desfire read --com 6 A1A2A3 1 --aes-key - --key -
check desfire-ev1-key-on-command-line 2 'give --aes-key -' -- desfire read --com 6 A1A2A3 1 --aes-key "$aes"
check desfire-ev1-bad-comm 2 '--comm is plain, mac or enc' -- desfire read --com 6 A1A2A3 1 --comm cipher

# NDEF on the default deck's Type 2 and Type 5 tags.
check ndef-read-type5 0 'Text  \[en\] vorlex Type 5' -- ndef read
check ndef-read-type2 0 'URI   https://vorlex.example/ul' -- ndef read --uid "$ul"
check ndef-write-type5 0 'written to ISO15693 E0 07 10 00 D4 C3 B2 A1' -- ndef write --uri https://example.com/five
check ndef-read-back-type5 0 '"uri":"https://example.com/five"' -- ndef read --json
check ndef-write-text 0 'written to ISO14443A' -- ndef write --uid "$ul" --text "grüße" --lang de
check ndef-read-text 0 '"lang":"de","text":"grüße"' -- ndef read --uid "$ul" --json
check ndef-too-long 1 'the tag holds 48' -- ndef write --uid "$ul" --uri "https://example.com/$(printf 'x%.0s' $(seq 60))"
check ndef-unformatted 1 'not NDEF-formatted' -- ndef read --uid "$tag4"
check ndef-usage 2 'one of --uri URI or --text TEXT' -- ndef write

if [ -n "$lib" ]; then  # an NDEF message written with the tool reads back in Python, and the reverse
  py() { VORLEX_LIBRARY=$lib PYTHONPATH=$pypath python3 -c "$1" 2>&1; }
  read_ul='
import vorlex, vorlex.ndef as n
with vorlex.Reader.open_serial(1) as r:
    print(n.read_type2(r)[0].uri)'
  check ndef-write-for-python 0 written -- ndef write --uid "$ul" --uri https://example.com/to-python
  out=$(py "$read_ul")
  result ndef-read-in-python "$([ "$out" = https://example.com/to-python ] && echo 1)" "$out"
  out=$(py '
import vorlex, vorlex.ndef as n
with vorlex.Reader.open_serial(1) as r:
    n.write_type2(r, n.build_message([n.uri_record("https://example.com/from-python")]))')
  result ndef-write-in-python "$([ -z "$out" ] && echo 1)" "$out"
  check ndef-read-from-python 0 'URI   https://example.com/from-python' -- ndef read --uid "$ul"
fi

# An ISO14443-4 card that asks for more time before it answers an UPDATE BINARY.
echo '{"cards": [{"kind": "iso14443_4", "update_waiting_time": 2}]}' >slow.json
start_sim --com 5 --deck slow.json
check apdu-waiting-time 0 'SW 90 00  \(2 waiting-time requests\)' -- apdu --com 5 "00 A4 00 0C 02 00 01" \
  "00 20 00 01 04 31 32 33 34" "00 D6 00 00 02 41 42"
check apdu-after-waiting 0 '^41 42 00 00 00  SW 90 00$' -- apdu --com 5 "00 A4 00 0C 02 00 01" "00 B0 00 00 05"

# NDEF deck entries: a 4-byte-block Type 5 tag with two records; a message too long is refused.
cat >ndef.json <<'DECK'
{"cards": [{"kind": "iso15693", "uid": "11 22 33 44 55 66 77 E0", "blocks": 16,
            "ndef": [{"uri": "tel:+123"}, {"text": "zwei", "lang": "de"}]},
           {"kind": "mifare_ultralight", "uid": "04 01 02 03 04 05 06", "ndef": "D1 01 04 55 00 61 3A 62"},
           {"kind": "mifare_ultralight", "uid": "04 0A 0B 0C 0D 0E 0F", "pages": {"3": "E1 10 FF 00"}}]}
DECK
start_sim --com 4 --deck ndef.json
check ndef-deck-two-records 0 'URI   tel:\+123' -- ndef read --com 4
check ndef-deck-second-record 0 'Text  \[de\] zwei' -- ndef read --com 4
check ndef-deck-raw-message 0 'URI   a:b' -- ndef read --com 4 --uid "04 01 02 03 04 05 06"
check ndef-deck-write-4-byte-blocks 0 written -- ndef write --com 4 --text "$(printf 'z%.0s' $(seq 40))"
check ndef-deck-read-back 0 "Text  \[en\] $(printf 'z%.0s' $(seq 40))" -- ndef read --com 4
# A capability container claiming 2040 bytes: pages past 255 cannot be named, so nothing is touched.
check ndef-deck-area-too-large 1 'claims 2040 bytes' -- ndef write --com 4 --uid "04 0A 0B 0C 0D 0E 0F" --uri https://e.x
echo '{"cards": [{"kind": "mifare_ultralight", "ndef": [{"text": "'"$(printf 'x%.0s' $(seq 50))"'"}]}]}' >long.json
out=$(timeout 5 "$sim" --deck long.json 2>&1 </dev/null)
result ndef-deck-too-long "$([ $? = 1 ] && grep -q 'the tag holds 48' <<<"$out" && echo 1)" "$out"

# Usage and connection failures.
check usage 2 'too few arguments' -- read-block "$tag4"
check bad-uid 2 'UID is 8 hex bytes' -- read-block 0123 1
check json-everywhere 2 'too few arguments' -- read-block --json
check usage-before-connect 2 'unknown mode' -- mode 14443c --com 9
export VORLEX_COM9=  # names no device
check no-device 3 'opening the reader on COM9 \(VORLEX_COM9 is empty: no device\): no serial device is named.*RESULT_COMM_ERROR' -- info --com 9
export VORLEX_COM9=/dev/null
check dev-null 3 'opening the reader on COM9 \(/dev/null\): the serial line settings could not be applied' -- info --com 9
check open-json 3 '^\{"error":"opening the reader on COM9 \(/dev/null\)","result":48,"name":"RESULT_COMM_ERROR","text":"[^"]+","reason":"the serial line' -- info --com 9 --json

# Watch: a card the test adds to the field and takes out again, at run time.

start_sim --com 2 --deck "$testdata/one_tag_deck.json" --control
: >watch.out
"$cli" watch --com 2 --json --count 4 --interval 20 >watch.out 2>&1 &
watch_pid=$!
pids+=($watch_pid)
wait_for() {  # PATTERN FILE: up to 5 s
  for _ in $(seq 100); do grep -qE -- "$1" "$2" && return 0; sleep 0.05; done
  return 1
}
wait_for '"event":"arrived"' watch.out
echo 'add {"kind": "mifare_ultralight", "uid": "04 11 22 33 44 55 66"}' >&"$control_fd"
wait_for '"uid":"04 11 22 33 44 55 66"' watch.out
echo 'remove 04 11 22 33 44 55 66' >&"$control_fd"
wait_for '"event":"left"' watch.out
echo 'remove 01 02 03 04 05 06 07 E0' >&"$control_fd"
wait_for '"event":"left".*E0 07 06 05' watch.out
for _ in $(seq 100); do kill -0 $watch_pid 2>/dev/null || break; sleep 0.05; done
wait $watch_pid
watch_rc=$?
expected='{"event":"arrived","card":{"family":"ISO15693","uid":"E0 07 06 05 04 03 02 01","uid_wire":"01 02 03 04 05 06 07 E0","dsfid":0}}
{"event":"arrived","card":{"family":"ISO14443A","uid":"04 11 22 33 44 55 66","sak":0,"atqa":"44 00","type":"MIFARE Ultralight"}}
{"event":"left","card":{"family":"ISO14443A","uid":"04 11 22 33 44 55 66","sak":0,"atqa":"44 00","type":"MIFARE Ultralight"}}
{"event":"left","card":{"family":"ISO15693","uid":"E0 07 06 05 04 03 02 01","uid_wire":"01 02 03 04 05 06 07 E0","dsfid":0}}'
result watch "$([ "$watch_rc" = 0 ] && [ "$(cat watch.out)" = "$expected" ] && echo 1)" "exit $watch_rc: $(cat watch.out)"
grep -q '^ok added$' "$sim_out" && grep -c '^ok removed' "$sim_out" | grep -q 2
result sim-control $((1 - $?)) "$(cat "$sim_out")"
"$cli" watch --com 2 --interval 50 >stopped.out 2>&1 &
stop_pid=$!
pids+=($stop_pid)
echo 'add {"kind": "iso15693", "uid": "01 02 03 04 05 06 07 E0"}' >&"$control_fd"
wait_for '^arrived' stopped.out  # the watch has the port open
check held-by-another 3 'opening the reader on COM2 .*: Device or resource busy' -- info --com 2
kill -INT $stop_pid
wait $stop_pid
result watch-ctrl-c "$([ $? = 0 ] && echo 1)" "$(cat stopped.out)"

start_sim --tcp 0
check tcp-info 0 'address +0x00' -- info --tcp "$VORLEX_TCP"
check tcp-host-name 0 'address +0x00' -- info --tcp "localhost:${VORLEX_TCP##*:}"
kill "${pids[-1]}" && wait "${pids[-1]}" 2>/dev/null
check tcp-refused 3 "opening the reader on $VORLEX_TCP: .*Connection refused" -- info --tcp "$VORLEX_TCP"

trace=$testdata/trace.txt  # CRLF line ends, as the library writes its logs
clean=$testdata/2103031405.log  # the same without the line that is none
check trace-joined 0 'R  len 0C  adr 00  status 00 \(ok\)  data 02 01 01 00 76 1F 00 0A  CRC ok  \[joined from 2 lines\]' -- decode-trace "$clean"
check trace-request 0 'W  len 05  adr FF  cmd 00 \(reader control\)  state 00 \(reader information\)  CRC ok' -- decode-trace "$clean"
check trace-masked 0 'data 60 04 \*\* \*\* \*\* \*\* \*\* \*\*  CRC not checked' -- decode-trace "$clean"
check trace-card-error 0 'status 10 \(ISO14443A card error, code 03\)' -- decode-trace "$clean"
check trace-tag-error 0 'status 0F \(ISO15693 tag error, code 10\)' -- decode-trace "$clean"
check trace-bad-crc 0 'CRC bad \(should be 52 5A\)' -- decode-trace "$clean"
check trace-two-frames 0 'status 00 \(ok\)  data 01 02 CC DD' -- decode-trace "$clean"
check trace-incomplete 0 'incomplete answer: 0C 00 00 02 \(4 of 13 bytes\)' -- decode-trace "$clean"
check trace-junk-line 1 'trace.txt:14: not a trace line' -- decode-trace "$trace"
check trace-discarded 0 'D  discarded before the next request: 04 00 00 52 5A' -- decode-trace "$testdata/discarded.log"
input=$'garbage\n' check trace-garbage 1 '-:1: not a trace line' -- decode-trace -
check trace-json 0 '^\{"time":"14:05:09.040","direction":"W","bytes":"0D 00 73 10 60 04 \*\* \*\* \*\* \*\* \*\* \*\* E1 1F","complete":true,"lines":1,"decoded":"len 0D' -- decode-trace "$clean" --json
check trace-pcapng 0 '15 frames written to out.pcapng' -- decode-trace "$clean" --pcapng out.pcapng

echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
