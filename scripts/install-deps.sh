#!/bin/sh
# Installs the Debian packages the build and the tests need, only when some are missing: every
# script that builds calls it first, and it does nothing when the machine has everything.
# Arguments name further packages (the fuzzing script adds clang).
set -eu
packages="g++ make cmake libfmt-dev libfast-float-dev libgtest-dev libbenchmark-dev libeigen3-dev locales qt6-base-dev qt6-svg-dev qt6-translations-l10n fonts-ipafont poppler-utils $*"
missing=""
for p in $packages; do
  dpkg -s "$p" >/dev/null 2>&1 || missing="$missing $p"
done
if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
if [ -n "$missing" ]; then
  echo "installing:$missing"
  $sudo apt-get update
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $missing
fi
# The tests run once under a locale with a decimal comma.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  $sudo sed -i 's/^# *de_DE.UTF-8 UTF-8/de_DE.UTF-8 UTF-8/' /etc/locale.gen
  grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' | $sudo tee -a /etc/locale.gen >/dev/null
  $sudo locale-gen >/dev/null
fi
