#!/usr/bin/env bash
# Installs what building, running and testing the game need, from Debian's packages. As root it installs
# what is missing; otherwise it prints the one apt-get line to run.
set -euo pipefail
pkgs=(build-essential cmake pkg-config libsdl2-dev libsdl2-mixer-dev libsdl2-ttf-dev libsdl2-image-dev
      libsqlite3-dev libcurl4-openssl-dev nlohmann-json3-dev libgtest-dev libbenchmark-dev
      fonts-dejavu-core xvfb xauth desktop-file-utils xdotool xclip
      clang libclang-rt-dev llvm)  # the fuzz targets: clang, its libFuzzer and sanitizer runtimes, the symbolizer
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -eq 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}" >/dev/null
else
  echo "Missing packages. Run:"
  echo "  sudo apt-get install -y ${missing[*]}"
  exit 1
fi
