#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the run need.
# Idempotent, and silent when everything is already there.
set -euo pipefail
PACKAGES=(
    build-essential cmake ninja-build ccache pkg-config clang lld clang-format-14 libclang-rt-14-dev
    qt6-base-dev qt6-base-dev-tools libqt6test6 libgl-dev qt6-translations-l10n
    libpugixml-dev zlib1g-dev gettext libfftw3-dev libfftw3-double3 libxlsxwriter-dev
    libqscintilla2-qt6-dev libtirpc-dev libchm-dev libelf-dev fp-utils libchm-bin desktop-file-utils
    googletest libgtest-dev libgmock-dev libbenchmark-dev
    python3 python3-pyvisa python3-pyvisa-py python3-numpy python3-scipy python3-scikit-rf python3-openpyxl
    libengine-gost-openssl rhash libxml2-utils libgcrypt20-dev xvfb xauth xdotool socat iproute2 procps inotify-tools
    rpcbind rpcsvc-proto lxi-tools tshark miller
    fonts-dejavu-core locales libusb-1.0-0-dev python3-serial libx11-dev x11-xkb-utils umockdev usbutils
    libminizip-dev libxtst-dev x11-utils x11-apps imagemagick
)
missing=()
for p in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
# Locales with a decimal comma, for the tests of number texts sent to the instrument.
for loc in ru_RU de_DE; do
    if ! locale -a 2>/dev/null | grep -qx "$loc.utf8"; then
        echo "Generating locale $loc.UTF-8"
        $SUDO sed -i "s/^# *\($loc.UTF-8 UTF-8\)/\1/" /etc/locale.gen
        grep -qx "$loc.UTF-8 UTF-8" /etc/locale.gen || echo "$loc.UTF-8 UTF-8" | $SUDO tee -a /etc/locale.gen >/dev/null
        $SUDO locale-gen >/dev/null
    fi
done
