#!/bin/sh
# SPDX-License-Identifier: MIT
# Whole runs on the 180 MHz example with hyperfine, on one processor: the
# tool as built with each of the link options below, against a C program
# doing the same durable writes. Run from the source directory:
#   bench/whole_run.sh [processor]
set -eu
processor=${1:-2}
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
build as-needed "-Wl,--as-needed"
build static-libstdcxx "-static-libstdc++ -static-libgcc"
cc -O2 -o "$work/durable_writes" "$source_dir/bench/durable_writes.c"

mkdir "$work/run"
cp "$source_dir/examples/180mhz/nums.txt" "$work/run/"
cd "$work/run"
example="$source_dir/examples/180mhz"
taskset -c "$processor" hyperfine -N --warmup 50 --runs 1000 --export-json "$work/runs.json" \
  --command-name "C durable writes" "$work/durable_writes $example/iftable.inc $example/decades.inc" \
  --command-name "tunetab" "$work/build-default/tunetab" \
  --command-name "tunetab -Wl,--as-needed" "$work/build-as-needed/tunetab" \
  --command-name "tunetab -static-libstdc++ (not adopted)" "$work/build-static-libstdcxx/tunetab"
cmp iftable.inc "$example/iftable.inc"
cmp decades.inc "$example/decades.inc"
# Medians, less moved by the outliers of fsync than the means.
python3 - "$work/runs.json" <<'PYTHON'
import json, sys
results = json.load(open(sys.argv[1]))["results"]
peer = results[0]["median"]
for r in results:
    print(f'{r["command"]:45} median {r["median"] * 1e3:6.3f} ms  user {r["user"] * 1e3:6.3f} ms'
          f'  system {r["system"] * 1e3:6.3f} ms  {r["median"] / peer:5.2f} x')
PYTHON
