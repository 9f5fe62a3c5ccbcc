#!/usr/bin/env bash
# Runs every benchmark part beside its reference tools, in one run, and prints the
# figures with their ratios. Usage: bench/run.sh BUILD_DIR
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
for part in "$here"/parts/*.sh; do
  echo "== $(basename "$part" .sh)"
  bash "$part" "$build"
done
