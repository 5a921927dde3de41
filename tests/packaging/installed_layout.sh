#!/usr/bin/env bash
# tests/packaging/installed_layout.sh BUILD_DIR
# `cmake --install` under a fresh prefix puts the program, its resources, the
# .desktop entry and the icon where Debian desktop games have them, and the
# installed program plays from its own resources: with the installed folder
# emptied it stops with one line (and plays the demo only with --demo), never
# the game of the build tree.
set -euo pipefail
build=$1
prefix=$(mktemp -d "${TMPDIR:-/tmp}/trihop-prefix.XXXXXX")
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null
fail=0
for f in games/trihop share/applications/trihop.desktop share/icons/hicolor/scalable/apps/trihop.svg; do
    [ -e "$prefix/$f" ] || { echo "missing after install: $f"; fail=1; }
done
res=$prefix/share/games/trihop/resources
if [ -f "$build/resources/multiple.plist" ]; then
    [ -f "$res/multiple.plist" ] || { echo "the game's resources are not installed in $res"; fail=1; }
fi
if command -v desktop-file-validate >/dev/null 2>&1; then
    desktop-file-validate "$prefix/share/applications/trihop.desktop" || fail=1
fi

# The installed resources are the ones used.
"$prefix/games/trihop" --headless --render none --frames 5 --data "$prefix/data" --trace "$prefix/game.jsonl" 2>/dev/null
rm -rf "${res:?}"/*
if "$prefix/games/trihop" --headless --render none --frames 5 --data "$prefix/data2" 2>"$prefix/err.txt"; then
    echo "with the installed resources emptied, the program did not stop"
    fail=1
elif [ "$(wc -l <"$prefix/err.txt")" -ne 1 ] || ! grep -q "the game's resources are not in $res" "$prefix/err.txt"; then
    echo "with the installed resources emptied, the program did not say so in one line:"
    cat "$prefix/err.txt"
    fail=1
fi
"$prefix/games/trihop" --headless --render none --frames 5 --demo --data "$prefix/data3" --trace "$prefix/demo.jsonl" 2>/dev/null
grep -q '"name":"DemoMenuLayer"' "$prefix/demo.jsonl" || {
    echo "with --demo, the program did not play its demo:"
    head -3 "$prefix/demo.jsonl"
    fail=1
}
if [ -f "$build/resources/multiple.plist" ]; then
    grep -q '"kind":"scene"' "$prefix/game.jsonl" && ! grep -q DemoMenuLayer "$prefix/game.jsonl" || {
        echo "the installed program did not play the game from its installed resources"
        fail=1
    }
fi
exit $fail
