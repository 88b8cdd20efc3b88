#!/bin/sh
# Shows the connected session after the build. It starts a throwaway news
# server (INN) and mail server (Dovecot) on 127.0.0.1, each with something
# to read, and installs Corvane with INSTTR into a scratch disk, told of the
# two servers. Then it joins two groups and runs a session that captures and
# files what is new, a second session that finds one more follow-up, the
# reader, and a third session that sends an answer written offline.
#
#   scripts/demo-servers.sh            (as root: INN runs as the news user)
#   BUILD=other scripts/demo-servers.sh
#
# Everything lives in scratch/servers, made anew each run: the servers'
# folders, drive C: (c), the configuration file (config, as
# XDG_CONFIG_HOME) and a home directory (home, as HOME) whose .netrc holds
# the servers' test login. Both servers are stopped when the script ends.
set -eu

top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$top/build}
case $build in /*) ;; *) build=$top/$build ;; esac
scratch=$top/scratch/servers
servers=$top/testkit/servers

if [ "$(id -u)" != 0 ]; then
  echo "demo-servers: INN runs as the news user: run this as root (sudo $0)" >&2
  exit 1
fi
for need in /usr/lib/news/bin/innd /usr/sbin/dovecot; do
  if [ ! -x "$need" ]; then
    echo "demo-servers: $need is missing; install inn2 and dovecot-imapd as the README says" >&2
    exit 1
  fi
done

"$top/scripts/demo-install.sh" "$build" "$scratch"

set -- $(python3 "$top/bench/news_bench.py" ports 5)
news=$1 news_tls=$2 news_plain=$3 imap=$4 imaps=$5
inn=$scratch/inn
dovecot=$scratch/dovecot
inn_env="PATH=/usr/bin:/bin:/usr/sbin:/sbin INNCONF=$inn/etc/inn.conf"
stop() {
  env -i $inn_env D="$inn" TLSPORT="$news_tls" PLAINPORT="$news_plain" \
    sh "$servers/stop-inn.sh" >/dev/null 2>&1 || true
  [ -f "$dovecot/run/master.pid" ] && kill "$(cat "$dovecot/run/master.pid")" 2>/dev/null || true
}
trap stop EXIT

echo
echo "=== A news server (INN) on 127.0.0.1:$news_tls (NNTPS) and a mail server (Dovecot) on 127.0.0.1:$imaps (IMAPS)"
# The daemons keep the output they are given, so it must be a file, never a
# pipe.
env -i $inn_env D="$inn" PORT="$news" TLSPORT="$news_tls" PLAINPORT="$news_plain" \
  sh "$servers/start-inn.sh" > "$scratch/inn.log" 2>&1
for group in demo.kitchen demo.garden; do
  env -i $inn_env setpriv --reuid=news --regid=news --init-groups \
    /usr/lib/news/bin/ctlinnd -s newgroup "$group" y demo
done
python3 "$top/bench/news_bench.py" fill "$news" demo.kitchen=30 demo.garden=12 >/dev/null
env -i PATH=/usr/bin:/bin:/usr/sbin:/sbin D="$dovecot" IMAP="$imap" IMAPS="$imaps" \
  sh "$servers/start-dovecot.sh" > "$scratch/dovecot.log" 2>&1
maildir=$dovecot/home/tester/Maildir
mail() {  # NAME TIME FROM MESSAGE-ID SUBJECT [IN-REPLY-TO]; the body on stdin
  {
    printf 'From: %s\nTo: tester@127.0.0.1\nDate: Sun, 3 Jan 2027 %s +0000\n' "$3" "$2"
    printf 'Message-ID: %s\nSubject: %s\nMIME-Version: 1.0\n' "$4" "$5"
    [ -n "${6:-}" ] && printf 'In-Reply-To: %s\n' "$6"
    printf 'Content-Type: text/plain; charset=UTF-8\nContent-Transfer-Encoding: 8bit\n\n'
    cat
  } | sed 's/$/\r/' > "$maildir/new/$1.demo:2,"
  mv "$maildir/new/$1.demo:2," "$maildir/new/$1.demo"
}
mail 1 18:01:00 'Hanna Woller <hanna@example.invalid>' '<bread.1@example.invalid>' 'The starter' <<'M'
The sourdough starter is back on the windowsill. Feed it at six,
flour and water, equal weights.
M
mail 2 18:40:00 'Jörg Brandt <joerg@example.invalid>' '<bread.2@example.invalid>' 'Re: The starter' \
  '<bread.1@example.invalid>' <<'M'
> The sourdough starter is back on the windowsill.
Grüße, and thank you: mine smells of apples now.
M
chown -R "$(stat -c %u:%g "$maildir")" "$maildir"
cat "$inn/etc/cert.pem" "$dovecot/cert.pem" > "$scratch/servers.pem"

config=$scratch/config
cat >> "$config/corvane/corvane.conf" <<CONF
NEWS_SERVER=nntps://127.0.0.1:$news_tls
MAIL_SERVER=imaps://tester@127.0.0.1:$imaps
CA_FILE=$scratch/servers.pem
NEWS_FIRST=all
FROM=Hanna Woller <tester@example.invalid>
CONF
mkdir -p "$scratch/home"
printf 'machine 127.0.0.1 login tester password secret\n' > "$scratch/home/.netrc"
chmod 600 "$scratch/home/.netrc"

tarvo() {
  echo
  echo "\$ tarvo $*"
  env -i HOME="$scratch/home" XDG_CONFIG_HOME="$config" PATH=/usr/bin:/bin \
    "$build/bin/tarvo" "$@" || echo "(exit code $?)"
}
echo
echo "=== The setup names the servers (the login comes from $scratch/home/.netrc):"
tail -5 "$config/corvane/corvane.conf"
tarvo --groups 'demo.*'
tarvo --join demo.kitchen
tarvo --join demo.garden garden/plot
echo
echo "=== The first session: every article of the two groups, and the mail"
tarvo
echo
echo "=== One follow-up more on the server; the next session takes only it"
python3 - "$news" <<'PY'
import socket, sys
s = socket.create_connection(("127.0.0.1", int(sys.argv[1])), timeout=30)
f = s.makefile("rb")
f.readline()
article = ("Path: demo\r\nFrom: Hanna Woller <hanna@example.invalid>\r\n"
           "Newsgroups: demo.kitchen\r\nSubject: Re: the first of the kitchen\r\n"
           "Message-ID: <late.1@example.invalid>\r\n"
           "References: <1.demo.kitchen@bench.invalid>\r\n"
           "Date: Sun, 3 Jan 2027 20:00:00 +0000\r\n\r\nLate, but I agree.\r\n.\r\n")
s.sendall(b"IHAVE <late.1@example.invalid>\r\n")
f.readline()
s.sendall(article.encode())
print("  the server said:", f.readline().decode().strip())
PY
tarvo
echo
echo "=== The reader: every topic (tarvo -r --list), and the follow-up (comment to message 1)"
tarvo -r --list
tarvo -r --show demo/kitchen 31
echo
echo "=== An answer written offline (the reader's f key, here its form for scripts),"
echo "=== sent by the next session and back with its fetch, under its parent"
printf '> Late, but I agree.\n\nSo do I.\n' | tarvo -r --follow-up demo/kitchen 31 -
tarvo -r --replies
tarvo
tarvo -r --show demo/kitchen 32
echo
echo "=== The kit is in $scratch/c/CORVANE; the servers stop now."
