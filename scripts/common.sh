# Shared by run.sh and test.sh: package installation and build settings.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# Packages the program needs to build and run.
RUN_PACKAGES=(
  cmake ninja-build ccache g++ pkg-config lld
  qt6-base-dev qt6-charts-dev qt6-serialport-dev libqt6opengl6-dev
  libsqlite3-dev libsqlitecpp-dev libsodium-dev libtirpc-dev rpcsvc-proto libkissfft-dev
  libfontconfig-dev fonts-liberation2
)
# What the tests need beyond that.
TEST_PACKAGES=(
  libgtest-dev libgmock-dev libbenchmark-dev poppler-utils socat unrtf python3-numpy
)
# The fuzz targets build with clang and its libFuzzer.
FUZZ_PACKAGES=(
  clang libclang-rt-dev
)

# Installs the packages that are missing; does nothing (and asks no
# registry) when all are there.
ensure_packages() {
  local missing=()
  local p
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
  if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    local sudo=""
    if [ "$(id -u)" != 0 ]; then sudo="sudo"; fi
    $sudo apt-get update
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
  fi
}

# ccache: one cache for every clone on this machine; paths are taken
# relative to the checkout so that a fresh clone hits the cache.
export CCACHE_DIR="${CCACHE_DIR:-/var/cache/kivmanager-ccache}"
export CCACHE_BASEDIR="$ROOT"
export CCACHE_NOHASHDIR=1
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-8G}"
export CCACHE_SLOPPINESS="include_file_mtime,include_file_ctime,time_macros"
mkdir -p "$CCACHE_DIR" 2>/dev/null || export CCACHE_DIR="$HOME/.cache/kivmanager-ccache"

JOBS="${JOBS:-$(nproc)}"
