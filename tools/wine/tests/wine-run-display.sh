#!/usr/bin/env bash
# The display of a world (a real Xvfb; Wine and its server are stand-ins) keeps its state when
# its last client leaves: it does not reset, so a program connecting just as the previous one's
# desktop process leaves keeps its connection.
#   wine-run-display.sh WINE-RUN
set -u
run=$1
tmp=$(mktemp -d)
fakes=$tmp/bin
mkdir -p "$fakes"
cleanup() {
  RX_WINEPREFIX=$tmp/prefix "$run" --stop "$tmp" >/dev/null 2>&1
  rm -rf "$tmp"
}
trap cleanup EXIT

# The server, taking no time to end.
. "$(dirname "$0")/fake-wineserver.sh"
fake_wineserver "$fakes" 0
# Wine: the set-up commands make the prefix.
cat >"$fakes/wine" <<'EOF'
#!/usr/bin/env bash
case "$1" in
  wineboot) mkdir -p "$WINEPREFIX/drive_c/windows/system32"; touch "$WINEPREFIX/system.reg" ;;
esac
exit 0
EOF
chmod +x "$fakes"/*
export RX_WINE=$fakes/wine RX_WINESERVER=$fakes/wineserver RX_WINEPREFIX=$tmp/prefix

failures=0
check() {  # check WHAT CONDITION...
  local what=$1
  shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}

"$run" --start "$tmp" --worlds 2 || { echo "FAILED: the session did not start"; exit 1; }
for n in 1 2; do
  display=$(sed -n 's/^DISPLAY=//p' "$tmp/prefix.worlds/$n/world")
  check "world $n has a display" test -n "$display"
  # Each xprop is a client of its own that leaves when done: the second finds what the first
  # left only if the display did not reset in between.
  DISPLAY=$display xprop -root -f RX_WORLD_MARK 8s -set RX_WORLD_MARK "world $n"
  mark=$(DISPLAY=$display xprop -root RX_WORLD_MARK 2>&1)
  check "world $n's display keeps its state once its last client has left ($mark)" \
    test "$mark" = "RX_WORLD_MARK(STRING) = \"world $n\""
done

[ "$failures" -eq 0 ] && echo "wine-run display: all checks passed"
exit "$failures"
