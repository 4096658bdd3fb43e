#!/usr/bin/env bash
# The window start-up benchmark: launcher.exe against a minimal GTK 3 window
# program (bench/minimal_gtk_window.cpp: the same undecorated RGBA window
# of 1368 x 778 pixels, one drawing area), each started on an Xvfb of the
# benchmark's own and measured the same way by bench/first_frame_probe:
#   first frame  the time from spawning the program to the first painted
#                frame of its window on the X server (a pixel of the start
#                button's face, or of the peer's fill, shows its colour)
#   RSS          its resident memory after 3 s idle with the window shown
# The launcher runs from a program folder of its own (its "save" files are
# kept between runs, as a player's are). Each program runs once unmeasured
# (warm cache), then BENCH_RUNS (default 10) times in alternating runs; the
# figures are the medians. Both run with a session bus of the benchmark's
# own (no tray host on it) and no accessibility bus.
#
#   bench/ui_start_bench.sh BUILD_FOLDER DATA_FOLDER
set -euo pipefail

[ $# -eq 2 ] || { echo "usage: bench/ui_start_bench.sh BUILD_FOLDER DATA_FOLDER" >&2; exit 2; }
build=$(realpath "$1")
data=$(realpath -m "$2")
runs=${BENCH_RUNS:-10}
[[ "$runs" =~ ^[1-9][0-9]*$ ]] || { echo "ui_start_bench: BENCH_RUNS must be a positive integer" >&2; exit 2; }
probe="$build/bench/first_frame_probe"
peer="$build/bench/minimal_gtk_window"
for f in "$probe" "$peer" "$build/launcher.exe"; do
  [ -x "$f" ] || { echo "ui_start_bench: $f is missing" >&2; exit 2; }
done
for tool in Xvfb dbus-daemon; do
  command -v "$tool" >/dev/null || { echo "ui_start_bench: $tool is missing (scripts/deps installs it)" >&2; exit 2; }
done

# --- An Xvfb on a free display, ours only once its lock names its pid. ---
xvfb_pid=""
work=$(mktemp -d)
bus_pid=""
cleanup() {
  if [ -n "$bus_pid" ]; then kill "$bus_pid" 2>/dev/null || true; wait "$bus_pid" 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
for ((n = 150; n < 200; n++)); do
  [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
  Xvfb ":$n" -nolisten tcp -noreset -screen 0 1920x1080x24 >/dev/null 2>&1 &
  xvfb_pid=$!
  for ((i = 0; i < 200; i++)); do
    if [ -e "/tmp/.X11-unix/X$n" ] && [ "$(tr -d ' ' <"/tmp/.X$n-lock" 2>/dev/null)" = "$xvfb_pid" ]; then break 2; fi
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.05
  done
  kill "$xvfb_pid" 2>/dev/null || true
  wait "$xvfb_pid" 2>/dev/null || true
  xvfb_pid=""
done
[ -n "$xvfb_pid" ] || { echo "ui_start_bench: no free X display" >&2; exit 1; }
export DISPLAY=":$n"
export NO_AT_BRIDGE=1
mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime"

# A session bus of the benchmark's own, as a desktop has one (without it
# the tray asks GLib to start one each run); nothing is started on demand.
cat >"$work/session.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$work</listen>
  <auth>EXTERNAL</auth>
  <policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/></policy>
</busconfig>
CONF
dbus-daemon --nofork --nopidfile --print-address=3 --config-file="$work/session.conf" 3>"$work/bus.txt" &
bus_pid=$!
for ((i = 0; i < 200; i++)); do [ -s "$work/bus.txt" ] && break; sleep 0.05; done
[ -s "$work/bus.txt" ] || { echo "ui_start_bench: the session bus did not start" >&2; exit 1; }
export DBUS_SESSION_BUS_ADDRESS=$(head -1 "$work/bus.txt")

program="$data/ui/program"
rm -rf "$program"
mkdir -p "$program"
cp "$build/launcher.exe" "$program/launcher.exe"

# The start button's face (window pixels: the kit's shadow, then the
# button's place in the skin), and the same point of the peer's fill.
expect="1064,724,ffcc45,48"
measure() {  # name -> one probe line
  case "$1" in
    launcher) (cd "$program" && "$probe" --class Launcher --expect "$expect" -- ./launcher.exe) ;;
    gtk) "$probe" --class minimal_gtk_window --expect "$expect" -- "$peer" ;;
  esac
}
field() { sed -n "s/.*$1=\([0-9.]*\).*/\1/p"; }
median() { sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.1f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

measure launcher >/dev/null
measure gtk >/dev/null
: >"$work/launcher.txt"
: >"$work/gtk.txt"
for ((r = 0; r < runs; r++)); do
  measure launcher >>"$work/launcher.txt"
  measure gtk >>"$work/gtk.txt"
done

printf 'window start-up on Xvfb (1920x1080), %s runs each, medians\n' "$runs"
printf '%-22s %16s %10s %10s %10s\n' "program" "first frame ms" "RSS MiB" "PSS MiB" "anon MiB"
for name in launcher gtk; do
  label=$([ "$name" = launcher ] && echo "launcher.exe" || echo "minimal GTK 3 window")
  ff=$(field first_frame_ms <"$work/$name.txt" | median)
  rss=$(field rss_kb <"$work/$name.txt" | median)
  pss=$(field pss_kb <"$work/$name.txt" | median)
  anon=$(field anon_kb <"$work/$name.txt" | median)
  printf '%-22s %16s %10.1f %10.1f %10.1f\n' "$label" "$ff" "$(awk -v k="$rss" 'BEGIN{print k/1024}')" \
    "$(awk -v k="$pss" 'BEGIN{print k/1024}')" "$(awk -v k="$anon" 'BEGIN{print k/1024}')"
  eval "${name}_ff=$ff ${name}_rss=$rss"
done
printf 'launcher/minimal: first frame %.2f, RSS %.2f (goals: first frame <= 300 ms, RSS <= 1.30)\n' \
  "$(awk -v a="$launcher_ff" -v b="$gtk_ff" 'BEGIN{print a/b}')" \
  "$(awk -v a="$launcher_rss" -v b="$gtk_rss" 'BEGIN{print a/b}')"
