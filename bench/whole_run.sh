#!/bin/sh
# SPDX-License-Identifier: MIT
# Whole runs on the 180 MHz example, on one processor: the tool as built
# with each of the link options below, against C programs doing the same
# durable writes (linked dynamically and statically). Everything is built
# here, and the commands run interleaved run by run (bench/interleaved_runs.c):
# the ratios are those of the medians. Run from the source directory:
#   bench/whole_run.sh [processor [runs]]
set -eu
processor=${1:-2}
runs=${2:-1000}
source_dir=$(pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The tool alone (no tests), once per set of link options.
build() {
  cmake -S "$source_dir" -B "$work/build-$1" -DCMAKE_BUILD_TYPE=Release -DTUNETAB_TESTS=OFF \
    -DCMAKE_EXE_LINKER_FLAGS="$2" >/dev/null
  cmake --build "$work/build-$1" --target tunetab -j 4 >/dev/null
  printf '%s: ' "$1"
  readelf -d "$work/build-$1/tunetab" | awk '/NEEDED/ { printf "%s ", $5 } END { print "" }'
}
build default ""
build static "-static"
cc -O2 -o "$work/durable_writes" "$source_dir/bench/durable_writes.c"
cc -O2 -static -o "$work/durable_writes_static" "$source_dir/bench/durable_writes.c"
cc -O2 -o "$work/interleaved_runs" "$source_dir/bench/interleaved_runs.c"

mkdir "$work/run"
cp "$source_dir/examples/180mhz/nums.txt" "$work/run/"
cd "$work/run"
example="$source_dir/examples/180mhz"
taskset -c "$processor" "$work/interleaved_runs" 50 "$runs" \
  "C durable writes=$work/durable_writes $example/iftable.inc $example/decades.inc" \
  "C durable writes, static=$work/durable_writes_static $example/iftable.inc $example/decades.inc" \
  "tunetab=$work/build-default/tunetab" \
  "tunetab, static=$work/build-static/tunetab"
cmp iftable.inc "$example/iftable.inc"
cmp decades.inc "$example/decades.inc"
