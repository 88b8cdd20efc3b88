#!/bin/sh
# Installs Corvane with INSTTR's real dialogue into an empty scratch disk:
#
#   scripts/demo-install.sh BUILD SCRATCH
#
# SCRATCH is made anew: drive C: is SCRATCH/c, drive A: (the distribution
# diskette) is BUILD/dist, and the configuration file INSTTR writes goes to
# SCRATCH/config (as XDG_CONFIG_HOME), never to the user's own ~/.config.
# The demos run it first.
set -eu
build=${1:?the build directory}
scratch=${2:?the scratch folder}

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
  env -i TRDRIVES="$drives" XDG_CONFIG_HOME="$scratch/config" TRECHO=1 "$build/bin/insttr"
