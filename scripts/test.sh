#!/usr/bin/env bash
# Builds and runs every test: the whole suite under AddressSanitizer and UndefinedBehaviorSanitizer,
# the threaded client tests again under ThreadSanitizer, the reply and capture fuzzers for a
# bounded time, a smoke run of the benchmarks, the Windows programs built and tested under Wine,
# and the Debian package built, installed, run and purged.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
jobs=$(nproc)

# Two types of one name linked into one program break the one-definition rule silently.
echo "== One definition per type name"
python3 scripts/check-type-names.py

echo "== AddressSanitizer + UndefinedBehaviorSanitizer: all tests"
cmake --preset debug-asan
cmake --build --preset debug-asan -j "$jobs"
ctest --preset debug-asan
# What CI keeps of the run: the browser test's screenshot of the page, in build/artifacts.
artifacts=build/artifacts
mkdir -p "$artifacts"
browser_shot=build/debug-asan/tools/monitor/web/tests/browser/web-page.png
[[ ! -f $browser_shot ]] || cp "$browser_shot" "$artifacts/"

echo "== ThreadSanitizer: threaded tests"
cmake --preset tsan
cmake --build --preset tsan -j "$jobs"
ctest --preset tsan

echo "== Fuzzing (bounded)"
cmake --preset fuzz
cmake --build --preset fuzz -j "$jobs"
# Each fuzzer starts from its corpus in fuzz/corpus/NAME, read only: libFuzzer writes what it finds
# to the first directory it is given, here a temporary one. -max_len fits each fuzzer's inputs;
# the times keep the stage under two minutes. docs/performance.md has what the corpus brings.
corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
fuzz() {
    local name=$1 seconds=$2 max_len=$3
    shift 3
    mkdir -p "$corpus/$name"
    build/fuzz/fuzz/"$name" -max_total_time="$seconds" -max_len="$max_len" \
        -artifact_prefix="$corpus/" "$@" "$corpus/$name" "fuzz/corpus/$name" 2>&1 |
        grep -E 'DONE|^Done|ERROR|Test unit written'
}
fuzz fuzz_classify_reply 20 1100
fuzz fuzz_parse_text 10 64
fuzz fuzz_link_statistics 30 4096
mkdir -p "$corpus/fuzz_capture_reader"
build/fuzz/fuzz/make_capture_seed "$corpus/fuzz_capture_reader"
fuzz fuzz_capture_reader 30 4096 -rss_limit_mb=1024 -malloc_limit_mb=64

echo "== Debian package: build, lintian, install, run, purge"
bash scripts/package-test.sh

# The benchmarks are smoke-run from the package's release tree: the libraries are already built
# there with the same optimisation, so only the benchmark programs are left to build (a separate
# bench tree would compile everything once more). Figures are measured with the bench preset on a
# quiet machine (docs/performance.md).
echo "== Benchmarks (smoke run)"
cmake -S . -B build/package -DNEM_BUILD_BENCHMARKS=ON > /dev/null
cmake --build build/package -j "$jobs"
find build/package -type f -executable -name 'bench_*' | while read -r bench; do
    echo "$bench"
    "$bench" --benchmark_min_time=0.01 > /dev/null
done

echo "== Windows programs: mingw-w64 build, tests under Wine, checks across the two systems"
bash scripts/windows-test.sh

echo "All test stages passed."
[[ ! -f $artifacts/web-page.png ]] || echo "The browser test's screenshot: $artifacts/web-page.png"
