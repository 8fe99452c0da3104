#!/bin/sh
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer in build-sanitize/
# (the CMake preset "sanitize") and runs all tests there: any fault the sanitizers find fails
# its test.
set -eu
cd "$(dirname "$0")/.."
sh scripts/install-deps.sh
cmake --preset sanitize >/dev/null
cmake --build --preset sanitize -j "$(nproc)"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
ctest --preset sanitize -j "$(nproc)"
