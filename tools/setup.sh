#!/usr/bin/env bash
# Installs the Debian packages the suite needs (only those missing), then
# configures and builds it into the given build folder; with --programs
# only orivex, oriprep and oriconv are built (no tests, benchmarks or pages).
# Usage: tools/setup.sh [--programs] BUILD_FOLDER [extra cmake arguments]
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(g++ cmake ninja-build pkg-config libncurses-dev libsdl2-dev libsdl2-gfx-dev
          libvterm-dev libgtest-dev libgmock-dev libbenchmark-dev hp2xx
          libcli11-dev scdoc dpkg-dev file libeigen3-dev nlohmann-json3-dev python3-numpy
          libcsv-dev libcairo2-dev fonts-dejavu-core poppler-utils libtinyxml2-dev librsvg2-bin
          pybind11-dev python3-dev python3-pytest clang-14 libclang-rt-14-dev
          libtomlplusplus-dev libfast-float-dev libcpp-httplib-dev
          chromium chromium-driver python3-selenium python3-dask python3-distributed
          python3-pandas)
missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
        missing+=("$package")
done
if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    sudo=""
    if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
    $sudo apt-get update
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y "${missing[@]}"
fi

targets=()
if [ "${1:-}" = --programs ]; then
    targets=(--target orivex orivex-serve orivex-cairo oriprep oriconv)
    shift
fi
build="$1"
shift
cmake -S . -B "$build" -G Ninja "$@" >/dev/null
cmake --build "$build" "${targets[@]}"
