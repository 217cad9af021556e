#!/usr/bin/env bash
# Test SSH server: OpenSSH on 127.0.0.1:2222 with throwaway host keys and a test user, for the
# tunnel tests. `start` prints the environment the tests read; `stop` ends the server.
# BRANNOCH_TEST_SSH_PORT and BRANNOCH_SERVICE_DIR let several checkouts test side by side.
set -euo pipefail

port=${BRANNOCH_TEST_SSH_PORT:-2222}
user=brannochssh
password=Tunnel-Test-7
dir=${BRANNOCH_SERVICE_DIR:-/tmp/brannoch-services}/sshd

stop() {
  [ -f "$dir/sshd.pid" ] && kill "$(cat "$dir/sshd.pid")" 2>/dev/null || true
  rm -f "$dir/sshd.pid"
}

start() {
  if [ "$(id -u)" -ne 0 ]; then
    echo "sshd.sh: the test SSH server needs root (to create its user); tunnel tests will fail" >&2
    return 0
  fi
  stop
  mkdir -p "$dir" /run/sshd
  chmod 0755 "$dir"
  [ -f "$dir/host_ed25519" ] || ssh-keygen -q -t ed25519 -N '' -f "$dir/host_ed25519"
  id "$user" >/dev/null 2>&1 || useradd --create-home --shell /bin/sh "$user"
  echo "$user:$password" | chpasswd
  cat > "$dir/sshd_config" <<CONFIG
Port $port
ListenAddress 127.0.0.1
HostKey $dir/host_ed25519
PidFile $dir/sshd.pid
AllowUsers $user
PasswordAuthentication yes
KbdInteractiveAuthentication no
PubkeyAuthentication yes
UsePAM no
AllowTcpForwarding yes
PermitOpen any
StrictModes no
LogLevel ERROR
CONFIG
  /usr/sbin/sshd -f "$dir/sshd_config" -E "$dir/sshd.log"
  for _ in $(seq 50); do
    ssh-keyscan -p "$port" -t ed25519 127.0.0.1 > "$dir/known_hosts" 2>/dev/null && [ -s "$dir/known_hosts" ] && break
    sleep 0.1
  done
  [ -s "$dir/known_hosts" ] || { echo "sshd.sh: the test SSH server did not start" >&2; cat "$dir/sshd.log" >&2; exit 1; }
  echo "export BRANNOCH_TEST_SSH_HOST=127.0.0.1"
  echo "export BRANNOCH_TEST_SSH_PORT=$port"
  echo "export BRANNOCH_TEST_SSH_USER=$user"
  echo "export BRANNOCH_TEST_SSH_PASSWORD=$password"
  echo "export BRANNOCH_TEST_SSH_KNOWN_HOSTS=$dir/known_hosts"
}

case "${1:-}" in
  start) start ;;
  stop) stop ;;
  *) echo "usage: sshd.sh start|stop" >&2; exit 2 ;;
esac
