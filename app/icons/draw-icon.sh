#!/bin/bash
# Draws the program icon: a controller on a dark tile, with a touchpad dot in blue and red.
# Writes varnel.png (256 px, Linux window icon and desktop entry) and varnel.ico (the eight
# sizes of the Windows icon group). Needs ImageMagick 6.
set -euo pipefail
cd "$(dirname "$0")"
IM=/usr/bin/convert

$IM -size 256x256 xc:none \
    -fill '#1d3557' -draw 'roundrectangle 8,8 247,247 40,40' \
    -fill '#e9eef4' -draw 'roundrectangle 36,78 220,170 44,44' \
    -fill '#e9eef4' -draw 'circle 70,170 70,214' -draw 'circle 186,170 186,214' \
    -fill '#1d3557' -draw 'rectangle 58,108 98,122' -draw 'rectangle 71,95 85,135' \
    -fill '#e63946' -draw 'circle 176,100 176,110' \
    -fill '#2a9d8f' -draw 'circle 196,120 196,130' \
    -fill '#f4a261' -draw 'circle 156,120 156,130' \
    -fill '#457b9d' -draw 'circle 176,140 176,150' \
    -fill '#0b132b' -draw 'roundrectangle 106,88 146,128 6,6' \
    -fill '#3a86ff' -draw 'circle 118,102 118,107' \
    -fill '#ff006e' -draw 'circle 134,114 134,119' \
    -define png:exclude-chunks=date,time -strip -depth 8 PNG32:varnel.png

$IM varnel.png -depth 8 -define icon:auto-resize=256,128,96,64,48,32,24,16 varnel.ico
