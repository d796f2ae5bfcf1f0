#!/usr/bin/env bash
# wine-run's sessions of worlds against stand-ins for Wine, its server and Xvfb: a session made
# anew or stopped while a program runs in one of its worlds waits for that program, a stopped
# world's server has ended before its prefix goes, a run still waiting for a world when the
# session stops fails saying so, a program that fails writing nothing is started a second
# time, traced, only in a world (by hand it would bring up a second program), a program and its
# server run without address randomisation where Wine has no preloader (with it, or where the
# personality is refused, as the machine has them, the latter said once; setarch is a stand-in
# that grants or refuses, so the verdict is the same whatever this machine allows, and the
# machine's own setarch is tried once where it allows the personality), a program that ends
# with status 0 in the middle of a test fails and keeps Wine's errors, and a program asking for
# priority runs with its world's server at that niceness or in the real-time class, the server
# as before after.
#   wine-run-sessions.sh WINE-RUN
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

# Xvfb: a display number on the descriptor it is given, then it waits to be stopped.
cat >"$fakes/Xvfb" <<'EOF'
#!/usr/bin/env bash
echo 99 >&3
exec 3>&-
exec sleep 300
EOF
# The server, taking a second to end.
. "$(dirname "$0")/fake-wineserver.sh"
fake_wineserver "$fakes" 1
# Wine: the set-up commands make or change the prefix; a program runs $FAKE_SECONDS seconds and
# fails, as a Windows program does, when its prefix was removed or copied anew meanwhile.
cat >"$fakes/wine" <<'EOF'
#!/usr/bin/env bash
case "$1" in
  wineboot)
    [ -z "${FAKE_BOOTS:-}" ] || echo "$WINEPREFIX" >>"$FAKE_BOOTS"
    mkdir -p "$WINEPREFIX/drive_c/windows/system32"; touch "$WINEPREFIX/system.reg"; exit 0 ;;
  reg | cmd.exe) exit 0 ;;
  # Call stacks of every process of the world: a service's and the stuck program's.
  winedbg)
    printf 'Backtracing for thread 0030 in process 002c (C:\\windows\\system32\\services.exe):\n  in services\n'
    printf 'Backtracing for thread 0040 in process 003c (Z:\\tmp\\stuck.exe):\n  in stuck_frame\n'
    exit 0 ;;
esac
# A GoogleTest program's notes of its tests (a Windows path on drive Z:).
progress=${RX_TEST_PROGRESS#Z:}
case "$(basename "$1")" in
  # One that hangs in its second test after a line of output and one of Wine's errors.
  stuck.exe)
    echo "first line"
    echo "0040:err:winediag:stuck said this" >&2
    printf 'started A.One\nended A.One\nstarted A.Two\n' >"$progress"
    exec sleep 60 ;;
  # One that ends with status 1 in a test, or with status 0 in a test (as Wine ended one whose
  # threads overflowed their stacks), or passes, Wine's error said either way.
  abrupt.exe | dies.exe | passing.exe)
    echo "output"
    echo "0050:err:x11drv:display said this" >&2
    echo "the program's own error line" >&2
    echo "started A.One" >"$progress"
    [ "$(basename "$1")" = passing.exe ] && { echo "ended A.One" >>"$progress"; exit 0; }
    [ "$(basename "$1")" = dies.exe ] && exit 0
    exit 1 ;;
esac
# A program that fails writing nothing, counting its starts and what Wine was asked to trace.
if [ "$(basename "$1")" = silent.exe ]; then
  echo "start ${WINEDEBUG:-}" >>"$FAKE_STARTS"
  exit 5
