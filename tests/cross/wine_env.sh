# Sourced by the Windows tests: start_wine TREE WINE PROGRAM readies the Wine
# prefix of build tree TREE (made once) and its server, then runs PROGRAM once.
start_wine() {
  # Names in UTF-8 on both sides.
  export WINEPREFIX="$1/wine-prefix" WINEDEBUG=-all LANG=C.UTF-8 LC_ALL=C.UTF-8
  server=$(dirname "$2")/wineserver
  [ -x "$server" ] || server=$(command -v wineserver)
  flock "$1/wine-prefix.lock" sh -c '[ -d "$WINEPREFIX/drive_c" ] || "$0" wineboot -i' "$2" >/dev/null 2>&1
  # The server and Wine's own background processes started here, with their
  # output elsewhere: started by a tool, they would inherit its output pipes
  # and hold them open long after it ended. They stay a minute after the last
  # program, so every test finds them running.
  "$server" -p 60 </dev/null >/dev/null 2>&1
  "$2" "$3" </dev/null >/dev/null 2>&1
}
