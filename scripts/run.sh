#!/usr/bin/env bash
# Installs what the client needs, builds it and runs it: the program build/release/bin/TALVERO,
# its application library and icon file in bin/data/ and the proxy core (core/, with v2ray as its
# engine) beside it. It also writes the client's launcher entry with its icon into the user's
# applications folder (scripts/desktop-entry.sh).
#
# When the configured service API (TALV_API_ORIGIN, else "apiOrigin" of the settings file, else
# the build's default) does not answer within a few seconds, the client runs against the local
# stand-in service instead: the service peer on 127.0.0.1 with a demo account, whose e-mail and
# password are printed. The peer ends with the client.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/release
bash scripts/install-deps.sh
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTALV_BUILD_BENCH=OFF -DTALV_SHIP_CORE=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target TALVERO app TALVEROCore talv_service_peer

program="$PWD/$build/bin/TALVERO"
# The launcher entry with the icon in the user's applications folder, for app menus and docks.
bash scripts/desktop-entry.sh "$program"
# The desktop pictures are enciphered with the build's own key unless the build named a key file.
if [ -z "${TALV_IMAGE_KEY:-}${TALV_IMAGE_KEY_FILE:-}" ] && [ -f "$build/image.key" ]; then
  export TALV_IMAGE_KEY_FILE="$PWD/$build/image.key"
fi
peer="$PWD/$build/tests/peers/service/talv_service_peer"
probe_seconds=4

# The service API origin the client will use.
configured_origin() {
  if [ -n "${TALV_API_ORIGIN:-}" ]; then
    printf '%s\n' "$TALV_API_ORIGIN"
    return
  fi
  local file="${TALV_DEPLOYMENT_FILE:-$build/bin/deployment.json}"
  if [ -f "$file" ]; then
    local value
    value=$(tr -d '\n' <"$file" | sed -n 's/.*"apiOrigin"[[:space:]]*:[[:space:]]*"\([^"]*\)".*/\1/p')
    if [ -n "$value" ]; then
      printf '%s\n' "${value//\\\//\/}"
      return
    fi
  fi
  sed -n 's/^TALV_API_ORIGIN:[A-Z]*=//p' "$build/CMakeCache.txt"
}

# Empty when a TCP connection to the origin's host and port opens within the probe time; else why
# not.
unreachable_because() {
  local origin=$1 scheme rest hostport host port
  scheme=${origin%%://*}
  rest=${origin#*://}
  hostport=${rest%%/*}
  case "$scheme" in
    https) port=443 ;;
    http) port=80 ;;
    *) echo "its address is not http(s)"; return ;;
  esac
  if [[ $hostport =~ ^\[([^]]+)\](:([0-9]+))?$ ]] || [[ $hostport =~ ^([^:]+)(:([0-9]+))?$ ]]; then
    host=${BASH_REMATCH[1]}
    port=${BASH_REMATCH[3]:-$port}
  else
    echo "its address has no host"
    return
  fi
  local error status=0
  error=$(timeout "$probe_seconds" bash -c 'exec 3<>"/dev/tcp/$1/$2"' probe "$host" "$port" 2>&1) || status=$?
  if [ "$status" -eq 0 ]; then
    return
  elif [ "$status" -eq 124 ]; then
    echo "it did not answer within $probe_seconds seconds"
  elif [[ $error == *"not known"* || $error == *"resolution"* || $error == *"No address"* ]]; then
    echo "host $host was not found"
  else
    echo "the connection to $host:$port failed"
  fi
}

origin=$(configured_origin)
why=$(unreachable_because "$origin")
if [ -z "$why" ]; then
  exec "$program" "$@"
fi

work=$(mktemp -d)
peer_pid=""
node_pid=""
client_pid=""
cleanup() {
  if [ -n "$client_pid" ]; then
    kill -TERM "$client_pid" 2>/dev/null || true
    wait "$client_pid" 2>/dev/null || true
  fi
  if [ -n "$node_pid" ]; then
    kill -TERM "$node_pid" 2>/dev/null || true
    wait "$node_pid" 2>/dev/null || true
  fi
  if [ -n "$peer_pid" ]; then
    kill -TERM "$peer_pid" 2>/dev/null || true
    wait "$peer_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

: >"$work/peer.out"
"$peer" --demo >>"$work/peer.out" &
peer_pid=$!
port="" email="" password=""
for _ in $(seq 100); do
  while read -r key first second; do
    case "$key" in
      PORT) port=$first ;;
      ACCOUNT) email=$first password=$second ;;
    esac
  done <"$work/peer.out"
  if [ -n "$port" ] && [ -n "$email" ]; then break; fi
  kill -0 "$peer_pid" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$port" ] || [ -z "$email" ]; then
  echo "The local stand-in service did not start." >&2
  exit 1
fi

# The demo subscription's one node (Shadowsocks on 127.0.0.1:8388) is served by v2ray for this run,
# so that a connected client really proxies through it.
cat >"$work/node.json" <<'JSON'
{"log": {"loglevel": "warning"},
 "inbounds": [{"listen": "127.0.0.1", "port": 8388, "protocol": "shadowsocks",
               "settings": {"method": "aes-128-gcm", "password": "peer", "network": "tcp"}}],
 "outbounds": [{"protocol": "freedom"}]}
JSON
v2ray -config "$work/node.json" >"$work/node.out" 2>&1 &
node_pid=$!

local_origin="http://127.0.0.1:$port"
echo "Using the local stand-in service at $local_origin: the service API $origin cannot be reached ($why)."
echo "Sign in with e-mail $email and password $password"

export TALV_API_ORIGIN="$local_origin"
export TALV_SUBSCRIPTION_ORIGIN="$local_origin"
export TALV_GEOIP_ORIGIN="$local_origin"
export TALV_REMOTE_DOCUMENT_URL="$local_origin/config.json"
# The client runs in the background so that a signal to this script reaches the trap at once.
"$program" "$@" <&0 &
client_pid=$!
status=0
wait "$client_pid" || status=$?
client_pid=""
exit "$status"
