#!/bin/sh
# Writes src/io/cp932_table.inc anew from the C library's iconv (glibc's CP932): the code
# page table that the program converts with on every platform.
set -eu
cd "$(dirname "$0")/.."
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
g++ -std=c++20 -O2 -o "$tmp/cp932_table" scripts/cp932_table.cpp
"$tmp/cp932_table" > src/io/cp932_table.inc
