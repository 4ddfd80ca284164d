#!/usr/bin/env bash
# Installs the Debian packages FELDARIN needs to build, test and run, if any is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev libqt6sql6-sqlite
  qt6-tools-dev qt6-l10n-tools qt6-translations-l10n
  fonts-ipafont-gothic
  clang clang-format libclang-rt-14-dev
  whois openssl
  libpsl-dev publicsuffix libidn2-dev
  libldns-dev zlib1g-dev libicu-dev
  desktop-file-utils appstream dpkg-dev file lintian
  xvfb xauth
  dbus-daemon
  zsh fish
  nsd bind9-dnsutils mawk
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
fi
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"

# The tests start NSD themselves, on a loopback port of their own. The system service that the
# package enables would hold port 53 for nothing: stopped and disabled when this script
# installed it, on a developer's machine as in CI.
if printf '%s\n' "${missing[@]}" | grep -qx nsd; then
  if [ -d /run/systemd/system ]; then
    $sudo systemctl disable --now nsd.service >/dev/null 2>&1 || true
  else
    $sudo service nsd stop >/dev/null 2>&1 || true
    $sudo update-rc.d nsd disable >/dev/null 2>&1 || true
  fi
fi
