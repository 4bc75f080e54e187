#!/usr/bin/env bash
# Makes the television button sound, assets/audio/tv_button.mp3: a short soft pluck at 1175 Hz
# (D6), 80 ms, faded in over 2 ms and out over the last 60 ms, drawn with sox (Debian packages
# sox and libsox-fmt-mp3). Repeatable: the same sox makes the same file.
set -euo pipefail
cd "$(dirname "$0")/.."
out=assets/audio/tv_button.mp3
mkdir -p "$(dirname "$out")"
sox -R -n -r 44100 -c 1 -C 128 "$out" synth 0.08 pluck 1175 fade q 0.002 0.08 0.06 gain -6
echo "$out"
