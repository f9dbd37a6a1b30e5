#!/usr/bin/env bash
# Runs ./test.sh on a fresh Debian (the release named, trixie unless told):
# makes a minimal root with debootstrap in the build folder, copies the
# project's files into it and runs the two commands' test half there as a
# newcomer would, from nothing. PREINSTALL names packages put in the root
# before the clock starts, to stand for what a given machine comes with.
# The root is entered in a mount and process namespace of its own with
# pivot_root rather than chroot, so that / is a mount point in it and
# bubblewrap can build the reader's sandbox as on a real machine. Needs root.
# Prints the time each step took; the root is removed afterwards.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh

if [ "$(id -u)" -ne 0 ]; then
  echo "debian13-test.sh makes a root file system and must run as root" >&2
  exit 1
fi
ensure_packages debootstrap util-linux

release=${1:-trixie}
mirror=${DEBIAN_MIRROR:-http://deb.debian.org/debian}
root="$PWD/build/$release-root"
step() { printf '[%s] %s: %ss\n' "$release" "$1" "$2"; }

rm -rf "$root"
mkdir -p "$root"
trap 'rm -rf "$root"' EXIT

start=$SECONDS
debootstrap --variant=minbase "$release" "$root" "$mirror" >"$root.log" 2>&1 || {
  tail -20 "$root.log" >&2
  exit 1
}
rm -f "$root.log"
step "debootstrap --variant=minbase $release" $((SECONDS - start))
cp /etc/resolv.conf "$root/etc/resolv.conf"
if [ -n "${PREINSTALL:-}" ]; then
  start=$SECONDS
  # shellcheck disable=SC2086
  chroot "$root" /bin/sh -c "apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $PREINSTALL" \
    >"$root.log" 2>&1 || { tail -20 "$root.log" >&2; exit 1; }
  rm -f "$root.log"
  step "what the machine comes with" $((SECONDS - start))
fi

# The project as a fresh clone holds it: the files under version control.
start=$SECONDS
mkdir -p "$root/src"
git ls-files -z | tar --null -T - -cf - | tar -xf - -C "$root/src"
step "copy the project" $((SECONDS - start))

start=$SECONDS
status=0
unshare --mount --pid --fork --propagation private /bin/sh -euc '
  root=$1
  mount --bind "$root" "$root"
  mount -t proc proc "$root/proc"
  mount -t sysfs sysfs "$root/sys"
  mount --rbind /dev "$root/dev"
  mount -t tmpfs -o mode=1777 tmpfs "$root/tmp"
  mount -t tmpfs tmpfs "$root/run"
  cd "$root"
  mkdir -p .old-root
  pivot_root . .old-root
  umount -l /.old-root
  rmdir /.old-root
  cd /src
  exec env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 CI="${CI:-}" ./test.sh
' sh "$root" || status=$?
step "./test.sh (installs, builds and runs every test)" $((SECONDS - start))
exit $status
