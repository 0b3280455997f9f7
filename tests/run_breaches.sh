#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Plants each breach (a patch) in a copy of the tree and runs the check that
# its header names, which must then fail:
#   check: case NAME      the dialogue case NAME
#   check: warning        the build, where a warning is an error, as in CI
# The copy builds without link-time optimisation, in one build directory,
# and the cases named must first pass on it unbreached. A breach fails,
# named, when its check passes (a case of another name runs nothing), or it
# no longer applies or builds.
#
# usage: run_breaches.sh WORK BREACH...
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd) work=$(realpath -m "$1") && build=$work/build tree=$work/tree caught=0 && shift
rm -rf "$tree" && mkdir -p "$tree" && cp -r "$top"/{CMakeLists.txt,src,tests,bench,doc,debian} "$tree" || exit 1
CXXFLAGS=-Werror cmake -S "$tree" -B "$build" -DCMAKE_INTERPROCEDURAL_OPTIMIZATION=OFF -DBUILD_TESTING=OFF >/dev/null || exit 1
compile() { cmake --build "$build" -j2 --target stackmenu >"$work/log" 2>&1; }
cases() { python3 "$tree/tests/run_dialogues.py" "$build/stackmenu" "$tree/tests/dialogues.txt" strace "$@" >"$work/log" 2>&1; }
fails() { # true when the check fails on the tree as it stands, with what says so in $work/said
    if [ "$check" = warning ]; then
        ! compile && grep -m 1 -- '-Werror=' "$work/log"
    else # a case of another name runs nothing: "0 passed, 0 failed"
        compile && cases "${check#case }"; grep -A 1 -m 1 -F "FAIL: ${check#case } (" "$work/log"
    fi >"$work/said"
}

mapfile -t names < <(sed -n 's/^check: case //p' "$@" | sort -u)
compile && cases "${names[@]}" || { echo "FAIL: unbreached: $(tail -n 5 "$work/log")"; exit 1; }
for breach; do
    name=${breach##*/} check=$(sed -n 's/^check: //p' "$breach")
    patch -d "$tree" -p1 -s --dry-run --fuzz=0 <"$breach" >/dev/null || { echo "FAIL: $name no longer applies" && continue; }
    patch -d "$tree" -p1 -s --fuzz=0 <"$breach"
    if fails; then
        echo "caught: $name: $(tr -s '\n ' ' ' <"$work/said")" && caught=$((caught + 1))
    else
        echo "FAIL: $name: $check: $(tail -n 3 "$work/log" | tr -s '\n ' ' ')"
    fi
    patch -d "$tree" -p1 -s -R <"$breach"
done
echo "$caught of $# breaches caught"
[ "$caught" -eq $# ]
