#!/usr/bin/env bash
# Installs the Debian packages Ornivo needs to build, test and run, only when missing.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libgl-dev
  libicu-dev libjpeg62-turbo-dev
  googletest libgtest-dev
  xvfb xauth xdotool x11-utils x11-xserver-utils openbox imagemagick
  desktop-file-utils appstream help2man librsvg2-bin xdg-utils libglib2.0-bin tree time
  fonts-dejavu-core
  adwaita-qt6 # the window test renders every window in the GNOME style, light and dark
  git # a test compares --gitignore with git check-ignore
  clang-14 libclang-rt-14-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ "${#missing[@]}" -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
