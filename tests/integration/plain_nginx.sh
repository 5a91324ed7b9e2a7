# Sourced by the Windows end-to-end scripts and the Windows window demo.
#   start_plain_nginx WORK WWW  starts nginx on a free loopback port serving
#                               the folder WWW (its own files in WORK/nginx)
#                               and sets port, url and nginx_pid; the caller's
#                               clean-up ends it by nginx_pid.
#   wait_for_url URL            returns once the server answers for URL (10 s
#                               at most).
start_plain_nginx() {
  mkdir -p "$1/nginx"
  port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
  user_line=""
  [ "$(id -u)" -eq 0 ] && user_line="user root;"
  cat >"$1/nginx/nginx.conf" <<CONF
$user_line
worker_processes 1;
pid $1/nginx/nginx.pid;
error_log $1/nginx/error.log;
events { worker_connections 64; }
http {
  access_log $1/nginx/access.log;
  client_body_temp_path $1/nginx/body;
  proxy_temp_path $1/nginx/proxy;
  fastcgi_temp_path $1/nginx/fastcgi;
  uwsgi_temp_path $1/nginx/uwsgi;
  scgi_temp_path $1/nginx/scgi;
  default_type application/octet-stream;
  server { listen 127.0.0.1:$port; root $2; }
}
CONF
  PATH="$PATH:/usr/sbin" nginx -p "$1/nginx/" -c "$1/nginx/nginx.conf" \
    -e "$1/nginx/error.log" -g 'daemon off;' &
  nginx_pid=$!
  url=http://127.0.0.1:$port
}

wait_for_url() {
  for _ in $(seq 1 200); do
    python3 -c "import urllib.request; urllib.request.urlopen('$1')" 2>/dev/null && return 0
    sleep 0.05
  done
  return 1
}
