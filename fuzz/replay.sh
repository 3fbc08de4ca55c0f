#!/usr/bin/env bash
# Replays inputs through the real executable, with its floating-point traps on
# (the fuzz target runs with them off):
#   bash fuzz/replay.sh PLANEFE DIR...
# Every run must end with status 0, 1 or 2 and no signal; a status of 1 must
# come with the error report and leave the old report as it was.
set -uo pipefail
exe=$(realpath "$1")
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
old="an old report"
runs=0
bad=0
declare -A seen
while IFS= read -r -d '' f; do
    cp "$f" "$work/model.dat"
    printf '%s' "$old" > "$work/old.rep"
    (cd "$work" && printf '\n\n' | timeout 60 "$exe" model.dat old.rep >/dev/null 2>err)
    rc=$?
    runs=$((runs + 1))
    ok=1
    case $rc in
        0 | 2) ;;
        1) grep -q '^run-time error F6[0-9][0-9][0-9]: ' "$work/err" && [ "$(cat "$work/old.rep")" = "$old" ] || ok=0 ;;
        *) ok=0 ;;
    esac
    if [ $ok -eq 0 ]; then
        bad=$((bad + 1))
        echo "replay: status $rc for $f" >&2
        head -c 400 "$work/err" >&2
    fi
    code=$(grep -o '^run-time error F[0-9]*' "$work/err" | head -1)
    seen["$rc ${code:-}"]=$(( ${seen["$rc ${code:-}"]:-0} + 1 ))
    ls "$work" | grep -qv -e '^model.dat$' -e '^old.rep$' -e '^err$' && { echo "replay: file left by $f" >&2; bad=$((bad + 1)); }
done < <(find "$@" -type f -print0)
for k in "${!seen[@]}"; do echo "status ${k}: ${seen[$k]}"; done | sort
echo "replay: $runs runs, $bad broken"
[ $bad -eq 0 ]
