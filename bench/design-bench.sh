#!/bin/sh
# The least-cost design's benchmark: hydraulic evaluation speed against EPANET's toolkit side
# by side, the engine's evaluations per second natively and under WebAssembly (node), and the
# goals on the public pipe-sizing networks, each written design checked by EPANET.
#
#   sh bench/design-bench.sh [BUILD_DIR]      (default build; zef must be built there)
#
# EPANET is built from ../shared/peers/ outside the tree (EPANET_DIR, default /tmp/epanet).
set -eu
cd "$(dirname "$0")/.."
build=${1:-build}
networks=${ZEF_DESIGN_NETWORKS:-$(cd .. && pwd)/shared/benchmarks/design}
peers=${ZEF_PEERS:-$(cd .. && pwd)/shared/peers}
epanet=${EPANET_DIR:-/tmp/epanet}
zef="$build/zef"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if [ ! -f "$epanet/build/lib/libepanet2.so" ]; then
  echo "building EPANET in $epanet"
  mkdir -p "$epanet" && tar -xzf "$peers/epanet-2.3.5-src.tar.gz" -C "$epanet"
  cmake -S "$epanet/epanet" -B "$epanet/build" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$epanet/build" -j2 >/dev/null
fi
tool="$work/epanet_side_by_side"
g++ -O2 -std=c++20 -DFMT_HEADER_ONLY=1 -Isrc -I/usr/include/eigen3 -I"$epanet/epanet/include" \
  bench/design/epanet_side_by_side.cpp "$build/libzefcore.a" -L"$epanet/build/lib" -lepanet2 \
  -Wl,-rpath,"$epanet/build/lib" -o "$tool"

# The sample project's network, as Zef exports it (period 1), with a catalogue of mm sizes.
cp examples/RAV.DAT "$work/RAV.DAT"
"$zef" --yes --inp "$work/sample.inp" "$work/RAV.DAT" >/dev/null 2>&1

echo "== one hydraulic evaluation: every pipe's diameter set, then a solve"
"$tool" "$work/sample.inp" bench/design/sample-catalogue.csv 50000
"$tool" "$networks/TLN.inp" "$networks/tln-design_problem.csv" 50000
"$tool" "$networks/HAN.inp" "$networks/han-design_problem.csv" 50000

if command -v em++ >/dev/null && command -v node >/dev/null; then
  echo "== the engine under WebAssembly (emscripten, node)"
  # Debian's emscripten with the installed Node finds its own modules here.
  export NODE_PATH=/usr/share/nodejs
  # Only the header-only libraries from Debian's include folder, not the rest of it.
  mkdir -p "$work/include"
  for d in fmt fast_float; do ln -sfn "/usr/include/$d" "$work/include/$d"; done
  ln -sfn /usr/include/eigen3/Eigen "$work/include/Eigen"
  em++ -O3 -std=c++20 -DFMT_HEADER_ONLY=1 -Isrc -isystem "$work/include" -sALLOW_MEMORY_GROWTH=1 -sNODERAWFS=1 -sSINGLE_FILE=1 -sENVIRONMENT=node \
    src/design/*.cpp src/hydraulics/power_term.cpp bench/design/design_speed.cpp -o "$work/design_speed.js"
  node "$work/design_speed.js" "$work/sample.inp" bench/design/sample-catalogue.csv 50000
  node "$work/design_speed.js" "$networks/TLN.inp" "$networks/tln-design_problem.csv" 50000
  node "$work/design_speed.js" "$networks/HAN.inp" "$networks/han-design_problem.csv" 50000
fi

# Runs the design for seeds 1 to 10; counts the seeds that reach the cost, each written
# design read back by EPANET.
goal() {
  name=$1 catalogue=$2 target=$3 evaluations=$4
  hits=0 checked=0
  for seed in 1 2 3 4 5 6 7 8 9 10; do
    cp "$networks/$name.inp" "$work/$name.inp"
    start=$(date +%s.%N)
    out=$("$zef" --design "$work/$name.inp" --catalogue "$networks/$catalogue" --min-head 30 \
      --evaluations "$evaluations" --time-limit 10 --threads 2 --seed "$seed")
    end=$(date +%s.%N)
    cost=$(echo "$out" | sed -n 's/^総工費 //p')
    if "$tool" --check "$work/${name}_最適.inp" 30 >/dev/null; then checked=$((checked + 1)); fi
    if [ "$(echo "$cost <= $target" | bc)" = 1 ]; then hits=$((hits + 1)); fi
    printf '  seed %2d: cost %s, %s s\n' "$seed" "$cost" "$(echo "$end - $start" | bc | sed 's/^\./0./')"
  done
  echo "$name: $hits of 10 seeds at $target or less within $evaluations evaluations; $checked of 10 designs meet 30 m by EPANET"
}
echo "== goals (minimum pressure head 30 m, Hazen-Williams 10.667)"
goal TLN tln-design_problem.csv 419000 20000
goal HAN han-design_problem.csv 6081151 50000
