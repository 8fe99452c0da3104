#!/bin/sh
# Fuzzes a whole run for SECONDS seconds (default 600): builds the libFuzzer target with clang,
# AddressSanitizer and UndefinedBehaviorSanitizer in build-fuzz/ (the CMake preset "fuzz"),
# seeds the corpus with the data files of tests/data and examples, and runs one fuzzing
# process at a time, going on past every fault. Inputs that crash, trip a sanitizer, run too
# long or take too much memory are kept in build-fuzz/artifacts/ (slow-unit-* are only slow
# under the sanitizers: time them with build/whole_run_replay). Extra arguments go to libFuzzer.
set -eu
cd "$(dirname "$0")/.."
seconds=${1:-600}
[ $# -gt 0 ] && shift
sh scripts/install-deps.sh clang libclang-rt-14-dev
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j 2
mkdir -p build-fuzz/corpus build-fuzz/artifacts
for seed in $(find tests/data examples -type f -size -64k \( -name '*.dat' -o -name '*.DAT' \)); do
    cp "$seed" "build-fuzz/corpus/seed_$(echo "$seed" | tr '/' '_')"
done
# A small quarantine keeps the sanitizer's own memory out of the memory limit.
ASAN_OPTIONS=${ASAN_OPTIONS:-quarantine_size_mb=16:malloc_context_size=20} \
UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1} \
build-fuzz/whole_run_fuzzer build-fuzz/corpus \
    -dict=fuzz/data_file.dict -max_len=65536 -timeout=6 -report_slow_units=2 \
    -rss_limit_mb=256 -malloc_limit_mb=256 -max_total_time="$seconds" \
    -fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
    -artifact_prefix=build-fuzz/artifacts/ -print_final_stats=1 "$@"
echo "fuzz: inputs kept in build-fuzz/artifacts/:"
ls build-fuzz/artifacts/
