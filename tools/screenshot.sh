#!/usr/bin/env bash
# screenshot.sh [OUT.png]: a screenshot of the real viewer window with the
# sample log loaded, under a virtual X server (Xvfb). Default out/screenshot.png.
# Builds the viewer and the sample writer into build/ when needed; needs
# xvfb, xdotool and imagemagick (scripts/setup.sh installs them).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=$(realpath -m "${1:-out/screenshot.png}")
mkdir -p "$(dirname "$out")" out

cmake -S . -B build -G Ninja >/dev/null
cmake --build build --target pktview write_sample_log >/dev/null
sample="$root/out/sample-log.h5"
build/tools/write_sample_log "$sample" >/dev/null

export SAMPLE="$sample" OUT="$out" VIEWER="$root/build/app/pktview"
xvfb-run -a -s "-screen 0 1600x1000x24" bash -c '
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
  xdotool windowfocus --sync "$main"
  xdotool key alt+l ctrl+a
  xdotool type --delay 2 "5000000000"
  xdotool key Return
  sleep 1
  import -window "$main" "$OUT"
'
echo "screenshot: $out"
