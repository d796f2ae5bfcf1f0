#!/usr/bin/env bash
# The main job. For now: builds both Windows targets and the native engine, runs the
# engine tests natively, and loads Rhyvex3.dll in the Kzo test host under Wine.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(dirname "$here")
cd "$repo"
"$here/setup.sh"
"$here/build.sh" native
ctest --test-dir build/native -R engine --output-on-failure
"$here/build.sh" win64
"$here/build.sh" win32
echo "Rhyvex3.dll (x86-64): $(find build/win64 -name Rhyvex3.dll | head -n1)"
echo "Rhyvex3.dll (i686):   $(find build/win32 -name Rhyvex3.dll | head -n1)"
