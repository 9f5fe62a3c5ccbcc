#!/usr/bin/env bash
# Minimises each target's corpus into fresh seeds under fuzz/seeds/<target>:
# libFuzzer's merge keeps, from the seeds kept now and the inputs the fuzzers
# found (the build's corpus folders and <root>/<target>-corpus of any ROOT
# given), those that add coverage, each cut to 4 KiB. The shared samples are
# never merged in, and an input that is a sample or the start of one is left out.
# Usage: fuzz/merge.sh BUILD_DIR [ROOT...]
set -euo pipefail
build=$(cd "${1:?build folder}" && pwd)
shift
here=$(cd "$(dirname "$0")" && pwd)
readonly max_bytes=4096

# Removes from folder $1 every file that is a sample of the folders listed in
# $2 (other than the kept seeds, $3), or the start of one; prints how many.
drop_samples() {
  python3 - "$@" <<'PY'
import os, sys
folder, listing, kept = sys.argv[1:4]
samples = []
for line in open(listing):
    line = line.strip()
    if line and os.path.realpath(line) != os.path.realpath(kept) and os.path.isdir(line):
        for name in os.listdir(line):
            path = os.path.join(line, name)
            if os.path.isfile(path):
                samples.append(open(path, 'rb').read())
dropped = 0
for name in os.listdir(folder):
    path = os.path.join(folder, name)
    data = open(path, 'rb').read()
    if any(sample.startswith(data) for sample in samples):
        os.remove(path)
        dropped += 1
print(dropped)
PY
}

bytes_in() {
  find "$@" -type f -printf '%s\n' | awk '{ total += $1 } END { print total + 0 }'
}

for source in "$here"/*_fuzz.cpp; do
  target=$(basename "$source" .cpp)
  binary="$build/fuzz/$target"
  [ -x "$binary" ] || { echo "$target: not built in $build" >&2; exit 1; }
  inputs=()
  for folder in "$here/seeds/$target" "$build/fuzz/$target-corpus"; do
    [ -d "$folder" ] && inputs+=("$folder")
  done
  for root in "$@"; do
    [ -d "$root/$target-corpus" ] && inputs+=("$root/$target-corpus")
  done
  fresh=$(mktemp -d)
  "$binary" -merge=1 -max_len=$max_bytes -rss_limit_mb=2048 -timeout=300 "$fresh" "${inputs[@]}" \
    >"$build/fuzz/$target-merge.log" 2>&1
  left_out=$(drop_samples "$fresh" "$build/fuzz/$target.seeds" "$here/seeds/$target")
  before=$(bytes_in "${inputs[@]}")
  rm -rf "$here/seeds/$target"
  mkdir -p "$here/seeds"
  mv "$fresh" "$here/seeds/$target"
  chmod 755 "$here/seeds/$target"
  echo "$target: $(find "$here/seeds/$target" -type f | wc -l) seeds, $(bytes_in "$here/seeds/$target") bytes" \
    "(from $(find "${inputs[@]}" -type f | wc -l) inputs, $before bytes; $left_out left out as samples)"
done
