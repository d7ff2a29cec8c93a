#!/usr/bin/env bash
# Installs the Debian packages Ornivo needs to build, test and run, only when missing.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config                                # the build (dpkg-dev for cpack)
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libgl-dev       # Qt 6 (its CMake files want GL)
  libicu-dev libjpeg62-turbo-dev                                  # collation, the picture
  libssl-dev                                                      # content digests (--hash)
  googletest libgtest-dev                                         # tests
  help2man librsvg2-bin                                           # man pages and icons at build time
  xvfb xauth openbox x11-utils imagemagick                        # run.sh without a display, the
                                                                  # window-manager test, screenshots
  desktop-file-utils appstream xdg-utils libglib2.0-bin           # install and folder-menu tests
  fonts-dejavu-core                                               # a sans face for drawn texts
  python3                                                         # tests read JSON and CSV back
  git                                                             # --gitignore compared with git
  strace                                                          # stat calls counted per option
  clang-14 libclang-rt-14-dev                                     # sanitizer, fuzz and thread stages
  chromium chromium-driver python3-selenium                       # the web page tested in a real browser
  adwaita-qt6                                                     # the window test renders the GNOME style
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
