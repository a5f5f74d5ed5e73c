#!/usr/bin/env bash
# Installs the Debian packages the project needs, skipping those present.
# Works as root on a fresh Debian 12 machine (or through sudo).
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config      # toolchain
  libgtest-dev                          # unit tests
  zlib1g-dev libjpeg62-turbo-dev        # the library's dependencies
  qt6-base-dev libgl-dev                # the viewer
  python3 python3-pil imagemagick netpbm  # oracles of the differential tests
  libjpeg-turbo-progs                   # jpegtran: restart markers and arithmetic coding in tests
  clang libclang-rt-14-dev              # libFuzzer for the fuzz targets
  libtiff-tools                         # tiffcp: the strips of the TIFF decoder tests
  openimageio-tools                     # oiiotool: the oracle and writer of RLA files in tests
  locales                               # a French locale: numbers in files must not follow the desktop's
)

SUDO=()
[ "$(id -u)" -eq 0 ] || SUDO=(sudo)

# Tests load files with decimal numbers under a locale whose separator is a comma.
add_french_locale() {
  locale -a 2>/dev/null | grep -qix 'fr_FR.utf8' || "${SUDO[@]}" localedef -i fr_FR -c -f UTF-8 fr_FR.UTF-8
}

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  add_french_locale
  exit 0
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${SUDO[@]}" apt-get update -q
"${SUDO[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
add_french_locale
