#!/usr/bin/env bash
# Regenerates the committed seed corpora under tests/fuzz/corpus/ from the project's
# own builders. Uses the fuzz build directory (the same one scripts/fuzz.sh uses).
#   tests/fuzz/make_seeds.sh [build dir]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build-fuzz}

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DVEXOR_FUZZ=ON -DVEXOR_BUILD_GUI=OFF -DBUILD_TESTING=ON >/dev/null
cmake --build "$build" -j2 --target fuzz_make_seeds

# The old seeds go first, so that a renamed or dropped seed does not linger.
rm -rf tests/fuzz/corpus
ASAN_OPTIONS=detect_leaks=1 "$build/tests/fuzz/fuzz_make_seeds" tests/fuzz/corpus
echo "corpus: $(du -sb tests/fuzz/corpus | cut -f1) bytes in $(find tests/fuzz/corpus -type f | wc -l) files"