fi
touch "$WINEPREFIX/running-$$" || exit 1
# Its own address-space personality and its server's, while it runs: the kernel's, without
# randomisation where the stand-in setarch gave that (its mark in the environment, kept across
# exec as the personality is).
personality_of() {  # PID
  local p=$((16#$(cat "/proc/$1/personality")))
  tr '\0' '\n' <"/proc/$1/environ" | grep -qx 'FAKE_NO_RANDOMISE=1' && p=$((p | 0x40000))
  printf '%08x' "$p"
}
[ -z "${FAKE_PERSONALITY:-}" ] ||
  echo "program $(personality_of $$) server $(personality_of "$(cat "$WINEPREFIX.server-pid")")" >"$FAKE_PERSONALITY"
# Its own scheduling class and niceness and its server's, while it runs.
[ -z "${FAKE_NICE:-}" ] ||
  echo "program $(ps -o cls=,ni= -p $$ | xargs) server $(ps -o cls=,ni= -p "$(cat "$WINEPREFIX.server-pid")" | xargs)" >"$FAKE_NICE"
sleep "${FAKE_SECONDS:-0}"
[ -f "$WINEPREFIX/running-$$" ] || exit 1
rm -f "$WINEPREFIX/running-$$"
echo "ran in $WINEPREFIX"
EOF
# setarch as a machine that allows the personality has it: asked for no randomisation, it runs
# the command so, its calls noted.
cat >"$fakes/setarch" <<EOF
#!/usr/bin/env bash
echo "\$*" >>"$tmp/granted-calls"
[ "\$1" = "$(uname -m)" ] && [ "\$2" = -R ] || { echo "setarch stand-in: not asked for -R: \$*" >&2; exit 2; }
shift 2
FAKE_NO_RANDOMISE=1 exec "\$@"
EOF
chmod +x "$fakes"/*
machine_path=$PATH
export PATH="$fakes:$PATH" RX_WINE=$fakes/wine RX_WINESERVER=$fakes/wineserver RX_WINEPREFIX=$tmp/prefix
unset WINEDEBUG  # wine-run's own default

failures=0
check() {  # check WHAT CONDITION...
  local what=$1
  shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}

"$run" --start "$tmp" --worlds 2 || { echo "FAILED: the session did not start"; exit 1; }

# A new session while a program runs: the program ends in its world as it would have.
FAKE_SECONDS=2 "$run" "$tmp/program.exe" >"$tmp/first.out" 2>&1 &
first=$!
sleep 0.5
"$run" --start "$tmp" --worlds 2
wait "$first"
check "a program keeps its world while a new session starts (status $?)" test $? -eq 0
check "the new session has its worlds" test -f "$tmp/prefix.worlds/1/world" -a -f "$tmp/prefix.worlds/2/world"

# A program that fails writing nothing is started once more in its world, traced, for the log;
# the status stays the first start's.
export FAKE_STARTS=$tmp/starts
: >"$FAKE_STARTS"
"$run" "$tmp/silent.exe" >"$tmp/silent.out" 2>&1
status=$?
check "a silent failure in a world keeps its status (status $status)" test "$status" -eq 5
check "and says it wrote nothing" grep -q "silent.exe ended with status 5 (0x5) and wrote nothing" "$tmp/silent.out"
check "and is started a second time, traced" test "$(cat "$FAKE_STARTS")" = "$(printf 'start -all,err+all\nstart +loaddll,+seh')"

# A program still running at the time limit is stopped, after what it wrote, the test it was in
# and its own threads' call stacks are shown.
start=$SECONDS
RX_WINE_TIME_LIMIT=2 "$run" "$tmp/stuck.exe" >"$tmp/stuck.out" 2>&1
status=$?
check "a stuck program is stopped at the time limit (status $status, $((SECONDS - start)) s)" \
  test "$status" -eq 124 -a $((SECONDS - start)) -lt 30
check "and what it wrote is shown" grep -q "^first line" "$tmp/stuck.out"
check "with Wine's error" grep -q "err:winediag:stuck said this" "$tmp/stuck.out"
check "and the test it was in" grep -q "last test event: started A.Two" "$tmp/stuck.out"
check "and its threads' call stacks" grep -q "in stuck_frame" "$tmp/stuck.out"
check "and no other process's" bash -c "! grep -q 'in services' '$tmp/stuck.out'"

# A program that ends with a failure in the middle of a test says which test, and keeps Wine's
# errors; one that passes keeps its own error output but not Wine's.
"$run" "$tmp/abrupt.exe" >"$tmp/abrupt.out" 2>&1
status=$?
check "a program ending in a test keeps its status (status $status)" test "$status" -eq 1
check "and says which test" grep -q "ended with status 1 in the middle of a test: started A.One" "$tmp/abrupt.out"
check "and shows Wine's error" grep -q "err:x11drv:display said this" "$tmp/abrupt.out"
"$run" "$tmp/dies.exe" >"$tmp/dies.out" 2>&1
status=$?
check "a program ending with status 0 in a test fails (status $status)" test "$status" -eq 1
check "and says which test" grep -q "ended with status 0 in the middle of a test: started A.One" "$tmp/dies.out"
check "and shows Wine's error" grep -q "err:x11drv:display said this" "$tmp/dies.out"
"$run" "$tmp/passing.exe" >"$tmp/passing.out" 2>&1
status=$?
check "a passing program passes (status $status)" test "$status" -eq 0
check "and keeps its own error output" grep -q "the program's own error line" "$tmp/passing.out"
check "but not Wine's errors" bash -c "! grep -q 'err:x11drv' '$tmp/passing.out'"
check "nor a word about its tests" bash -c "! grep -q 'wine-run:' '$tmp/passing.out'"
WINEDEBUG=err+x11drv "$run" "$tmp/passing.exe" >"$tmp/passing.out" 2>&1
check "with a WINEDEBUG of the caller's, it keeps all Wine says" grep -q "err:x11drv:display said this" "$tmp/passing.out"

# Without Wine's preloader (none beside the stand-in), a program and its world's server run
# without address randomisation (Wine's start needs the shared user data page free, which a
# randomised heap may take), asked of setarch once for the program's start.
export FAKE_PERSONALITY=$tmp/personality
: >"$tmp/granted-calls"
"$run" "$tmp/program.exe" >"$tmp/plain.out" 2>&1
status=$?
read -r _ program _ server <"$FAKE_PERSONALITY"
check "without the preloader a program runs (status $status)" test "$status" -eq 0
check "without address randomisation ($program)" test $((16#$program & 0x40000)) -ne 0
check "and so does its world's server ($server)" test $((16#$server & 0x40000)) -ne 0
check "after setarch was asked for it once" test "$(grep -c -- "-R true\$" "$tmp/granted-calls")" -eq 1
check "and nothing is said" bash -c "! grep -q 'wine-run:' '$tmp/plain.out'"
# The machine's own setarch, where it allows the personality; where it refuses it, the refusing
# stand-in below stands for this machine.
if machine_setarch=$(PATH=$machine_path command -v setarch) &&
   "$machine_setarch" "$(uname -m)" -R true >/dev/null 2>&1; then
  mkdir -p "$tmp/machine"
  ln -s "$machine_setarch" "$tmp/machine/setarch"
  PATH="$tmp/machine:$PATH" "$run" "$tmp/program.exe" >"$tmp/machine.out" 2>&1
  status=$?
  read -r _ program _ <"$FAKE_PERSONALITY"
  check "with the machine's own setarch a program runs (status $status)" test "$status" -eq 0
  check "without address randomisation ($program)" test $((16#$program & 0x40000)) -ne 0
else
  echo "note: this machine refuses the personality: its own setarch is not tried here"
fi

# setarch as a container's default system-call filter leaves it (the personality refused), its
# calls noted.
own=$(cat /proc/$$/personality)
mkdir -p "$tmp/refusing"
cat >"$tmp/refusing/setarch" <<EOF
#!/usr/bin/env bash
echo called >>"$tmp/setarch-calls"
echo "setarch: failed to set personality to \$1: Operation not permitted" >&2
exit 1
EOF
chmod +x "$tmp/refusing/setarch"
# With the preloader beside Wine, Wine needs no personality: it runs as the machine has it.
mkdir -p "$tmp/preloaded"
cp "$fakes/wine" "$tmp/preloaded/wine"
printf '#!/bin/sh\nexit 0\n' >"$tmp/preloaded/wine-preloader"
chmod +x "$tmp/preloaded/wine-preloader"
PATH="$tmp/refusing:$PATH" RX_WINE=$tmp/preloaded/wine "$run" "$tmp/program.exe" >"$tmp/preloaded.out" 2>&1
status=$?
read -r _ program _ <"$FAKE_PERSONALITY"
check "with Wine's preloader a program runs (status $status)" test "$status" -eq 0
check "with the machine's personality ($program)" test "$program" = "$own"
check "and setarch is not asked" test ! -e "$tmp/setarch-calls"
check "nor anything said" bash -c "! grep -q 'wine-run:' '$tmp/preloaded.out'"
# Without the preloader and with the personality refused, a program still runs, randomised, and
# that is said once: at the session's start, or by the program run with no session.
for session in single none; do
  : >"$tmp/refused.out"
  : >"$FAKE_PERSONALITY"
  if [ "$session" = single ]; then
    PATH="$tmp/refusing:$PATH" RX_WINEPREFIX=$tmp/refused "$run" --start "$tmp" >>"$tmp/refused.out" 2>&1
  fi
  PATH="$tmp/refusing:$PATH" RX_WINEPREFIX=$tmp/refused "$run" "$tmp/program.exe" >>"$tmp/refused.out" 2>&1
  status=$?
  [ "$session" = single ] && PATH="$tmp/refusing:$PATH" RX_WINEPREFIX=$tmp/refused "$run" --stop "$tmp" >>"$tmp/refused.out" 2>&1
  read -r _ program _ <"$FAKE_PERSONALITY"
  check "with the personality refused ($session) a program runs (status $status)" test "$status" -eq 0
  check "as the machine has it (${program:-none})" test "$program" = "$own"
  check "after setarch was asked" test -s "$tmp/setarch-calls"
  check "and that is said once" test "$(grep -c 'cannot be turned off' "$tmp/refused.out")" -eq 1
  rm -f "$tmp/setarch-calls"
done
unset FAKE_PERSONALITY

# A real-time program runs, with its world's server, at the niceness asked for or in the
# real-time class, and the server is as before once it has ended; without the right to raise
# priority it runs as it would.
export FAKE_NICE=$tmp/nice
"$run" "$tmp/program.exe" >"$tmp/plain.out" 2>&1
check "a program runs at the world's niceness when none is asked for" test "$(cat "$FAKE_NICE")" = "program TS 0 server TS 0"
servers=$(sed -n 's/^SERVER_PID=//p' "$tmp"/prefix.worlds/*/world)
for asked in -5 realtime; do
  RX_WINE_PRIORITY=$asked "$run" "$tmp/program.exe" >"$tmp/priority.out" 2>&1
  status=$?
  check "a program asking for priority $asked runs (status $status)" test "$status" -eq 0
  refused="no right to run at niceness $asked"
  [ "$asked" = realtime ] && refused="no right to run in real time"
  if grep -q "$refused" "$tmp/priority.out"; then
    check "without the right, at the world's niceness" test "$(cat "$FAKE_NICE")" = "program TS 0 server TS 0"
  elif [ "$asked" = realtime ]; then
    check "in the real-time class, with its server" test "$(cat "$FAKE_NICE")" = "program RR - server RR -"
  else
    check "at the niceness asked for, with its server" test "$(cat "$FAKE_NICE")" = "program TS -5 server TS -5"
  fi
  for pid in $servers; do
    check "a world's server is as before once the program has ended" test "$(ps -o cls=,ni= -p "$pid" | xargs)" = "TS 0"
  done
done
unset FAKE_NICE

FAKE_SECONDS=2 "$run" "$tmp/program.exe" >"$tmp/a.out" 2>&1 &
a=$!
FAKE_SECONDS=2 "$run" "$tmp/program.exe" >"$tmp/b.out" 2>&1 &
b=$!
sleep 0.5
# (bounded: a run that waits on for a world that never comes is stopped after 20 s)
FAKE_SECONDS=0 timeout 20 "$run" "$tmp/program.exe" >"$tmp/waiting.out" 2>&1 &
waiting=$!
sleep 0.5
servers=$(sed -n 's/^SERVER_PID=//p' "$tmp"/prefix.worlds/*/world)
"$run" --stop "$tmp"
for pid in $servers; do
  check "a world's server has ended when the session has stopped" bash -c "! kill -0 $pid 2>/dev/null"
done
wait "$a"
check "the first busy world's program ends as it would have (status $?)" test $? -eq 0
wait "$b"
check "the second busy world's program ends as it would have (status $?)" test $? -eq 0
wait "$waiting"
status=$?
check "a run waiting for a world fails when the session stops (status $status)" test "$status" -ne 0
check "and says why" grep -q "session .* ended before" "$tmp/waiting.out"
check "no world is left" test ! -e "$tmp/prefix.worlds/1" -a ! -e "$tmp/prefix.worlds/2"

# Run by hand, in a session without worlds (as the README runs Sondrel) or in none, a program
# that fails writing nothing is started once: the message says how to trace its start.
for session in single none; do
  : >"$FAKE_STARTS"
  if [ "$session" = single ]; then
    RX_WINEPREFIX=$tmp/single "$run" --start "$tmp"
  fi
  RX_WINEPREFIX=$tmp/single "$run" "$tmp/silent.exe" >"$tmp/silent.out" 2>&1
  status=$?
  [ "$session" = single ] && RX_WINEPREFIX=$tmp/single "$run" --stop "$tmp"
  check "a silent failure by hand ($session) keeps its status (status $status)" test "$status" -eq 5
  check "and says it wrote nothing" grep -q "silent.exe ended with status 5 (0x5) and wrote nothing" "$tmp/silent.out"
  check "and how to trace its start" grep -q "WINEDEBUG=+loaddll,+seh before this command" "$tmp/silent.out"
  check "and is started once" test "$(cat "$FAKE_STARTS")" = "start -all,err+all"
done
unset FAKE_STARTS

# A build folder's prefix made ahead, before the folder is configured: the session started
# there later finds it ready and makes no prefix of its own.
build=$tmp/build
export FAKE_BOOTS=$tmp/boots
env -u RX_WINEPREFIX "$run" --prepare "$build"
check "--prepare makes the prefix in the build folder (status $?)" test -f "$build/wineprefix/.rx-ready"
touch "$build/CMakeCache.txt"
env -u RX_WINEPREFIX "$run" --start "$build"
check "the session starts on the prepared prefix (status $?)" test -f "$build/wineprefix.session"
check "and the prefix was made once" test "$(cat "$FAKE_BOOTS")" = "$build/wineprefix"
env -u RX_WINEPREFIX "$run" --stop "$build"
check "that session stops (status $?)" test ! -e "$build/wineprefix.session"
unset FAKE_BOOTS

[ "$failures" -eq 0 ] && echo "wine-run sessions: all checks passed" || echo "wine-run sessions: $failures checks failed"
[ "$failures" -eq 0 ]
