#!/usr/bin/env bash
# The example systemd units and crontab line of docs/setup.md: the keys a
# nightly run needs, `systemd-analyze verify` where it is installed, and the
# service's and the crontab's commands run by hand on a copy of the demo
# BBS as systemd and cron would run them (in the working directory, with
# the environment), their paths pointed at this build.
#   systemd_units_test.sh SOURCE_DIR ZANTORIA ZANTORIA_DB ZANTORIA_VIEW
set -euo pipefail
src=$1 zantoria=$2 zantoria_db=$3 zantoria_view=$4
service=$src/examples/systemd/zantoria.service
timer=$src/examples/systemd/zantoria.timer
status=0
fail() { echo "FAIL $*"; status=1; }

# key SECTION KEY FILE: prints the value of KEY in [SECTION].
key() {
  awk -v section="[$1]" -v key="$2" '
    /^\[/ { in_section = ($0 == section) }
    in_section && index($0, key "=") == 1 { print substr($0, length(key) + 2) }' "$3"
}
require() {  # SECTION KEY FILE [VALUE]
  local value
  value=$(key "$1" "$2" "$3")
  if [ -z "$value" ]; then fail "$(basename "$3"): no $2= in [$1]"; return; fi
  if [ $# -eq 4 ] && [ "$value" != "$4" ]; then fail "$(basename "$3"): $2=$value, not $4"; return; fi
  echo "ok   $(basename "$3") [$1] $2=$value"
}
require Unit Description "$service"
require Service Type "$service" oneshot
require Service WorkingDirectory "$service"
require Service Environment "$service"
require Service ExecStart "$service"
require Service User "$service"
require Service Group "$service"
require Unit Description "$timer"
require Timer OnCalendar "$timer"
require Timer Persistent "$timer" true
require Install WantedBy "$timer" timers.target
case $(key Service Environment "$service") in
  ZANTORIA_DRIVE_?=/*) ;;
  *) fail "zantoria.service: Environment is not ZANTORIA_DRIVE_<L>=/folder" ;;
esac
if [ "$(key Service WorkingDirectory "$service")" != "$(key Service Environment "$service" | sed 's/^[^=]*=//')" ]; then
  fail "zantoria.service: the demo's configuration folder is its drive C:"
fi
# A run as root leaves lists, ERROR.LOG and archive that the BBS's own
# user cannot replace; the guide creates the user the unit names.
user=$(key Service User "$service") group=$(key Service Group "$service")
case "$user:$group" in
  root:* | 0:* | *:root | *:0) fail "zantoria.service: runs as root ($user:$group)" ;;
  *) echo "ok   zantoria.service runs as $user:$group" ;;
esac
if grep -q "^useradd .* $user\$" "$src/docs/setup.md" && grep -q "^chown -R $user:$group " "$src/docs/setup.md"; then
  echo "ok   setup.md creates $user and gives it the BBS folder"
else
  fail "setup.md has no useradd ... $user and chown -R $user:$group line"
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
chmod 755 "$tmp"
bbs=$tmp/bbs
bin=$tmp/bin
mkdir -p "$bin" "$tmp/man/man1" "$tmp/www/bbs" "$tmp/units"
# Copies, not links: the unit's user must reach them, and the checkout may
# lie in a folder only its owner can enter (a fresh clone in mktemp -d).
cp "$zantoria" "$bin/zantoria"
cp "$zantoria_view" "$bin/zantoria-view"
cp "$src/man/"*.1 "$tmp/man/man1/"
# The units as a sysop installs them: paths changed, ExecStartPost in use.
for unit in "$service" "$timer"; do
  sed -e "s|/usr/bin/|$bin/|g" -e "s|/srv/bbs|$bbs|g" -e "s|/var/www/html|$tmp/www|g" \
      -e 's|^#ExecStartPost=|ExecStartPost=|' "$unit" >"$tmp/units/$(basename "$unit")"
done
cp -r "$src/examples/demo-bbs" "$bbs"

if command -v systemd-analyze >/dev/null; then
  # Documentation=man:... is looked up with man.
  if out=$(MANPATH=$tmp/man systemd-analyze verify "$tmp/units/zantoria.service" "$tmp/units/zantoria.timer" 2>&1); then
    echo "ok   systemd-analyze verify"
  else
    fail "systemd-analyze verify: $out"
  fi
else
  echo "skip systemd-analyze is not installed; the units were checked for their keys only"
fi

# The demo's database, as docs/setup.md makes it.
(cd "$bbs" && ZANTORIA_DRIVE_C=$bbs "$zantoria_db" import 'C:\WC\FILEDB\ALLFILES' allfiles.jsonl >/dev/null)

# The service as systemd runs it: no terminal, no input, and as a user
# other than root that owns the BBS folder and the web page's folder, as
# the guide sets them up (nobody stands in for the unit's user, which this
# machine need not have).
unit=$tmp/units/zantoria.service
as_user=()
if [ "$(id -u)" = 0 ] && command -v setpriv >/dev/null && id nobody >/dev/null 2>&1; then
  owner="nobody:$(id -gn nobody)"
  chown -R "$owner" "$bbs" "$tmp/www/bbs"
  as_user=(setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups)
  echo "ok   the service's commands run as $owner"
else
  echo "skip not root: the service's commands run as $(id -un)"
fi
run_unit_command() {  # KEY
  local command
  command=$(key Service "$1" "$unit")
  (cd "$(key Service WorkingDirectory "$unit")" &&
   "${as_user[@]}" env -i PATH=/usr/bin:/bin "$(key Service Environment "$unit")" bash -c "exec $command" </dev/null)
}
if run_unit_command ExecStart >"$tmp/service.out" 2>"$tmp/service.err"; then
  echo "ok   ExecStart exited 0"
else
  fail "ExecStart exited $?: $(cat "$tmp/service.err")"
fi
for f in FILES.TXT FILES.BBS WC/FILES/AREA3/WCFILES.ZIP WC/Activity.DEMO ERROR.LOG; do
  [ -s "$bbs/$f" ] && echo "ok   $f written" || fail "no $f after ExecStart"
done
grep -q 'WCFILES.ZIP was freshened' "$bbs/WC/Activity.DEMO" || fail "the archived list was not freshened"
if run_unit_command ExecStartPost >/dev/null 2>"$tmp/post.err" && grep -q '<pre>' "$tmp/www/bbs/files.html"; then
  echo "ok   ExecStartPost published files.html"
else
  fail "ExecStartPost: $(cat "$tmp/post.err")"
fi

# The crontab line, as cron runs it (sh, a small PATH, no terminal).
rm -f "$bbs/FILES.TXT" "$bbs/zantoria.log"
line=$(grep -v '^#' "$src/examples/crontab" | grep . | sed -e "s|/usr/bin/|$bin/|g" -e "s|/srv/bbs|$bbs|g")
command=$(cut -d' ' -f6- <<<"$line" | sed 's/^ *//')
if (cd / && env -i PATH=/usr/bin:/bin sh -c "$command" </dev/null) && [ -s "$bbs/FILES.TXT" ] &&
   grep -q 'Reading config file' "$bbs/zantoria.log"; then
  echo "ok   crontab line"
else
  fail "crontab line: $command"
fi
exit $status
