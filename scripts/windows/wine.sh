# Sourced by the Windows test steps (CTest fixtures and runners): the Wine prefix they share and its
# one server. CTest sets WINEPREFIX and the state directory VORLEX_WINE_RUN; the defaults are for
# running a step by hand.
: "${WINEPREFIX:=$PWD/build/windows/prefix}"
: "${VORLEX_WINE_RUN:=$(dirname "$WINEPREFIX")/run}"
: "${VORLEX_WINE:=/usr/lib/wine/wine64}"
: "${VORLEX_WINESERVER:=/usr/lib/wine/wineserver64}"
# The prefix itself (its making, its registry) is looked after with the 64-bit loader, whichever
# loader the programs of a build need.
: "${VORLEX_WINE_ADMIN:=/usr/lib/wine/wine64}"
export WINEPREFIX VORLEX_WINE_RUN VORLEX_WINE VORLEX_WINESERVER VORLEX_WINE_ADMIN WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY
mkdir -p "$VORLEX_WINE_RUN"

wine_server_pid() {  # the server of this prefix: its working directory is the one the prefix names
  local name p
  name=$(cat "$WINEPREFIX/wineserver" 2>/dev/null) || return 0
  for p in $(pgrep -x "$(basename "$VORLEX_WINESERVER")"); do
    case $(readlink "/proc/$p/cwd" 2>/dev/null) in */"$name"/*) echo "$p"; return 0 ;; esac
  done
}

# Starts the prefix's persistent server unless one runs; a second start while one runs exits at once.
# Its output goes to a file of its own: it keeps whatever it is given, and would hold a pipe open.
wine_server_ensure() {
  local pid
  pid=$(wine_server_pid)
  if [ -z "$pid" ]; then
    mkdir -p "$WINEPREFIX"
    setsid "$VORLEX_WINESERVER" -p900 >>"$VORLEX_WINE_RUN/wineserver.txt" 2>&1 </dev/null
    for _ in $(seq 50); do pid=$(wine_server_pid); [ -n "$pid" ] && break; sleep 0.1; done
  fi
  [ -n "$pid" ] || { echo "no Wine server could be started for $WINEPREFIX" >&2; return 1; }
  echo "$pid"
}
