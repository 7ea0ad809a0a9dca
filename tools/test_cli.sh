#!/usr/bin/env bash
# The vorlex tool end to end against the emulator: usage: test_cli.sh VORLEX VORLEX_SIM
set -u
cli=$1
sim=$2
testdata=$(cd "$(dirname "$0")" && pwd)/testdata
work=$(mktemp -d)
cd "$work" || exit 1  # no writelog.txt here, so nothing is traced

pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT

# Starts the emulator with the given arguments and exports the VAR=value line it prints.
start_sim() {
  local out=$work/sim${#pids[@]}.out
  "$sim" "$@" >"$out" 2>&1 &
  pids+=($!)
  for _ in $(seq 50); do
    if grep -q '=' "$out"; then
      export "$(head -1 "$out")"
      return 0
    fi
    sleep 0.1
  done
  echo "the emulator did not start: $(cat "$out")" >&2
  exit 1
}

passed=0
failed=0
# check NAME EXIT PATTERN -- ARGS...: runs vorlex ARGS, wants that exit status and PATTERN (grep -E)
# in its output (stdout and stderr together); a PATTERN starting with ! must not appear.
check() {
  local name=$1 want=$2 pattern=$3
  shift 4
  local out rc
  out=$("$cli" "$@" 2>&1)
  rc=$?
  local ok=1
  [ "$rc" = "$want" ] || ok=0
  if [ "${pattern:0:1}" = "!" ]; then
    grep -qE -- "${pattern:1}" <<<"$out" && ok=0
  else
    grep -qE -- "$pattern" <<<"$out" || ok=0
  fi
  if [ $ok = 1 ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    printf 'FAIL %s: exit %s (wanted %s), output:\n%s\n' "$name" "$rc" "$want" "$out"
  fi
}

start_sim
tag4="01 23 45 67 00 01 04 E0"  # the default deck's tags: 4-byte and 8-byte blocks
tag8="A1B2C3D4001007E0"

check info 0 'address +0x00' -- info
check info-scan-time 0 'scan time +10 \(1000 ms\)' -- info
check inventory 0 "DSFID 00  UID $tag4" -- inventory
check write-block-4 0 'written' -- write-block "$tag4" 5 "11 22 33 44"
check read-block-4 0 'block 5  11 22 33 44' -- read-block "$tag4" 5
check write-block-8 0 'written' -- write-block $tag8 3 0102030405060708
check read-block-8 0 'block 3  01 02 03 04 05 06 07 08' -- read-block $tag8 3 --size 8
check locked-block 1 'refused, error code 0x12' -- write-block $tag8 0 0102030405060708
check sysinfo 0 'memory +32 blocks of 8 bytes' -- sysinfo $tag8
check mifare-read 0 'block 4 .*"vorlex demo 1K' -- mifare-read 4 --uid 5A3C91E2 --key A0A1A2A3A4A5
check mifare-key-not-shown 0 '!A0 ?A1 ?A2' -- mifare-read 4 --uid 5A3C91E2 --key A0A1A2A3A4A5
check mifare-wrong-key 1 '!A0 ?A1 ?A2' -- mifare-read 4 --uid 5A3C91E2 --key A0A1A2A3A4A6
check sri-scan 0 'UID 5C 3A 91 0E 47 1B 02 D0' -- sri-scan
check usage 2 'too few arguments' -- read-block "$tag4"
check bad-uid 2 'UID is 8 hex bytes' -- read-block 0123 1
export VORLEX_COM9=  # names no device
check no-device 1 'opening the reader on COM9.*RESULT_COMM_ERROR' -- info --com 9
check usage-before-connect 2 'unknown mode' -- mode 14443c --com 9

start_sim --tcp 0
check tcp-info 0 'address +0x00' -- info --tcp "$VORLEX_TCP"

trace=$testdata/trace.txt  # CRLF line ends, as the library writes its logs
check trace-joined 0 'R  len 0C  adr 00  status 00 \(ok\)  data 02 01 01 00 76 1F 00 0A  CRC ok  \[joined from 2 lines\]' -- decode-trace "$trace"
check trace-request 0 'W  len 05  adr FF  cmd 00 \(reader control\)  state 00 \(reader information\)  CRC ok' -- decode-trace "$trace"
check trace-masked 0 'data 60 04 \*\* \*\* \*\* \*\* \*\* \*\*  CRC not checked' -- decode-trace "$trace"
check trace-card-error 0 'status 10 \(ISO14443A card error, code 03\)' -- decode-trace "$trace"
check trace-tag-error 0 'status 0F \(ISO15693 tag error, code 10\)' -- decode-trace "$trace"
check trace-bad-crc 0 'CRC bad \(should be 52 5A\)' -- decode-trace "$trace"
check trace-two-frames 0 'status 00 \(ok\)  data 01 02 CC DD' -- decode-trace "$trace"
check trace-incomplete 0 'incomplete answer: 0C 00 00 02 \(4 of 13 bytes\)' -- decode-trace "$trace"
check trace-junk-line 0 'trace.txt:14: not a trace line' -- decode-trace "$trace"

echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
