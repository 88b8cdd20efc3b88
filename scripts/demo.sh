#!/bin/sh
# The kit's main job, after the build: install Corvane with INSTTR into a
# scratch disk under the checkout, then run TARVO's offline session over the
# bundled sample captures, so that the whole processing cycle and its report
# can be seen.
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

for need in "$build/bin/insttr" "$build/bin/tarvo" "$build/dist/INSTTR.EXE"; do
  if [ ! -e "$need" ]; then
    echo "demo: $need is missing; build the kit first:" >&2
    echo "  cmake -S . -B build && cmake --build build -j" >&2
    exit 1
  fi
done

rm -rf "$scratch"
mkdir -p "$scratch/c"
drives="C=$scratch/c;A=$build/dist"
config=$scratch/config

echo "=== Installing Corvane: C: is $scratch/c, A: is $build/dist"
echo
# The replies to INSTTR's dialogue, in the order it asks:
#   c, c          the two opening screens
#   C, \, y       install on drive C, in the root directory, confirmed
#   A             the distribution files are on drive A
#   c             the list of directories
#   n, c          Tarvo.Exe stays in TRTOOLS (no PATH directory), noted
#   n             AUTOEXEC.BAT is left alone
#   d ... c       logon script: direct dial, phone, VEQ ID, password
#   c, c          the setup screen, then the closing text before TARVO
# INSTTR gets no environment of its own but the drive table and the
# configuration folder, as on a fresh machine; TRECHO makes it show each
# piped reply after its question, as a terminal would. At the end it writes
# the configuration file and hands over to TARVO with PATH and TRDIR.
printf '%s\n' c c C '\' y A c n c n d 555-0123 y hwoller y demo-pw y c c c |
  env -i TRDRIVES="$drives" XDG_CONFIG_HOME="$config" TRECHO=1 "$build/bin/insttr"

echo
echo "=== The next evening, in a new shell: TARVO's offline session over the sample captures"
echo "=== (no TRDRIVES, no TRDIR: both come from $config/corvane/corvane.conf)"
echo
env -i XDG_CONFIG_HOME="$config" PATH=/usr/bin:/bin "$build/bin/tarvo" "$top"/samples/*.txt

# The reader over what the session filed, its setup from the same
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
