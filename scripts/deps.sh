#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the run need.
# Idempotent, and silent when everything is already there.
set -euo pipefail
PACKAGES=(
    build-essential cmake ninja-build ccache pkg-config clang libclang-rt-14-dev
    qt6-base-dev qt6-base-dev-tools libqt6test6 libgl-dev
    libpugixml-dev zlib1g-dev gettext libfftw3-dev libfftw3-double3 libxlsxwriter-dev
    libqscintilla2-qt6-dev libtirpc-dev libchm-dev libelf-dev
    googletest libgtest-dev libgmock-dev libbenchmark-dev
    python3 python3-pyvisa python3-pyvisa-py rhash libxml2-utils libgcrypt20-dev xvfb xauth socat iproute2 procps
    fonts-dejavu-core
)
missing=()
for p in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
echo "Installing: ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
