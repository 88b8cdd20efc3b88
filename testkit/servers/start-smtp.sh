#!/bin/sh
# A throwaway SMTP receiver (testkit/servers/smtp_sink.py) on 127.0.0.1:$PORT,
# its state, certificate and log in $D. TLS is starttls, smtps or none; the
# mail goes into $MAILDIR (default $D/Maildir). Prints the receiver's pid;
# stop it with a TERM to that pid.
set -eu
D=${D:?}; PORT=${PORT:?}; TLS=${TLS:-starttls}; MAILDIR=${MAILDIR:-$D/Maildir}
mkdir -p "$D" "$MAILDIR"
# The Maildir's owner, whom the receiver becomes when run as root, reads its state.
chmod 755 "$D"
rm -f "$D"/sink.log "$D"/hold "$D"/held "$D"/deliveries.txt
CERT=; KEY=
if [ "$TLS" != none ]; then
  # A self-signed certificate that names 127.0.0.1 alone, as the IMAP test server's does.
  CERT=$D/cert.pem; KEY=$D/key.pem
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 \
    -subj /CN=127.0.0.1 -addext "subjectAltName=IP:127.0.0.1" \
    -keyout "$KEY" -out "$CERT" 2>/dev/null
fi
# Its output goes to a file: a daemon that kept the caller's pipes would
# keep the caller waiting for their end.
/usr/bin/python3 "$(dirname "$0")"/smtp_sink.py "$PORT" "$MAILDIR" "$D" "$TLS" $CERT $KEY \
  </dev/null >"$D"/sink.log 2>&1 &
PID=$!
for i in $(seq 200); do
  grep -q '^smtp sink on' "$D"/sink.log 2>/dev/null && { echo "smtp sink pid $PID"; exit 0; }
  kill -0 "$PID" 2>/dev/null || break
  sleep 0.025
done
cat "$D"/sink.log >&2
kill "$PID" 2>/dev/null || true
exit 1
