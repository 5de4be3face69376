#!/usr/bin/env bash
# run.sh [viewer args...]: installs what is missing, builds, writes the sample
# log and starts the viewer. Extra arguments go to the viewer unchanged.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh build
mkdir -p out
sample="$PWD/out/sample-log.h5"
build/tools/write_sample_log "$sample"
cat <<MSG

In the viewer's open dialog, choose:
    $sample
(type that path into "File name" and press Return).
The sample's packets start at time 5000000000: type 5000000000 into
"Left edge" and press Return to see them.

MSG
exec build/app/pktview "$@"
