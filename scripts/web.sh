#!/bin/sh
# Builds the page zef.html: the calculation library compiled to WebAssembly by Debian's
# emscripten (build-web/), then the TypeScript of web/ bundled with it into one HTML file
# that works opened from disk. Installs what it needs: the Debian packages (with the browsers
# of the page's tests), and the npm packages of web/package-lock.json. Writes
# web/dist/zef.html and build-web/zef.html.
set -eu
cd "$(dirname "$0")/.."
sh scripts/install-deps.sh emscripten chromium firefox-esr
# Debian's emscripten 3.1.6 with the installed Node finds its own modules here.
export NODE_PATH=/usr/share/nodejs
# {fmt}, fast_float and Eigen, header-only, from Debian's include folder, without the rest of it.
mkdir -p build-web/deps/include
ln -sfn /usr/include/fmt build-web/deps/include/fmt
ln -sfn /usr/include/fast_float build-web/deps/include/fast_float
ln -sfn /usr/include/eigen3/Eigen build-web/deps/include/Eigen
emcmake cmake --preset web >/dev/null
cmake --build --preset web -j "$(nproc)"
mkdir -p web/generated
cp build-web/zef-web.mjs web/generated/zef-web.mjs
cd web
if ! npm ls --silent >/dev/null 2>&1; then npm ci --no-audit --no-fund; fi
npm run --silent build
cp dist/zef.html ../build-web/zef.html
echo "wrote web/dist/zef.html (and build-web/zef.html)"
