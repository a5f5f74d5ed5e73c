#!/usr/bin/env bash
# Installs the Debian packages the project needs, skipping those present.
# Works as root on a fresh Debian 12 machine (or through sudo).
#   scripts/install-deps.sh            everything: library, viewer, tests, benchmarks
#   scripts/install-deps.sh --viewer   only what building and running the viewer needs
set -euo pipefail

VIEWER=(
  build-essential cmake pkg-config      # toolchain
  zlib1g-dev libjpeg62-turbo-dev        # the library's dependencies
  libisal-dev                           # fast inflate and CRC-32 (zlib serves where it is absent)
  qt6-base-dev libgl-dev                # the viewer
  libwmf-dev libemf2svg-dev librsvg2-dev  # metafiles: WMF and EMF to SVG, SVG to pixels
  qt6-translations-l10n                 # Qt's own dialogs in French
)
OTHERS=(
  libgtest-dev                          # unit tests
  python3 python3-pil imagemagick netpbm  # oracles of the differential tests
  libjpeg-turbo-progs                   # jpegtran: restart markers and arithmetic coding in tests
  clang libclang-rt-14-dev              # libFuzzer for the fuzz targets
  libtiff-tools                         # tiffcp, tiff2rgba: writers and an oracle of the TIFF tests
  libtiff-dev                           # libtiff, the TIFF benchmarks' peer
  openimageio-tools                     # oiiotool: the oracle and writer of RLA files in tests
  locales                               # a French locale: numbers in files must not follow the desktop's
  xvfb                                  # the viewer's benchmark runs under a virtual X server
  desktop-file-utils                    # desktop-file-validate: the desktop entry checked on install
  libwmf-bin emf2svg librsvg2-bin       # wmf2svg, emf2svg-conv, rsvg-convert: the metafile oracles
  libpng-dev                            # the tool's PNG output is checked against libpng's bytes
  libspng-dev                           # a peer of the PNG benchmark (libpng is the other)
)
VIEWER_ONLY=false
[ "${1:-}" = "--viewer" ] && VIEWER_ONLY=true
PACKAGES=("${VIEWER[@]}")
$VIEWER_ONLY || PACKAGES+=("${OTHERS[@]}")

SUDO=()
[ "$(id -u)" -eq 0 ] || SUDO=(sudo)

# Tests load files with decimal numbers under a locale whose separator is a comma.
add_french_locale() {
  $VIEWER_ONLY || locale -a 2>/dev/null | grep -qix 'fr_FR.utf8' || "${SUDO[@]}" localedef -i fr_FR -c -f UTF-8 fr_FR.UTF-8
}

# Metafiles are drawn with a few seconds of processor time: a font cache
# built on the first drawing would spend them.
warm_font_cache() {
  ! command -v fc-cache >/dev/null || fc-cache >/dev/null 2>&1 || true
}

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  add_french_locale
  warm_font_cache
  exit 0
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
# Another package manager (an update running in the background) holds the
# lock for a while: wait for it rather than fail.
if fuser /var/lib/dpkg/lock-frontend /var/lib/apt/lists/lock >/dev/null 2>&1; then
  echo "Another package manager is running; waiting for it to finish (up to 10 minutes)..."
fi
APT=("${SUDO[@]}" apt-get -o DPkg::Lock::Timeout=600)
"${APT[@]}" update -q
"${APT[@]}" install -y -q --no-install-recommends "${missing[@]}"
add_french_locale
warm_font_cache
