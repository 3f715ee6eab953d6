#!/usr/bin/env bash
# A throw-away PostgreSQL server for the tests, from Debian's postgresql
# package: its own data folder under /tmp, a Unix socket there and a free
# loopback port, trust logins for the user "lantong" and every other login,
# except the members of the role lantong_password_logins (which the tests
# make), who log in over TCP with a scram-sha-256 password.
#   pg-test-server.sh start STATE   starts it; STATE/uri then holds its URI
#     (with PG_TEST_SSL_DIR naming a folder holding server.crt and server.key,
#     it takes TLS connections with that certificate)
#   pg-test-server.sh halt STATE    stops it, keeping its data
#   pg-test-server.sh crash STATE   stops it at once (immediate), as a crash would
#   pg-test-server.sh resume STATE  starts it again on the same port
#   pg-test-server.sh stop STATE    stops it and removes its data
# PostgreSQL refuses to run as root: as root the server runs as the user
# postgres (or one made for it).
set -euo pipefail

cmd=${1:?usage: pg-test-server.sh start|halt|resume|stop STATE}
state=${2:?usage: pg-test-server.sh start|halt|resume|stop STATE}
bin=${PG_BIN:-}
if [ -z "$bin" ]; then
  for v in 17 16 15 14 13; do
    if [ -x "/usr/lib/postgresql/$v/bin/pg_ctl" ]; then bin=/usr/lib/postgresql/$v/bin; break; fi
  done
fi
[ -n "$bin" ] || { echo "pg-test-server: PostgreSQL's pg_ctl not found (apt-get install postgresql)" >&2; exit 1; }

as_owner=()
if [ "$(id -u)" -eq 0 ]; then
  owner=postgres
  if ! id -u "$owner" >/dev/null 2>&1; then
    owner=lantongpg
    id -u "$owner" >/dev/null 2>&1 || useradd --system --no-create-home --shell /usr/sbin/nologin "$owner"
  fi
  as_owner=(runuser -u "$owner" --)
fi

ctl() {
  local data port
  data=$(cat "$state/data")
  port=$(cat "$state/port")
  local ssl=""
  [ -f "$data/server.crt" ] && ssl="-c ssl=on -c ssl_cert_file=$data/server.crt -c ssl_key_file=$data/server.key"
  "${as_owner[@]}" "$bin/pg_ctl" -D "$data/db" -l "$data/log" -w -t 60 \
    -o "-k $data -p $port -c listen_addresses=127.0.0.1 -c fsync=off -c synchronous_commit=off -c full_page_writes=off -c max_connections=200 $ssl" "$@"
}

case "$cmd" in
  start)
    mkdir -p "$state"
    [ -f "$state/data" ] && "$0" stop "$state" || true
    data=$(mktemp -d /tmp/lantong-pg.XXXXXX)
    chmod 755 "$data"
    [ ${#as_owner[@]} -eq 0 ] || chown "${as_owner[2]}" "$data"
    port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
    echo "$data" > "$state/data"
    echo "$port" > "$state/port"
    (cd /tmp && "${as_owner[@]}" "$bin/initdb" -D "$data/db" -U lantong --auth=trust -E UTF8 --no-locale >"$data/initdb.log" 2>&1) \
      || { cat "$data/initdb.log" >&2; exit 1; }
    cat > "$data/db/pg_hba.conf" <<'HBA'
local all all trust
host all +lantong_password_logins 127.0.0.1/32 scram-sha-256
host all +lantong_password_logins ::1/128 scram-sha-256
host all all 127.0.0.1/32 trust
host all all ::1/128 trust
HBA
    if [ -n "${PG_TEST_SSL_DIR:-}" ]; then
      install -m 644 "$PG_TEST_SSL_DIR/server.crt" "$data/server.crt"
      install -m 600 "$PG_TEST_SSL_DIR/server.key" "$data/server.key"
      [ ${#as_owner[@]} -eq 0 ] || chown "${as_owner[2]}" "$data/server.crt" "$data/server.key"
    fi
    (cd /tmp && ctl start >/dev/null)
    (cd /tmp && "${as_owner[@]}" "$bin/createdb" -h "$data" -p "$port" -U lantong lantong)
    echo "postgresql://lantong@127.0.0.1:$port/lantong" > "$state/uri"
    echo "$bin" > "$state/bin"
    echo "$data" > "$state/socket"
    ;;
  halt)
    (cd /tmp && ctl stop -m fast >/dev/null)
    ;;
  crash)
    (cd /tmp && ctl stop -m immediate >/dev/null)
    ;;
  resume)
    (cd /tmp && ctl start >/dev/null)
    ;;
  stop)
    if [ -f "$state/data" ]; then
      (cd /tmp && ctl stop -m immediate >/dev/null 2>&1) || true
      rm -rf "$(cat "$state/data")"
      rm -f "$state/data" "$state/port" "$state/uri" "$state/bin" "$state/socket"
    fi
    ;;
  *)
    echo "usage: pg-test-server.sh start|halt|resume|stop STATE" >&2
    exit 2
    ;;
esac
