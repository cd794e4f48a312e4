#!/usr/bin/env bash
# Runs a command against a GlusterFS volume mounted twice on this machine: each
# mount stands for one station's machine, both sharing one folder on a server.
#   scripts/gluster-test.sh                  runs build/tests/network_tests
#   scripts/gluster-test.sh CMD [ARG...]     runs CMD (in the checkout's root)
#   scripts/gluster-test.sh --probe [OPT...] builds bench/gluster_probe.cc
#                                            and runs it on the two mounts
#   scripts/gluster-test.sh --bench [FILES]  runs bench/gluster_bench.sh (the
#                                            benchmarks, built before)
#   ZANTORIA_GLUSTER_PLAIN=1 scripts/...     the same with GlusterFS's default
#                                            volume and mount options
# The command gets ZANTORIA_GLUSTER_A and ZANTORIA_GLUSTER_B, the two mount
# points, ZANTORIA_GLUSTER_BRICK, the folder that holds the files on the
# server side, and ZANTORIA_GLUSTER_VOLUME ("host:/volume") and
# ZANTORIA_GLUSTER_MOUNT_OPTIONS (for mount -o), to mount the volume again.
# The script exits with the command's exit code.
#
# Needs root and /dev/fuse; installs the glusterfs-server and glusterfs-client
# packages (scripts/setup.sh --all) when they are missing.
# Starts glusterd unless one is running already, listening on a loopback address
# only (ZANTORIA_GLUSTER_HOST, 127.0.0.2: the gluster command refuses 127.0.0.1
# and "localhost" as a brick's host, and the server must answer on the address
# the brick is named by); stops it again at the end only if it started it.
# Everything it makes (volume, mounts, temporary folders) goes away at exit,
# whatever the outcome. Runs on one machine wait for each other, and a run
# first clears what an aborted earlier run left behind.
set -euo pipefail
cd "$(dirname "$0")/.."
# The GlusterFS server and client are among the packages of every test.
bash scripts/setup.sh --all
export PATH="$PATH:/usr/sbin:/sbin"

host=${ZANTORIA_GLUSTER_HOST:-127.0.0.2}
prefix=zantoria-gt-
lock_file=/run/zantoria-gluster-test.lock
# The pid of a glusterd that a run of this script started, so that a later run
# can stop one that an aborted run left running.
glusterd_mark=/run/zantoria-gluster-test.glusterd

# The volume options the stations need. Each one was measured with two mounts
# of a one-brick volume (GlusterFS 10.3): a station that keeps a file open must
# read what another station wrote before it released its lock, without opening
# the file again.
volume_options=(
  # Keeps the whole content of small files (by default 64 KiB and less) in the
  # client and serves reads from that copy for a second: a 254-byte file read
  # through the other mount gave the old bytes, buffered and O_DIRECT alike.
  performance.quick-read off
  # The client's attribute cache (md-cache) keeps sizes and times for a second:
  # after an append through the other mount, fstat and stat gave the old size
  # and a read of the new bytes came back short; a name that the other mount
  # had renamed a new file onto still opened the old content.
  performance.stat-prefetch off
  # Write-behind acknowledges a write before the server has it and does not
  # hold back a later lock request, not even on the same file: the bytes were
  # sometimes not yet on the server when the writer's lock release returned,
  # and the engine does not sync a shared file before it unlocks. Off, a write
  # returns once the server has the bytes, so no fsync is needed for another
  # station to read them.
  performance.write-behind off
  # The client drops O_DIRECT before the request reaches the server, whose own
  # file system refuses O_DIRECT at offsets that are not block-aligned
  # (EINVAL). Every client reads through the one server, so nothing goes stale.
  network.remote-dio enable
  # Off already by default in 10.3; set so that another default cannot slip in.
  # On, each one broke a case:
  # io-cache kept file pages in the client: stale reads, small and large files.
  performance.io-cache off
  # read-ahead kept the end of a file: reads of appended bytes came back short.
  performance.read-ahead off
  # nl-cache remembered names that were not there: a file created through the
  # other mount stayed "not found".
  performance.nl-cache off
)

