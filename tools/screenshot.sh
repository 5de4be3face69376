#!/usr/bin/env bash
# screenshot.sh [--size WxH] [OUT.png]: a screenshot of the real viewer
# window with the sample log loaded, under a virtual X server (Xvfb).
# Default out/screenshot.png; --size resizes the window to W x H pixels
# before the capture (default: the window's starting size).
# Builds the viewer and the sample writer into build/ when needed; needs
# xvfb, xdotool and imagemagick (scripts/setup.sh installs them).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
usage() { echo "usage: $0 [--size WxH] [OUT.png]" >&2; exit 2; }
size=
while [ $# -gt 0 ]; do
  case $1 in
    --size) [ $# -ge 2 ] || usage; size=$2; shift 2 ;;
    --size=*) size=${1#--size=}; shift ;;
    -*) usage ;;
    *) break ;;
  esac
done
[ $# -le 1 ] || usage
width= height=
if [ -n "$size" ]; then
  [[ $size =~ ^([1-9][0-9]*)x([1-9][0-9]*)$ ]] || usage
  width=${BASH_REMATCH[1]} height=${BASH_REMATCH[2]}
fi
# The virtual screen holds the window at any size asked for.
screen_w=$(( ${width:-0} + 100 > 1600 ? ${width:-0} + 100 : 1600 ))
screen_h=$(( ${height:-0} + 100 > 1000 ? ${height:-0} + 100 : 1000 ))
out=$(realpath -m "${1:-out/screenshot.png}")
mkdir -p "$(dirname "$out")" out

cmake -S . -B build -G Ninja >/dev/null
cmake --build build --target pktview write_sample_log >/dev/null
sample="$root/out/sample-log.h5"
build/tools/write_sample_log "$sample" >/dev/null

export SAMPLE="$sample" OUT="$out" VIEWER="$root/build/app/pktview" WIDTH="$width" HEIGHT="$height"
xvfb-run -a -s "-screen 0 ${screen_w}x${screen_h}x24" bash -c '
  set -euo pipefail
  unset QT_QPA_PLATFORM
  "$VIEWER" > /dev/null &
  viewer=$!
  trap "kill $viewer 2>/dev/null || true" EXIT

  # The open dialog: its file name field has the focus.
  dialog=$(xdotool search --sync --onlyvisible --name "^Open")
  xdotool windowfocus --sync "$dialog"
  sleep 0.5
  xdotool type --delay 2 "$SAMPLE"
  sleep 0.3
  # The first Return may only take the completion of the typed path.
  xdotool key Return
  sleep 0.5
  if xdotool search --onlyvisible --name "^Open" >/dev/null 2>&1; then xdotool key Return; fi
  sleep 1.5

  # The sample starts at time 5000000000: move the left edge there
  # (Alt+L focuses the left-edge field).
  main=$(xdotool search --sync --onlyvisible --name "^pktview$")
  if [ -n "$WIDTH" ]; then
    xdotool windowsize --sync "$main" "$WIDTH" "$HEIGHT"
    sleep 0.5
  fi
  xdotool windowfocus --sync "$main"
  xdotool key alt+l ctrl+a
  xdotool type --delay 2 "5000000000"
  xdotool key Return
  sleep 1
  import -window "$main" "$OUT"
'
echo "screenshot: $out"
