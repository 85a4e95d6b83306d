#!/usr/bin/env bash
# Plays one session script against nginx on a free loopback port serving a generated repository.
#
# usage: run_session.sh DRIVER SCRIPT
# The script sees: PORT (nginx), CLOSED_PORT (a loopback port nothing listens on), SESSION_TMP (a
# fresh directory, removed afterwards) and REPOSITORY (the served tree: REPOSITORY/share/...).
# The repository is the demo repository plus one large archive, misc/big/Large.lha (8,000,000
# bytes), for stopping a transfer half-way.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
if [ $# -ne 2 ]; then
    echo "usage: $0 DRIVER SCRIPT" >&2
    exit 2
fi
driver="$1"
script="$2"

nginx_bin="$(command -v nginx || true)"
if [ -z "$nginx_bin" ] && [ -x /usr/sbin/nginx ]; then nginx_bin=/usr/sbin/nginx; fi
if [ -z "$nginx_bin" ]; then
    echo "nginx is not installed: the session cannot be served (apt-get install nginx)" >&2
    exit 1
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/ravelport-session.XXXXXX")"
nginx_pid=""
holder_pid=""
cleanup() {
    if [ -n "$holder_pid" ]; then
        kill "$holder_pid" 2>/dev/null || true
        wait "$holder_pid" 2>/dev/null || true
    fi
    if [ -n "$nginx_pid" ]; then
        kill "$nginx_pid" 2>/dev/null || true
        wait "$nginx_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

python3 "$root/demo/make_repository.py" "$work/www" >/dev/null
python3 - "$work/www/share" <<'EOF'
import os, random, sys
share = sys.argv[1]
folder = os.path.join(share, "misc", "big")
os.makedirs(folder, exist_ok=True)
with open(os.path.join(folder, "Large.lha"), "wb") as f:
    f.write(random.Random(8).randbytes(8_000_000))
with open(os.path.join(folder, "Large_lha.readme"), "w") as f:
    f.write("Short:    A large archive\nType:     misc/big\n\nLarge is a demo archive.\n")
with open(os.path.join(share, "FULLINDEX.readme"), "a") as f:
    f.write("misc/big Large.lha 8000000 : A large archive\n")
EOF

free_port() {
    python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

mkdir -p "$work/nginx"
user_line=""
if [ "$(id -u)" -eq 0 ]; then user_line="user root;"; fi
port=""
# Another process may take the free port before nginx binds it: then try another one.
for _ in 1 2 3 4 5; do
    candidate="$(free_port)"
    cat > "$work/nginx/nginx.conf" <<EOF
daemon off;
$user_line
worker_processes 1;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 64; }
http {
    access_log $work/nginx/access.log;
    client_body_temp_path $work/nginx/client_body;
    proxy_temp_path $work/nginx/proxy;
    fastcgi_temp_path $work/nginx/fastcgi;
    uwsgi_temp_path $work/nginx/uwsgi;
    scgi_temp_path $work/nginx/scgi;
    default_type application/octet-stream;
    server {
        listen 127.0.0.1:$candidate;
        root $work/www;
    }
}
EOF
    "$nginx_bin" -p "$work/nginx/" -c "$work/nginx/nginx.conf" -e "$work/nginx/error.log" &
    nginx_pid=$!
    for _ in $(seq 100); do
        if curl -sf "http://127.0.0.1:$candidate/share/FULLINDEX.readme" 2>/dev/null \
                | cmp -s - "$work/www/share/FULLINDEX.readme"; then
            port="$candidate"
            break
        fi
        kill -0 "$nginx_pid" 2>/dev/null || break
        sleep 0.05
    done
    [ -n "$port" ] && break
    kill "$nginx_pid" 2>/dev/null || true
    wait "$nginx_pid" 2>/dev/null || true
    nginx_pid=""
done
if [ -z "$port" ]; then
    echo "nginx did not come up; its log:" >&2
    cat "$work/nginx/error.log" >&2 || true
    exit 1
fi

# The closed port stays bound without listening for the whole session, so a connection to it is
# refused and no other server can take it meanwhile.
python3 -c '
import socket, sys, time
s = socket.socket()
s.bind(("127.0.0.1", 0))
with open(sys.argv[1], "w") as f:
    f.write(str(s.getsockname()[1]))
while True:
    time.sleep(60)
' "$work/closed_port" &
holder_pid=$!
for _ in $(seq 100); do
    [ -s "$work/closed_port" ] && break
    sleep 0.02
done
closed_port="$(cat "$work/closed_port" 2>/dev/null || true)"
if [ -z "$closed_port" ]; then
    echo "no closed loopback port could be reserved" >&2
    exit 1
fi

export PORT="$port"
export CLOSED_PORT="$closed_port"
export SESSION_TMP="$work/session"
export REPOSITORY="$work/www"
# Delete Obsolete moves files to the desktop's trash: the session's own, never the real user's.
export XDG_DATA_HOME="$work/data"
mkdir -p "$SESSION_TMP"
export QT_QPA_PLATFORM=offscreen

status=0
"$driver" "$script" || status=$?
exit "$status"