# The FUSE mount options, measured the same way.
mount_options=(
  # Without it the kernel keeps file pages while a file stays open and reads
  # the old bytes from there (a 4 MiB file: still after 1.5 s, every time);
  # with it every read and write goes to the GlusterFS client.
  direct-io-mode=enable
  # The kernel keeps a file's size for a second (the default): a read beyond
  # the size it knew came back short after an append through the other mount.
  attribute-timeout=0
  # The kernel keeps a name's file for a second: a name that another station
  # renamed a new file onto would lead to the old file. No measured case
  # needed it (the server refuses the old file and the kernel looks again),
  # and it costs one lookup per open; set so as not to rely on that.
  entry-timeout=0
  # The default; set because a cached "not found" hid a file that the other
  # mount had just created.
  negative-timeout=0
)

# ZANTORIA_GLUSTER_PLAIN=1 mounts a volume with GlusterFS's defaults instead,
# to see what the options above prevent (the tests then fail).
if [ "${ZANTORIA_GLUSTER_PLAIN:-0}" = 1 ]; then
  volume_options=()
  mount_options=(defaults)
fi

die() {
  echo "gluster-test: $*" >&2
  exit 1
}

# A gluster command that cannot hang and never asks a question.
# (Like every program this script starts, it does not get the run lock's fd 9:
# a daemon that kept it would hold the lock after the run.)
g() { timeout 60 gluster --mode=script "$@" </dev/null 9>&-; }

# By the mount table: a mount whose client died no longer answers a stat.
is_mounted() { awk -v m="$1" '$2 == m { found = 1 } END { exit !found }' /proc/mounts; }

unmount() {
  is_mounted "$1" || return 0
  umount "$1" 2>/dev/null || umount -l "$1" 2>/dev/null || echo "gluster-test: cannot unmount $1" >&2
}

# Stops and deletes a volume; what is not there is no error.
drop_volume() {
  g volume stop "$1" force >/dev/null 2>&1 || true
  g volume delete "$1" >/dev/null 2>&1 || true
}

# Removes a temporary folder of this script once nothing is mounted in it.
remove_folder() {
  local dir=$1 sub
  [ -d "$dir" ] || return 0
  for sub in "$dir"/a "$dir"/b; do
    if is_mounted "$sub"; then
      echo "gluster-test: $sub is still mounted; leaving $dir" >&2
      return 0
    fi
  done
  rm -rf "$dir"
}

glusterd_pid() { pgrep -x glusterd | head -n 1 || true; }

# --- Checks ---------------------------------------------------------------
[ "$(id -u)" -eq 0 ] || die "needs root (it starts glusterd and mounts)"
[ -c /dev/fuse ] || die "/dev/fuse is missing: FUSE mounts are impossible here"
for tool in glusterd gluster mount.glusterfs flock timeout; do
  command -v "$tool" >/dev/null 2>&1 ||
    die "$tool is missing (apt-get install glusterfs-server glusterfs-client)"
done

if [ "${1:-}" = "--probe" ]; then
  shift
  command -v g++ >/dev/null 2>&1 || die "g++ is missing: cannot build the probe"
  mode=probe
elif [ "${1:-}" = "--bench" ]; then
  shift
  mode=run
  set -- bench/gluster_bench.sh "$@"
