#!/usr/bin/env bash
# Idle cost of the server: runs it with -noinput on a loopback port for N seconds (default 10)
# and prints the CPU seconds it used per wall-clock second, from /proc/<pid>/stat.
# Usage: bench/idle_cpu.sh [seconds] [path to quillfast-server]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-10}"
server="${2:-$here/build/quillfast-server}"
[ -x "$server" ] || { echo "server binary not found: $server (build first)" >&2; exit 1; }

dir="$(mktemp -d /tmp/qf-idle-XXXXXX)"
trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; rm -rf "$dir"' EXIT
printf 'listen_ip 127.0.0.1\nupdate 0\n' > "$dir/server.conf"
port=$(python3 -c 'import socket; s=socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')

cd "$dir"
"$server" -noinput -port "$port" server.conf > server.out 2>&1 &
pid=$!
sleep 1  # let start-up finish

ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }  # utime + stime, in clock ticks
hz=$(getconf CLK_TCK)
start_ticks=$(ticks)
start_ns=$(date +%s%N)
sleep "$seconds"
end_ticks=$(ticks)
end_ns=$(date +%s%N)

python3 - "$start_ticks" "$end_ticks" "$start_ns" "$end_ns" "$hz" <<'PY'
import sys
t0, t1, n0, n1, hz = (int(x) for x in sys.argv[1:])
cpu = (t1 - t0) / hz
wall = (n1 - n0) / 1e9
print(f"cpu {cpu:.3f} s over {wall:.2f} s wall: {cpu / wall:.4f} CPU seconds per second")
PY
