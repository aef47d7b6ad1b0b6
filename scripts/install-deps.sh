#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need (python3,
# bcftools and plink1.9 for the VCF conversion test), only when one is
# missing; does nothing (and needs no privileges) when all are present.
set -euo pipefail

packages=(
  g++ cmake make
  libboost-dev libboost-iostreams-dev libboost-program-options-dev
  zlib1g-dev libbz2-dev libgtest-dev
  python3 bcftools plink1.9
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing missing packages: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then
    sudo_cmd=(sudo)
  else
    echo "error: packages ${missing[*]} are missing and this user cannot install them" >&2
    exit 1
  fi
fi
export DEBIAN_FRONTEND=noninteractive
# A fresh machine may have empty package lists: refresh them when the first
# attempt cannot find a package.
if ! "${sudo_cmd[@]}" apt-get install -y -q "${missing[@]}"; then
  "${sudo_cmd[@]}" apt-get update -q
  "${sudo_cmd[@]}" apt-get install -y -q "${missing[@]}"
fi
