#!/bin/sh
# A throwaway Dovecot 2.3 on 127.0.0.1: IMAP with STARTTLS on $IMAP and
# IMAPS on $IMAPS, its configuration, state, certificate and mail all in $D.
# User tester, password secret, an empty Maildir in $D/home/tester/Maildir.
# With TLS=no the server speaks no TLS at all (no STARTTLS, no IMAPS).
# Prints the master's pid; stop the server with a TERM to it.
set -eu
D=${D:?}; IMAP=${IMAP:?}; IMAPS=${IMAPS:-0}; TLS=${TLS:-yes}
rm -rf "$D"; mkdir -p "$D"/run "$D"/state "$D"/home
# The mail's owner must reach its Maildir whatever the caller's umask.
chmod 755 "$D" "$D"/home
if [ "$(id -u)" = 0 ]; then
  # The mail's owner: any user at or above first_valid_uid (500).
  U=$(id -u nobody); G=$(id -g nobody); USERS=""; CHROOT=""
else
  # Unprivileged: every process of the server runs as the caller.
  U=$(id -u); G=$(id -g); ME=$(id -un); GROUP=$(id -gn)
  USERS="default_internal_user = $ME
default_internal_group = $GROUP
default_login_user = $ME
first_valid_uid = $U
first_valid_gid = $G
service anvil {
  chroot =
}"
  CHROOT="chroot ="
fi
printf 'tester:{PLAIN}secret:%s:%s::%s/home/tester\n' "$U" "$G" "$D" > "$D"/users
if [ "$TLS" = yes ]; then
  # A self-signed certificate that names 127.0.0.1 alone, so that a client
  # that dials "localhost" meets a certificate that does not name its host.
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 \
    -subj /CN=127.0.0.1 -addext "subjectAltName=IP:127.0.0.1" \
    -keyout "$D"/key.pem -out "$D"/cert.pem 2>/dev/null
  SSL="ssl = yes
ssl_cert = <$D/cert.pem
ssl_key = <$D/key.pem"
  IMAPS_LISTENER="inet_listener imaps {
    address = 127.0.0.1
    port = $IMAPS
    ssl = yes
  }"
else
  SSL="ssl = no"; IMAPS_LISTENER=""
fi
cat > "$D"/dovecot.conf <<CONF
protocols = imap
listen = 127.0.0.1
base_dir = $D/run
state_dir = $D/state
log_path = $D/dovecot.log
$USERS
$SSL
auth_mechanisms = plain login
# A refused logon is answered at once, not after the usual two seconds.
auth_failure_delay = 0
disable_plaintext_auth = no
mail_location = maildir:~/Maildir
passdb {
  driver = passwd-file
  args = $D/users
}
userdb {
  driver = passwd-file
  args = $D/users
}
service imap-login {
  $CHROOT
  inet_listener imap {
    address = 127.0.0.1
    port = $IMAP
  }
  $IMAPS_LISTENER
}
CONF
M=$D/home/tester/Maildir; mkdir -p "$M"/cur "$M"/new "$M"/tmp
chown -R "$U:$G" "$D"/home
# The master binds its listeners before it goes into the background, so
# the ports take connections once this returns; a port in use fails here.
# Its output goes to a file: a daemon that kept the caller's pipes would
# keep the caller waiting for their end.
if ! dovecot -c "$D"/dovecot.conf </dev/null >"$D"/start.log 2>&1; then
  cat "$D"/start.log >&2
  exit 1
fi
# The master writes its pid file once in the background: wait for it.
for i in $(seq 100); do [ -s "$D"/run/master.pid ] && break; sleep 0.05; done
echo "dovecot pid $(cat "$D"/run/master.pid)"
