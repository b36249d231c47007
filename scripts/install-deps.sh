#!/usr/bin/env bash
# Installs the Debian 12 packages that building, testing and running need. Fast when all are there.
# QtCharts (qt6-charts-dev) is for the chart benchmark's baseline only; the program never links it.
# Xvfb and trayer give the tray test and the screenshots an X server with a tray; Liberation
# fonts stand in for Arial.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config git
  clang libclang-rt-14-dev
  libgtest-dev libgmock-dev
  libserialport-dev
  python3-pymodbus python3-serial python3-serial-asyncio socat
  qt6-base-dev qt6-svg-dev libqcustomplot-dev libqcustomplot2.1-qt6 libjpeg62-turbo-dev
  qt6-charts-dev libqt6opengl6-dev
  xvfb xauth trayer fonts-liberation2
  libmodbus-dev  # the wire benchmark's baseline only
  libsystemd-dev  # sd_notify of the service; the logger builds without it
  dpkg-dev help2man lintian desktop-file-utils appstream man-db systemd  # packages and their checks
  libssl-dev  # TLS of the MQTT client
  mosquitto mosquitto-clients  # the publishing tests start their own broker
  openssl  # the certificates of the publishing test over TLS
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
