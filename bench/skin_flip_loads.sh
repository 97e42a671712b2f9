#!/usr/bin/env bash
# The atomic-exchange flip test at its full count: each kind of skin file (a picture, a folder, a JPEG
# picture, the options file, the packed file) exchanged with a link to an outside twin by a host process in
# a tight loop while the skin loads ZV_FLIP_LOADS times (default 1,500); every kind must end with 0 outside
# reads. The suite runs the same test with a few loads of each kind.
# Usage: bench/skin_flip_loads.sh <build dir> [loads]
# Run by hand, never in CI: it takes minutes and keeps a core busy.
set -eu
build=$(cd "$1" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
ZV_BUILD=$build
. "$root/scripts/lib.sh"
zv_exclusive "$0" "$@"
trap 'zv_stop_all' EXIT
zv_display_start
zv_wine_start
export ZV_FLIP_LOADS=${2:-1500}
"$ZV_WINE" "$build/skin/engine/skin_engine_tests.exe" \
    --gtest_filter=TManagerFixture.FilesExchangedWithOutsideLinksDuringTheLoadAreNeverRead
