#!/usr/bin/env bash
# Builds the Debian package from the README's run command's own Release build
# (build-release, made by scripts/run or .ci/check-run.sh), installs it with apt (which
# proves its dependencies can be met), checks the installed files and the menu entry,
# starts the installed program headless once with the run probe (window up, closed
# cleanly), and removes the package again. First, cpack must refuse to make a package
# without dpkg-shlibdeps, which reads its dependencies: where dpkg-dev is missing (a fresh
# machine), as it is, and then installed; where it is there, hidden from cpack in a
# private mount namespace.
#   .ci/package-test.sh PROBE.so        (as root)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$root/scripts/common.sh"
probe=$(realpath "$1")
build="${BUILD_DIR:-$root/build-release}"
[ "$(id -u)" -eq 0 ] || { echo "package-test: run as root (it installs the package)" >&2; exit 1; }
need_packages "${BUILD_PACKAGES[@]}" desktop-file-utils

if dpkg-query -W -f='${Status}' talvero 2>/dev/null | grep -q "install ok installed"; then
    echo "package-test: talvero is installed already; remove it first" >&2
    exit 1
fi

configure_and_build "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DTALVERO_BENCH=OFF
rm -f "$build"/talvero_*.deb

failures=0
check() {
    local what=$1
    shift
    if "$@"; then echo "  ok   $what"; else echo "  FAIL $what"; failures=$((failures + 1)); fi
}

# cpack without dpkg-shlibdeps: it must fail, say what to install, and leave no package.
refused=$(mktemp)
if dpkg-query -W -f='${Status}' dpkg-dev 2>/dev/null | grep -q "install ok installed"; then
    # An unexecutable file over it, seen by this cpack alone.
    hidden=$(mktemp)
    (cd "$build" && unshare --mount --propagation private \
        sh -c 'mount --bind "$1" /usr/bin/dpkg-shlibdeps && exec cpack -G DEB' sh "$hidden") >"$refused" 2>&1 &&
        rc=0 || rc=$?
    rm -f "$hidden"
else
    echo "package-test: dpkg-dev is not installed, as on a fresh machine"
    (cd "$build" && cpack -G DEB) >"$refused" 2>&1 && rc=0 || rc=$?
fi
sed 's/^/    /' "$refused"
check "cpack refuses without dpkg-shlibdeps (exit $rc)" test "$rc" -ne 0
check "and says what to install" grep -qF "sudo apt-get install -y dpkg-dev file" "$refused"
check "and leaves no package" bash -c "! ls '$build'/talvero_*.deb >/dev/null 2>&1"
rm -f "$refused"

need_packages dpkg-dev file
rm -f "$build"/talvero_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/talvero_*_*.deb)
echo "package-test: $(basename "$deb")"
dpkg-deb -f "$deb" Package Version Depends | sed 's/^/    /'
check "it depends on Qt's libraries" bash -c "dpkg-deb -f '$deb' Depends | grep -q 'libqt6widgets6'"
removed=0
remove() { [ "$removed" -eq 1 ] || { apt-get remove -y -qq talvero >/dev/null 2>&1 || true; removed=1; }; }
trap remove EXIT

export DEBIAN_FRONTEND=noninteractive
check "apt installs it with its dependencies" \
    bash -c "apt-get install -y -qq --no-install-recommends '$deb' >'$build/apt-install.log' 2>&1"
for f in /usr/bin/talvero /usr/bin/talvero-modem-sim /usr/share/applications/talvero.desktop \
         /usr/share/icons/hicolor/48x48/apps/talvero.png /usr/share/icons/hicolor/scalable/apps/talvero.svg \
         /usr/share/talvero/70-talvero-simcom-modemmanager-ignore.rules; do
    check "installed $f" test -f "$f"
done
check "the menu entry is valid" desktop-file-validate /usr/share/applications/talvero.desktop
check "the simulated module answers --help" bash -c "talvero-modem-sim --help | grep -q 'Usage: talvero-modem-sim'"

out=$(mktemp)
rc=0
QT_QPA_PLATFORM=offscreen LD_PRELOAD="$probe" timeout 60 talvero >"$out" 2>&1 || rc=$?
grep '^talvero-probe:' "$out" | sed 's/^/    /'
check "the installed program started and closed cleanly (exit $rc)" test "$rc" -eq 0
check "its window came up" grep -q '^talvero-probe: window "SIM7070G Talvero GUI by Ombrelle" is up' "$out"
rm -f "$out"

remove
check "apt removes it again" bash -c "! dpkg-query -W -f='\${Status}' talvero 2>/dev/null | grep -q 'install ok installed'"
if ((failures)); then
    echo "package-test: $failures check(s) failed" >&2
    exit 1
fi
echo "package-test: all checks passed"
