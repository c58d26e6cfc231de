#!/usr/bin/env bash
# Installs the Debian packages the build, the window and the tests need, when any is missing;
# with --build, only those that building the programs and their packages needs.
set -euo pipefail

# What building the programs and their packages needs (scripts/package.sh)...
packages=(
  build-essential cmake pkg-config dpkg-dev
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev
  librsvg2-bin
  libisal-dev libzstd-dev liblzma-dev libbz2-dev
)
# ...and what running the window and every test needs besides (scripts/run.sh, scripts/test.sh):
# the packages' checks (lintian, appstreamcli, man) and the completion's, in real shells.
if [ "${1:-}" != --build ]; then
  packages+=(
    libgtest-dev libbenchmark-dev
    qt6-translations-l10n libqt6svg6
    xvfb xauth fonts-noto-cjk
    clang libclang-rt-14-dev
    mawk time file desktop-file-utils
    nlohmann-json3-dev
    isal zstd xz-utils bzip2 gzip lbzip2 pbzip2
    lintian appstream man-db logrotate
    tmux zsh bash-completion
    openssh-server openssh-client parallel
  )
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "Need root or sudo to install: ${missing[*]}" >&2; exit 1; }
  sudo_cmd=(sudo)
fi
echo "Installing: ${missing[*]}"
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
