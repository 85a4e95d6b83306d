# What the benchmark scripts share: the loopback servers they start (nginx, the delay relay),
# stopped by stop_servers, and the arithmetic of their figures. Sourced by a script that has set
# work, a scratch directory of its own.

server_pids=()
common_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

stop_servers() {
    for p in "${server_pids[@]}"; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done
    server_pids=()
}

free_port() { python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }

# start_nginx NAME ROOT [LINES]: nginx serves ROOT on a free loopback port, which it sets in
# nginx_port, with LINES added to its server block. Its files are in $work/nginx-NAME; a server
# block that wants an access log names "$work/nginx-NAME/access.log bytes", one line a request:
# status, request bytes, response bytes, If-None-Match, If-Modified-Since, Content-Encoding, target.
start_nginx() {
    local name="$1" root="$2" lines="${3:-}" conf="$work/nginx-$1"
    mkdir -p "$conf"
    local user_line=""
    [ "$(id -u)" -eq 0 ] && user_line="user root;"
    nginx_port="$(free_port)"
    cat > "$conf/nginx.conf" <<NGINX
daemon off;
$user_line
worker_processes 1;
pid $conf/nginx.pid;
error_log $conf/error.log;
events { worker_connections 64; }
http {
    access_log off;
    log_format bytes '\$status \$request_length \$bytes_sent "\$http_if_none_match" '
                     '"\$http_if_modified_since" "\$sent_http_content_encoding" \$request_uri';
    client_body_temp_path $conf/client_body;
    proxy_temp_path $conf/proxy;
    fastcgi_temp_path $conf/fastcgi;
    uwsgi_temp_path $conf/uwsgi;
    scgi_temp_path $conf/scgi;
    default_type application/octet-stream;
    keepalive_requests 100000;
    server {
        listen 127.0.0.1:$nginx_port;
        root $root;
        $lines
    }
}
NGINX
    nginx -p "$conf/" -c "$conf/nginx.conf" -e "$conf/error.log" &
    server_pids+=($!)
    for _ in $(seq 100); do
        curl -s -o /dev/null "http://127.0.0.1:$nginx_port/" && return 0
        sleep 0.05
    done
    echo "nginx did not come up: $(cat "$conf/error.log")" >&2
    exit 1
}

# start_relay TARGET_PORT ONE_WAY_MS: the delay relay in front of 127.0.0.1:TARGET_PORT, on the
# free loopback port it sets in relay_port.
start_relay() {
    rm -f "$work/relay_port"
    python3 "$common_dir/delay_relay.py" "$work/relay_port" "$1" "$2" &
    server_pids+=($!)
    for _ in $(seq 100); do [ -s "$work/relay_port" ] && break; sleep 0.05; done
    relay_port="$(cat "$work/relay_port")"
}

# The median of the numbers given, the lower of the middle two for an even count.
median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# ratio A B [DIGITS]: A over B with DIGITS decimals (2), B taken as at least 1.
ratio() { python3 -c "import sys; print('%.*f' % (int(sys.argv[3]), int(sys.argv[1]) / max(int(sys.argv[2]), 1)))" "$1" "$2" "${3:-2}"; }
