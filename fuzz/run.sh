#!/usr/bin/env bash
# Runs every fuzz target of a build for as long as asked, each with its own
# growing corpus in the build, seeded by the kept corpus (fuzz/seeds/<target>)
# and the shared samples where present (the folders the build found, in
# fuzz/<target>.seeds). fuzz/merge.sh folds what they find into the kept seeds.
# Usage: fuzz/run.sh BUILD_DIR SECONDS
set -euo pipefail
build=$(cd "${1:?build folder}" && pwd)
seconds=${2:?seconds per target}
here=$(cd "$(dirname "$0")" && pwd)
artifacts="$build/fuzz/artifacts"
mkdir -p "$artifacts"

status=0
for source in "$here"/*_fuzz.cpp; do
  target=$(basename "$source" .cpp)
  binary="$build/fuzz/$target"
  [ -x "$binary" ] || { echo "$target: not built in $build" >&2; status=1; continue; }
  work="$build/fuzz/$target-corpus"
  mkdir -p "$work"
  seeds=()
  while IFS= read -r folder; do
    [ -n "$folder" ] && seeds+=("$folder")
  done <"$build/fuzz/$target.seeds"
  echo "== $target, $seconds s"
  log="$build/fuzz/$target.log"
  result=0
  # Inputs take well under a second alone; the limit is wall-clock time, so it
  # leaves room for a machine busy with other work before it calls one a hang.
  "$binary" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=120 -print_final_stats=1 \
    -artifact_prefix="$artifacts/$target-" "$work" "${seeds[@]}" >"$log" 2>&1 || result=$?
  grep -E 'stat::number_of_executed_units|stat::peak_rss_mb|ERROR|SUMMARY|Test unit written' "$log" || true
  [ "$result" -eq 0 ] || { echo "$target: finding, see $log and $artifacts" >&2; status=1; }
done
exit $status
