# Sourced by the scripts: makes sure the Debian packages the build needs are there.
# As root it installs what is missing with apt-get; otherwise it prints the line to run and stops.
VORLEX_PACKAGES="cmake make g++ clang libgtest-dev libgmock-dev libbenchmark-dev libssl-dev nlohmann-json3-dev python3 libgcrypt20-dev pkg-config"

vorlex_missing_packages() {
  local missing=""
  for p in $VORLEX_PACKAGES; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
  done
  echo "$missing"
}

vorlex_ensure_packages() {
  local missing
  missing=$(vorlex_missing_packages)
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

vorlex_jobs() { nproc 2>/dev/null || echo 2; }
