#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the desktop run need,
# but only when something is missing (apt-get update first, as a fresh machine
# has no package lists). Runs apt-get through sudo when not root.
set -euo pipefail

PACKAGES=(
    build-essential cmake ninja-build pkg-config git
    qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libgl-dev
    libicu-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    clang libclang-rt-14-dev clang-format
    fonts-dejavu-core fonts-dejavu-extra
    xvfb xauth x11-utils imagemagick trayer xdotool openbox
    trash-cli fd-find findutils python3 time
    # gio and its trash: location (gvfs on a session bus), for the restore
    # tests and the trash benchmark
    libglib2.0-bin gvfs dbus-daemon
    desktop-file-utils appstream dpkg-dev file binutils lintian
    zsh fish
    e2fsprogs util-linux mount bsdutils
    # a FUSE mount without RENAME_NOREPLACE, for the deletion tests
    bindfs fuse3
    # time zones with odd offsets, for the command line's time stamps
    tzdata
)

missing=()
for p in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
echo "Installing: ${missing[*]}"
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -qq
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
