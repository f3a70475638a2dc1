#!/usr/bin/env bash
# End to end: the real program in a real X server against the NEM simulator, all four of whose
# slots hold a controller. The window must appear under its title, Start is clicked and every
# data box ticked as a user would, and the port-information list must fill. Screenshots are
# checked for what a user would see: text reports, a black canvas, and four previews that draw
# the controller in wireframe, stand still without data and turn with their controllers. A click
# on a preview switches its slot's report between the raw and the statistics view; the report is
# copied out with the keyboard and read back from the clipboard. Ctrl+L opens the "Link health"
# window, whose table must refresh while data flows.
#
#   varnel-xvfb-test.sh VARNEL NEM_SIM FORM_GEOMETRY CLIPBOARD_TEXT OUT_DIR [README_SCREENSHOT]
set -euo pipefail

varnel=$1
simulator=$2
form_geometry=$3
clipboard_text=$4
out_dir=$5
readme_shot=${6:-}
default_port=26760
mkdir -p "$out_dir"

source "$(dirname "${BASH_SOURCE[0]}")/xvfb-session.sh"
# The screenshots so far stay for a look at what went wrong.
on_failure() {
    mkdir -p "$out_dir/failed"
    cp "$work"/*.png "$out_dir/failed/" 2>/dev/null || true
}

start_xvfb
# The simulator on the program's default port when that is free.
try_simulator "$simulator" "$default_port" || try_simulator "$simulator" 0 ||
    fail "the simulator did not start"
echo "simulator on port $port, X display $DISPLAY"

measure_form "$form_geometry" startButton stopButton portSpinBox dataPort1 dataPort2 dataPort3 \
    dataPort4 padInfoListWidget textEdit1 textEdit2 textEdit3 textEdit4 drawingSpace preview1 \
    preview2 preview3 preview4
start_program "$varnel"

name=$(xdotool getwindowname "$window")
[[ $name == "$title" ]] || fail "window title is '$name'"
xprop -id "$window" _NET_WM_NAME | grep -q "\"$title\"" || fail "_NET_WM_NAME is not the title"
xprop -id "$window" _NET_WM_ICON | grep -q "_NET_WM_ICON(CARDINAL) = " || fail "the window has no icon"
size=$(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: //p')
[[ $size == "${gw[window]}x${gh[window]}" ]] || fail "window is $size, the form says ${gw[window]}x${gh[window]}"
xdotool windowfocus --sync "$window"

shot() { import -window "$window" "$1"; }

# Dark pixels inside a widget's rectangle (its frame left out) of screenshot $1.
dark_pixels() {
    local name=$2 inset=3
    convert "$1" -crop "$((gw[$name] - 2 * inset))x$((gh[$name] - 2 * inset))+$((gx[$name] + inset))+$((gy[$name] + inset))" \
        +repage -colorspace gray -threshold 50% -negate -format '%[fx:round(mean*w*h)]' info:
}
mean_level() {
    local name=$2
    convert "$1" -crop "${gw[$name]}x${gh[$name]}+${gx[$name]}+${gy[$name]}" +repage \
        -colorspace gray -format '%[fx:mean]' info:
}

# Pixels that differ between screenshots $1 and $2 inside a widget's rectangle.
changed_pixels() {
    local name=$3 crop
    crop="${gw[$name]}x${gh[$name]}+${gx[$name]}+${gy[$name]}"
    convert "$1" -crop "$crop" +repage "$work/crop-a.png"
    convert "$2" -crop "$crop" +repage "$work/crop-b.png"
    # compare exits 1 when the images differ; the count goes to standard error.
    compare -metric AE "$work/crop-a.png" "$work/crop-b.png" null: 2>&1 || true
}

# Pixels brighter than the preview's black background: the wireframe and its axes.
lit_pixels() {
    local name=$2
    convert "$1" -crop "${gw[$name]}x${gh[$name]}+${gx[$name]}+${gy[$name]}" +repage \
        -colorspace gray -threshold 15% -format '%[fx:round(mean*w*h)]' info:
}

# Every preview of screenshot $1 draws the controller on black; otherwise says which does not.
previews_drawn() {
    local n lit area
    for n in 1 2 3 4; do
        lit=$(lit_pixels "$1" "preview$n")
        area=$((gw[preview$n] * gh[preview$n]))
        if ((lit <= 300 || lit >= area / 2)); then
            why="preview $n is no wireframe on black ($lit of $area pixels lit)"
            return 1
        fi
    done
}
# Waits for a screenshot $1 in which every preview has drawn.
shot_with_previews() {
    shot "$1"
    previews_drawn "$1"
}

# Each preview sits right of its slot's text, on the same row, at least 50 x 50.
for n in 1 2 3 4; do
    ((gx[preview$n] > gx[textEdit$n] + gw[textEdit$n] - 1)) || fail "preview $n is not right of its text"
    ((gy[preview$n] < gy[textEdit$n] + gh[textEdit$n] && gy[textEdit$n] < gy[preview$n] + gh[preview$n])) ||
        fail "preview $n is not on its text's row"
    ((gw[preview$n] >= 50 && gh[preview$n] >= 50)) || fail "preview $n is smaller than 50 x 50"
done

# The text report of slot row $1 (1..4), copied out with the keyboard; a copy that did not get
# the whole report (the click or the keys raced a tick) is retried.
report_text() {
    local n=$1 text
    for ((try = 0; try < 20; ++try)); do
        xdotool mousemove --window "$window" $((gx[textEdit$n] + 20)) $((gy[textEdit$n] + 10))
        xdotool click 1
        xdotool key --clearmodifiers --delay 0 ctrl+a ctrl+c
        if text=$(ASAN_OPTIONS=detect_leaks=0 "$clipboard_text" 2>>"$work/clipboard.log") &&
            [[ $text == "Pad $((n - 1))"* ]]; then
            printf '%s\n' "$text"
            return 0
        fi
        sleep 0.2
    done
    return 1
}
# Which view a report shows: its seventh line starts "Accel:" in the raw view, "Acc(" in the
# statistics view.
report_view() {
    local line
    line=$(report_text "$1" | sed -n 7p) || return 1
    case $line in
    Accel:*) echo raw ;;
    Acc\(*) echo statistics ;;
    *) echo "unknown: $line" ;;
    esac
}
shows_view() {
    seen_view=$(report_view "$1")
    [[ $seen_view == "$2" ]]
}

# Before Start: the window painted, its list still empty, and every preview drawn. The previews
# are windows of their own and may show their first frame before the main window's first paint
# reaches the screen, when the rest of the window is still black.
shot_before_start() {
    shot_with_previews "$1" || return 1
    list_before=$(dark_pixels "$1" padInfoListWidget)
    if ((list_before > 50)); then
        why="the window is not painted yet ($list_before dark pixels in the empty list)"
        return 1
    fi
}
# Without data the previews keep the start pose: drawn, and the same from frame to frame.
wait_for 100 shot_before_start "$work/before.png" || fail "before Start: $why"
sleep 0.3
shot "$work/before-later.png"
for n in 1 2 3 4; do
    still=$(changed_pixels "$work/before.png" "$work/before-later.png" "preview$n")
    ((still < 10)) || fail "preview $n moved without data ($still pixels changed)"
done

start_all_slots "$port"

list_filled() {
    shot "$work/now.png"
    list_now=$(dark_pixels "$work/now.png" padInfoListWidget)
    ((list_now > list_before + 150))
}
wait_for 150 list_filled ||
    fail "the port-information list did not fill ($list_before dark pixels before Start, $list_now after)"
sleep 1 # a few report ticks with data flowing
kill -0 "$varnel_pid" 2>/dev/null || fail "the program has gone"

# The controllers turn, and so do their previews.
shot "$work/live.png"
sleep 0.3
shot "$work/live-later.png"
previews_drawn "$work/live.png" || fail "with data: $why"
for n in 1 2 3 4; do
    moved=$(changed_pixels "$work/live.png" "$work/live-later.png" "preview$n")
    ((moved > 50)) || fail "preview $n did not turn with its controller ($moved pixels changed)"
done

final="$out_dir/varnel-xvfb.png"
shot "$final"
echo "screenshot: $final"

# What a user would see: a lit window with text in the first report, the list filled, the
# touchpad canvas black, and the report grown beyond the idle header once data arrives.
awk -v m="$(convert "$final" -colorspace gray -format '%[fx:standard_deviation]' info:)" \
    'BEGIN { exit !(m > 0.05) }' || fail "the screenshot is nearly uniform"
(($(dark_pixels "$final" padInfoListWidget) > list_before + 150)) || fail "list empty in the screenshot"
(($(dark_pixels "$final" textEdit1) > 300)) || fail "no report text in the first text area"
awk -v m="$(mean_level "$final" drawingSpace)" 'BEGIN { exit !(m < 0.1) }' ||
    fail "the touchpad canvas is not black"
(($(changed_pixels "$work/before.png" "$final" textEdit1) > 100)) ||
    fail "the first report did not change with data"

# A left click on a preview switches its own slot's report to statistics and back; a right
# click changes nothing. The click is made while data flows; the reports are read after Stop,
# when they keep their last state and a copy no longer races the next report.
click preview2
sleep 0.5
statistics_shot="$work/statistics.png"
shot "$statistics_shot"
click stopButton
sleep 0.3
wait_for 50 shows_view 2 statistics || fail "a click on preview 2 did not show statistics: $seen_view"
shows_view 1 raw || fail "a click on preview 2 changed slot 0's view: $seen_view"
click preview2
wait_for 50 shows_view 2 raw || fail "a second click on preview 2 did not return to raw: $seen_view"
click preview2 3
sleep 0.3
shows_view 2 raw || fail "a right click on preview 2 changed its view: $seen_view"
kill -0 "$varnel_pid" 2>/dev/null || fail "the program has gone"

# The "Link health" window: Ctrl+L opens it as a window of its own, and while data flows its
# table refreshes by itself.
click startButton
xdotool windowfocus --sync "$window"
xdotool key --clearmodifiers ctrl+l
find_health() {
    health=$(xdotool search --onlyvisible --name '^Link health$' 2>/dev/null | head -n 1)
    [[ -n $health ]]
}
wait_for 100 find_health || fail "Ctrl+L opened no visible window titled 'Link health'"
[[ $health != "$window" ]] || fail "the health window is not a window of its own"
health_shot="$out_dir/link-health-xvfb.png"
health_live() {
    import -window "$health" "$work/health.png"
    sleep 0.6
    import -window "$health" "$health_shot"
    health_text=$(convert "$health_shot" -colorspace gray -threshold 50% -negate \
        -format '%[fx:round(mean*w*h)]' info:)
    health_changed=$(compare -metric AE "$work/health.png" "$health_shot" null: 2>&1 || true)
    ((health_text > 500 && health_changed > 20))
}
wait_for 100 health_live ||
    fail "the health window shows no live table ($health_text dark pixels, $health_changed changed)"
echo "screenshot: $health_shot"
kill -0 "$varnel_pid" 2>/dev/null || fail "the program has gone"

if [[ -n $readme_shot ]]; then
    mkdir -p "$(dirname "$readme_shot")"
    convert "$statistics_shot" -strip -colors 64 "PNG8:$readme_shot"
    echo "README screenshot: $readme_shot"
fi
echo "PASS: window shown, Start clicked, port-information list filled, previews drawn and turning, preview clicks switch the report view, Ctrl+L opens a live Link health window"
