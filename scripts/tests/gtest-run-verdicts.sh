#!/usr/bin/env bash
# gtest-run-verdicts.sh RUNNER PROBE: the runner's verdict on the probe for each filter, against
# the one expected (0: counted passed, 1: counted failed).
set -u
runner=$1
probe=$2
bad=0
check() {  # check EXPECTED [RUNNER OPTIONS...] FILTER
  local expected=$1 got
  shift
  local filter=${*: -1}
  local options=("${@:1:$#-1}")
  bash "$runner" "${options[@]}" "$probe" --gtest_filter="$filter" >/dev/null 2>&1
  got=$?
  [ "$got" -ne 0 ] && got=1
  if [ "$got" -ne "$expected" ]; then
    echo "FAIL: filter '$filter' ${options[*]}: counted $([ "$got" -eq 0 ] && echo passed || echo failed), expected $([ "$expected" -eq 0 ] && echo passed || echo failed)"
    bad=1
  else
    echo "ok: filter '$filter' ${options[*]}"
  fi
}
check 0 'Probe.Passes'
check 0 'Probe.Passes:Probe.Skips'
check 0 'Probe.Passes:Probe.*Off'
check 1 'NoSuchTest.*'
check 1 'Probe.*Off'
check 1 'Probe.Skips'
check 1 'Probe.Fails'
check 1 'Probe.Passes:Probe.Fails'
check 1 'Probe.EndsInTheMiddle'
check 0 --may-skip 'Probe.Skips'
check 1 --may-skip 'NoSuchTest.*'
check 1 --may-skip 'Probe.Fails'
exit "$bad"
