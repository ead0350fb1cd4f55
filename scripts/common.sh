# Shared by scripts/run and scripts/test: installs Debian packages when it can, and
# configures and builds the project.

set -euo pipefail

ROOT_DIR="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# How many compile (and test) at once: the machine's cores unless JOBS says otherwise.
JOBS="${JOBS:-$(nproc)}"
BUILD_PACKAGES=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-serialport-dev libgl-dev
                googletest libgtest-dev fonts-dejavu-core)

# Installs whatever of the named Debian packages is missing (as root), or prints the
# exact line to install them and fails.
need_packages() {
    local missing=()
    for p in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$p")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -eq 0 ]; then
        echo "Installing: ${missing[*]}"
        export DEBIAN_FRONTEND=noninteractive
        apt-get update -qq
        apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
    else
        echo "These Debian packages are needed. Install them with:" >&2
        if command -v sudo >/dev/null; then
            echo "  sudo apt-get install -y ${missing[*]}" >&2
        else
            # Debian installed with a root password has no sudo.
            echo "  su -c 'apt-get install -y ${missing[*]}'    (as root: sudo is not installed)" >&2
        fi
        exit 1
    fi
}

# configure_and_build BUILD_DIR [cmake options...]
configure_and_build() {
    local dir="$1"
    shift
    cmake -S "$ROOT_DIR" -B "$dir" -G Ninja "$@" >/dev/null
    cmake --build "$dir" -j"$JOBS"
}
