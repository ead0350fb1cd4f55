#!/usr/bin/env bash
# Runs, as an ordinary user in the dialout group, what root would get away with: the tests
# that open serial devices (ctest label "ports") and the README's run command with its
# simulated module (.ci/check-run.sh), which that user starts through sudo as an operator
# would. Root is exempt from a device's exclusive flag and its permissions, so a suite run
# as root alone proves neither.
#   .ci/unprivileged.sh            (as root; creates the user talvero-ci if it is missing)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
user=talvero-ci
if [ "$(id -u)" -ne 0 ]; then
    echo "unprivileged: run as root (it creates the user $user and lets it use sudo)" >&2
    exit 1
fi

# sudo, which the run command needs of an ordinary user, and xvfb for its start with no
# display, which it asks that user to install with sudo first.
source "$root/scripts/common.sh"
need_packages sudo xvfb
id "$user" >/dev/null 2>&1 || useradd --create-home --shell /bin/bash --groups dialout "$user"
home=$(getent passwd "$user" | cut -d: -f6)
work="$home/talvero"

# A copy the user owns, of exactly what is checked out here (uncommitted changes included).
rm -rf "$work"
mkdir -p "$work"
(cd "$root" && git ls-files -co --exclude-standard -z | tar --null -T - -cf -) | tar -xf - -C "$work"
chown -R "$user:" "$work"

# What the run command asks of sudo: the simulated module for its /dev link, handed to
# this user, with exactly the arguments scripts/run gives it.
owner="$(id -u "$user")\\:$(id -g "$user")"  # sudoers wants the colon escaped
echo "$user ALL=(root) NOPASSWD: $work/build-release/tools/talvero-modem-sim --owner $owner" \
    >/etc/sudoers.d/talvero-ci
chmod 0440 /etc/sudoers.d/talvero-ci

as_user() { runuser -u "$user" -- env -i HOME="$home" USER="$user" PATH="$PATH" LANG=C.UTF-8 "$@"; }

echo "unprivileged: building the port tests as $user"
started=$SECONDS
as_user cmake -S "$work" -B "$work/build-ports" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTALVERO_WERROR=ON >/dev/null
# All of it: a list of the port tests' targets would miss the next one added.
as_user cmake --build "$work/build-ports" -j"$(nproc)" | tail -1
echo "unprivileged: built in $((SECONDS - started)) s"

echo "unprivileged: ctest -L ports as $user"
as_user bash -c "cd '$work/build-ports' && QT_QPA_PLATFORM=offscreen ctest -L ports --output-on-failure -j$(nproc) --timeout 600"

echo "unprivileged: the README's run command as $user"
as_user "$work/.ci/check-run.sh" "$work/build-ports/tests/libtalvero_run_probe.so"
echo "unprivileged: all passed"
