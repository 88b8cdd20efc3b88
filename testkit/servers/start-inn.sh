#!/bin/sh
# Starts a throwaway INN 2.7 from the folder D, on 127.0.0.1 only:
#   PORT       innd: transit for this machine, MODE READER hands over to
#              nnrpd, which offers STARTTLS
#   TLSPORT    nnrpd with TLS from the start (NNTPS)
#   PLAINPORT  nnrpd without a certificate: its STARTTLS fails (580)
# Anonymous reading; posting after AUTHINFO tester/secret. The certificate
# (self-signed, for 127.0.0.1 and localhost) is D/etc/cert.pem. R is where
# inn2's files are: "" for the installed package. Runs as root; innd and
# nnrpd run as the news user. Stop it with stop-inn.sh.
set -eu
R=${R:-}; D=${D:?}; PORT=${PORT:?}; TLSPORT=${TLSPORT:?}; PLAINPORT=${PLAINPORT:?}
BIN=$R/usr/lib/news/bin
export LD_LIBRARY_PATH=$R/usr/lib/news   # only needed for an unpacked .deb
rm -rf "$D"; mkdir -p "$D"/etc "$D"/db "$D"/run "$D"/log "$D"/http \
  "$D"/spool/articles "$D"/spool/overview "$D"/spool/incoming/tmp \
  "$D"/spool/outgoing "$D"/spool/archive
cp -r "$R"/etc/news/filter "$R"/etc/news/expire.ctl "$R"/etc/news/control.ctl \
      "$R"/etc/news/control.ctl.local "$R"/etc/news/distributions "$D"/etc/
cat > "$D"/etc/inn.conf <<EOF
mta: "/bin/true"
organization: "corvane test"
ovmethod: tradindexed
hismethod: hisv6
pathhost: test.invalid
domain: test.invalid
pathnews: $R/usr/lib/news
pathbin: $BIN
pathcontrol: $BIN/control
pathfilter: $D/etc/filter
pathetc: $D/etc
pathdb: $D/db
pathrun: $D/run
pathlog: $D/log
pathhttp: $D/http
pathspool: $D/spool
patharticles: $D/spool/articles
pathoverview: $D/spool/overview
pathincoming: $D/spool/incoming
pathtmp: $D/spool/incoming/tmp
pathoutgoing: $D/spool/outgoing
patharchive: $D/spool/archive
port: $PORT
bindaddress: 127.0.0.1
bindaddress6: "::1"
nnrpdpostport: $PORT
allownewnews: true
enableoverview: true
pgpverify: false
doinnwatch: false
artcutoff: 0
# A test run that keeps every core busy must not be refused readers (400
# load at N, from a load average above 16 by default).
nnrpdloadlimit: 0
EOF
# The reader without TLS reads the same site through a copy that names a
# certificate that is not there (without the lines nnrpd would look for
# cert.pem in pathetc). nnrpd offers STARTTLS all the same and answers it
# with 580.
cp "$D"/etc/inn.conf "$D"/etc/inn-plain.conf
cat >> "$D"/etc/inn-plain.conf <<EOF
tlscertfile: $D/etc/none.pem
tlskeyfile: $D/etc/none.pem
EOF
cat >> "$D"/etc/inn.conf <<EOF
tlscertfile: $D/etc/cert.pem
tlskeyfile: $D/etc/key.pem
EOF
cat > "$D"/etc/storage.conf <<'EOF'
method tradspool {
    newsgroups: *
    class: 0
}
EOF
echo 'ME:!*/!local::' > "$D"/etc/newsfeeds
cat > "$D"/etc/incoming.conf <<'EOF'
peer ME {
  hostname: "localhost, 127.0.0.1, ::1"
}
EOF
# Readers: anonymous reading (N: NEWNEWS too); posting only after AUTHINFO
# USER/PASS, checked by ckpasswd.
cat > "$D"/etc/readers.conf <<EOF
auth "anon" {
    hosts: "*"
    default: "<anon>"
}
auth "users" {
    auth: "ckpasswd -f $D/db/newsusers"
}
access "anon" {
    users: "<anon>"
    newsgroups: "*"
    access: RN
}
access "users" {
    users: "*,!<anon>"
    newsgroups: "*"
    access: RPAN
}
EOF
printf 'tester:%s\n' "$(openssl passwd -6 secret)" > "$D"/db/newsusers
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 \
  -addext "subjectAltName=IP:127.0.0.1,DNS:localhost" \
  -keyout "$D"/etc/key.pem -out "$D"/etc/cert.pem 2>/dev/null
chmod 600 "$D"/etc/key.pem
cat > "$D"/db/active <<'EOF'
control 0000000000 0000000001 n
control.cancel 0000000000 0000000001 n
junk 0000000000 0000000001 n
EOF
: > "$D"/db/active.times; : > "$D"/db/newsgroups; : > "$D"/db/history
chown -R news:news "$D"
AS_NEWS="setpriv --reuid=news --regid=news --init-groups"
export INNCONF=$D/etc/inn.conf
(cd "$D"/db && $AS_NEWS "$BIN"/makedbz -i -o)
$AS_NEWS "$BIN"/innd                        # daemonizes; its pid in $D/run/innd.pid
for i in $(seq 50); do [ -S "$D"/run/control ] && break; sleep 0.1; done
[ -S "$D"/run/control ] || { echo "innd did not start"; exit 1; }
$AS_NEWS "$BIN"/nnrpd -D -b 127.0.0.1 -p "$TLSPORT" -S
INNCONF=$D/etc/inn-plain.conf $AS_NEWS "$BIN"/nnrpd -D -b 127.0.0.1 -p "$PLAINPORT"
echo "innd pid $(cat "$D"/run/innd.pid)"