else
  mode=run
  if [ $# -eq 0 ]; then
    [ -x build/tests/network_tests ] || die "build/tests/network_tests is missing: build the project first"
    set -- build/tests/network_tests
  fi
fi

# --- One run at a time ----------------------------------------------------
exec 9>"$lock_file"
flock -w 900 9 || die "another run still holds $lock_file"

started_glusterd=0
volume=""
work=""
# shellcheck disable=SC2317  # called through the EXIT trap
cleanup() {
  local status=$?
  set +e
  if [ -n "$work" ]; then
    unmount "$work/a"
    unmount "$work/b"
  fi
  [ -n "$volume" ] && drop_volume "$volume"
  [ -n "$work" ] && remove_folder "$work"
  if [ "$started_glusterd" -eq 1 ]; then
    local pid
    pid=$(cat "$glusterd_mark" 2>/dev/null)
    if [ -n "$pid" ] && kill "$pid" 2>/dev/null; then
      for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    fi
    rm -f "$glusterd_mark"
  fi
  exit "$status"
}
# On a signal the command is stopped too, so that the mounts can go.
child=""
# shellcheck disable=SC2317  # called through the traps
on_signal() {
  [ -n "$child" ] && kill "$child" 2>/dev/null
  exit "$1"
}
trap cleanup EXIT
trap 'on_signal 130' INT
trap 'on_signal 143' TERM HUP

# --- glusterd -------------------------------------------------------------
pid=$(glusterd_pid)
if [ -n "$pid" ]; then
  # One that an aborted run of this script started is this run's to stop.
  [ "$(cat "$glusterd_mark" 2>/dev/null)" = "$pid" ] && started_glusterd=1
else
  glusterd --xlator-option "management.transport.socket.bind-address=$host" -p "$glusterd_mark" 9>&- ||
    die "glusterd did not start (see /var/log/glusterfs/glusterd.log)"
  started_glusterd=1
fi
ready=0
for _ in $(seq 150); do
  if g volume list >/dev/null 2>&1; then ready=1; break; fi
  sleep 0.2
done
[ "$ready" -eq 1 ] || die "glusterd does not answer 'gluster volume list' (see /var/log/glusterfs/glusterd.log)"
[ "$started_glusterd" -eq 1 ] && [ ! -s "$glusterd_mark" ] && glusterd_pid >"$glusterd_mark"
(exec 3<>"/dev/tcp/$host/24007") 2>/dev/null ||
  die "glusterd does not listen on $host:24007, the address the brick and the mounts use"

# --- Leftovers of aborted runs --------------------------------------------
# Runs hold the lock above, so whatever of this script's is here now belongs
# to a run that is gone.
while read -r _ mnt fstype _; do
  case "$fstype:$mnt" in fuse.glusterfs:/tmp/zantoria-gluster.*) unmount "$mnt" ;; esac
done </proc/mounts
while read -r old; do
  case "$old" in "$prefix"*) drop_volume "$old" ;; esac
done < <(g volume list 2>/dev/null || true)
for old in /tmp/zantoria-gluster.*; do remove_folder "$old"; done

# --- Volume and mounts ----------------------------------------------------
work=$(mktemp -d /tmp/zantoria-gluster.XXXXXX)
brick=$work/brick
mkdir -p "$brick" "$work/a" "$work/b"
volume=$prefix$$
g volume create "$volume" "$host:$brick" force >/dev/null || die "cannot create the volume $volume"
for ((i = 0; i < ${#volume_options[@]}; i += 2)); do
  g volume set "$volume" "${volume_options[i]}" "${volume_options[i + 1]}" >/dev/null ||
    die "cannot set ${volume_options[i]} on $volume"
done
g volume start "$volume" >/dev/null ||
  die "cannot start $volume (see /var/log/glusterfs/glusterd.log and bricks/)"
joined=$(IFS=,; echo "${mount_options[*]}")
for side in a b; do
  if ! mount -t glusterfs -o "$joined" "$host:/$volume" "$work/$side" 9>&-; then
    log=${work#/}
    tail -n 20 "/var/log/glusterfs/${log//\//-}-$side.log" 2>/dev/null | sed 's/^/  /' >&2
    die "cannot mount $host:/$volume on $work/$side"
  fi
done
# The mounts must see each other's files before anything runs on them.
echo ready >"$work/a/.gluster-test"
seen=0
for _ in $(seq 50); do
  if [ "$(cat "$work/b/.gluster-test" 2>/dev/null)" = ready ]; then seen=1; break; fi
  sleep 0.1
done
rm -f "$work/a/.gluster-test"
[ "$seen" -eq 1 ] || die "a file written through one mount does not show through the other"

export ZANTORIA_GLUSTER_A=$work/a ZANTORIA_GLUSTER_B=$work/b ZANTORIA_GLUSTER_BRICK=$brick
# What is mounted and how, for a command that mounts the volume again.
export ZANTORIA_GLUSTER_VOLUME=$host:/$volume ZANTORIA_GLUSTER_MOUNT_OPTIONS=$joined

# --- The command ----------------------------------------------------------
# Run in the background and waited for, so that a signal reaches the trap at
# once; it keeps this script's standard input.
if [ "$mode" = probe ]; then
  g++ -O2 -std=c++20 -pthread -o "$work/gluster_probe" bench/gluster_probe.cc ||
    die "cannot build bench/gluster_probe.cc"
  set -- "$work/gluster_probe" "$@" "$ZANTORIA_GLUSTER_A" "$ZANTORIA_GLUSTER_B" "$ZANTORIA_GLUSTER_BRICK"
fi
"$@" 0<&0 9>&- &
child=$!
status=0
wait "$child" || status=$?
child=""
exit "$status"
