#!/usr/bin/env bash
# Installs what building, running and testing the game need, from Debian's packages, then fetches the pinned
# icon set the game draws its pictures from (npm ci against assets/icons/package-lock.json, which checks its
# sha512) into assets/icons/node_modules. As root it installs what is missing; otherwise it prints the one
# apt-get line to run.
set -euo pipefail
cd "$(dirname "$0")/.."
pkgs=(build-essential cmake pkg-config libsdl2-dev libsdl2-mixer-dev libsdl2-ttf-dev libsdl2-image-dev
      libsqlite3-dev libcurl4-openssl-dev nlohmann-json3-dev libgtest-dev libbenchmark-dev
      fonts-dejavu-core xvfb xauth desktop-file-utils xdotool xclip
      clang libclang-rt-dev llvm)  # the fuzz targets: clang, its libFuzzer and sanitizer runtimes, the symbolizer
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# node and npm fetch the icon set; Debian's where the machine has none of its own.
command -v node >/dev/null || missing+=(nodejs)
command -v npm >/dev/null || missing+=(npm)
if [ ${#missing[@]} -gt 0 ]; then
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
fi

# The icon set, once: fetched again only when what is there is not the version the lock file pins.
icons=assets/icons
want=$(sed -n '/"node_modules\/@iconify-json\/game-icons"/,/version/s/.*"version": "\([^"]*\)".*/\1/p' "$icons/package-lock.json")
have=$(sed -n 's/.*"version": "\([^"]*\)".*/\1/p' "$icons/node_modules/@iconify-json/game-icons/package.json" 2>/dev/null | head -1 || true)
if [ "$have" != "$want" ] || [ ! -s "$icons/node_modules/@iconify-json/game-icons/icons.json" ]; then
  echo "Fetching the icon set @iconify-json/game-icons $want"
  (cd "$icons" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error >/dev/null)
fi
