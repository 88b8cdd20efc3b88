#!/bin/sh
# Stops the throwaway INN of start-inn.sh (the same R, D, TLSPORT and
# PLAINPORT): innd by ctlinnd shutdown (a TERM waits for innd's next
# wake-up, up to minutes), the two nnrpd by their pids.
R=${R:-}; D=${D:?}; TLSPORT=${TLSPORT:?}; PLAINPORT=${PLAINPORT:?}
export INNCONF=$D/etc/inn.conf LD_LIBRARY_PATH=$R/usr/lib/news
P=$(cat "$D"/run/innd.pid 2>/dev/null)
setpriv --reuid=news --regid=news --init-groups "$R"/usr/lib/news/bin/ctlinnd -t 5 shutdown "test done" >/dev/null
for port in "$TLSPORT" "$PLAINPORT"; do
  [ -f "$D/run/nnrpd-$port.pid" ] && kill "$(cat "$D/run/nnrpd-$port.pid")"
done
[ -n "$P" ] || exit 0
# innd is not our child: wait until it is gone or a zombie.
for i in $(seq 50); do case "$(ps -o stat= -p "$P")" in ""|Z*) exit 0;; esac; sleep 0.1; done
kill -KILL "$P"
