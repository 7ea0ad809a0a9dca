# Sourced by the scripts: makes sure the Debian packages the build needs are there.
# As root it installs what is missing with apt-get; otherwise it prints the line to run and stops.
# The sanitizer build links clang's own runtimes, which Debian ships apart from the compiler.
VORLEX_PACKAGES="cmake make g++ clang libgtest-dev libgmock-dev libbenchmark-dev libssl-dev nlohmann-json3-dev python3 \
  libgcrypt20-dev pkg-config doxygen mypy python3-setuptools python3-wheel python3-venv tshark llvm libclang-rt-dev clang-format \
  valgrind"
# vorlexd (service/): MQTT 5, TOML, the local store, HTTP; the broker and its clients for the
# service's suites and the demo, an MQTT client and a JSON Schema validator for its tests, and
# the browser its status page is tested in (driven by npm's playwright-core, service/tests/browser).
VORLEX_PACKAGES="$VORLEX_PACKAGES libmosquitto-dev libtomlplusplus-dev libsqlite3-dev libcpp-httplib-dev \
  mosquitto mosquitto-clients python3-jsonschema python3-paho-mqtt chromium"
# The Windows stage (scripts/test-windows): mingw-w64 with the posix thread model, the emulator's
# crypto library for mingw, GoogleTest's sources, and Wine; Wine's 32-bit loader comes from
# Debian's i386 architecture (vorlex_ensure_wine32 adds it).
VORLEX_WINDOWS_PACKAGES="g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix libgcrypt-mingw-w64-dev googletest wine64"
VORLEX_WINE32_PACKAGES="wine32:i386"

vorlex_missing_packages() {  # vorlex_missing_packages <package...>
  local missing=""
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
  done
  echo "$missing"
}

vorlex_ensure_packages() {  # vorlex_ensure_packages [package...] (default: what every build needs)
  local missing
  if [ $# -eq 0 ]; then set -- $VORLEX_PACKAGES; fi
  missing=$(vorlex_missing_packages "$@")
  [ -z "$missing" ] && return 0
  if [ "$(id -u)" -eq 0 ]; then
    echo "installing:$missing"
    export DEBIAN_FRONTEND=noninteractive
    apt-get install -y --no-install-recommends $missing >/dev/null 2>&1 ||
      { apt-get update >/dev/null && apt-get install -y --no-install-recommends $missing >/dev/null; } ||
      { echo "apt-get install failed for:$missing" >&2; exit 1; }
  else
    echo "missing packages; run:" >&2
    echo "  sudo apt-get install -y$missing" >&2
    exit 1
  fi
}

# Wine's 32-bit loader for the x86 smoke set: Debian's i386 architecture first, then the package.
# Without root it says what to run and goes on; the smoke set then reports itself skipped.
vorlex_ensure_wine32() {
  [ -z "$(vorlex_missing_packages $VORLEX_WINE32_PACKAGES)" ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "note: no Wine 32-bit loader; to add it: sudo dpkg --add-architecture i386 && sudo apt-get update &&" \
      "sudo apt-get install -y $VORLEX_WINE32_PACKAGES" >&2
    return 0
  fi
  echo "installing: $VORLEX_WINE32_PACKAGES (architecture i386)"
  { dpkg --add-architecture i386 && apt-get update && DEBIAN_FRONTEND=noninteractive \
      apt-get install -y --no-install-recommends $VORLEX_WINE32_PACKAGES; } >/dev/null 2>&1 ||
    echo "note: $VORLEX_WINE32_PACKAGES could not be installed; the x86 smoke set will be skipped" >&2
}

vorlex_jobs() { nproc 2>/dev/null || echo 2; }
