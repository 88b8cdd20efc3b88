#!/bin/sh
# Shows the kit's main job after the build: it installs Corvane with INSTTR
# into a scratch disk under the checkout, then runs TARVO's offline session
# over the bundled sample captures, so that the whole processing cycle and
# its report can be seen.
#
#   scripts/demo.sh            (the build directory is ./build)
#   BUILD=other scripts/demo.sh
#
# Every run starts from an empty scratch/demo. Drive C: is scratch/demo/c,
# drive A: (the distribution diskette) is the built distribution build/dist.
# The configuration file INSTTR writes goes to scratch/demo/config (as
# XDG_CONFIG_HOME), never to the user's own ~/.config.
set -eu

top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$top/build}
case $build in /*) ;; *) build=$top/$build ;; esac
scratch=$top/scratch/demo

config=$scratch/config
"$top/scripts/demo-install.sh" "$build" "$scratch"

echo
echo "=== The next evening, in a new shell: TARVO's offline session over the sample captures"
echo "=== (no TRDRIVES, no TRDIR: both come from $config/corvane/corvane.conf)"
echo
env -i XDG_CONFIG_HOME="$config" PATH=/usr/bin:/bin "$build/bin/tarvo" "$top"/samples/*.txt

# The reader shows what the session filed and takes its setup from the same
# configuration file; its read marks go to the home (TRMARKS.TXT).
reader() {
  env -i XDG_CONFIG_HOME="$config" PATH=/usr/bin:/bin "$build/bin/tarvo" -r "$@"
}
echo
echo "=== The reader: every topic, its messages and the unread ones (tarvo -r --list)"
echo
reader --list
echo
echo "=== The first new message of the evening (tarvo -r --show kitchen/breads 88)"
echo
reader --show kitchen/breads 88

echo
echo "=== The installed kit is in $scratch/c/CORVANE"
echo "To read it in the full-screen reader (h lists its keys, q leaves it):"
printf "  XDG_CONFIG_HOME='%s' %s -r\n" "$config" "$build/bin/tarvo"
