#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# The real program under openbox, with a tray host, on a private Xvfb whose screen is 1024 x 600
# logical pixels at Qt's scale factor SCALE (1, 1.5, 2), its stored position near or past the
# screen's edge:
#   window-fits-screen.sh QUILLGATE SCALE LEFT TOP
# The window's whole frame, title bar included, must lie on the screen; the window manager must
# offer no maximize action; a window the user did not move must leave config.ini as it was. With
# KV_SHOT set, a picture of the screen with the focus on a site button goes to that path.
set -eu
program=$1
scale=$2
stored_left=$3
stored_top=$4

. "$(dirname "$0")/x-session.sh"
make_scratch kvfit
mkdir -p "$root/run" "$root/home" "$root/config"
chmod 700 "$root/run"
data="$root/data/Korvane Quillgate"
mkdir -p "$data"
printf '[Window]\r\nTop=%s\r\nLeft=%s\r\n[Sites]\r\nLines=typed\r\n' "$stored_top" "$stored_left" \
  >"$data/config.ini"
printf '1:https://mail.example\r\n2:https://bank.example\r\n3:https://news.example\r\n4:https://shop.example\r\n' \
  >"$data/urls.db"
cp "$data/config.ini" "$root/config.ini.before"

screen_width=$(awk -v s="$scale" 'BEGIN { printf "%d", 1024 * s }')
screen_height=$(awk -v s="$scale" 'BEGIN { printf "%d", 600 * s }')
screen_size=${screen_width}x$screen_height
start_display
start_window_manager
start_tray

QT_SCALE_FACTOR=$scale
export QT_SCALE_FACTOR
start_program
wait_for_icon
open_by_double_click

# The frame in screen pixels, once openbox has framed the window: $left $top $right $bottom (the
# last pixel's column and row).
frame() {
  extents=$(xprop -id "$window" _NET_FRAME_EXTENTS | sed -n 's/.*= *//p' | tr -d ',')
  [ -n "$extents" ] || return 1
  set -- $extents
  info=$(xwininfo -id "$window")
  x=$(echo "$info" | sed -n 's/.*Absolute upper-left X: *//p')
  y=$(echo "$info" | sed -n 's/.*Absolute upper-left Y: *//p')
  width=$(echo "$info" | sed -n 's/.*Width: *//p')
  height=$(echo "$info" | sed -n 's/.*Height: *//p')
  left=$((x - $1))
  top=$((y - $3))
  right=$((x + width + $2 - 1))
  bottom=$((y + height + $4 - 1))
}
on_screen() {
  frame && [ "$left" -ge 0 ] && [ "$top" -ge 0 ] && [ "$right" -lt "$screen_width" ] &&
    [ "$bottom" -lt "$screen_height" ]
}
within 10 on_screen ||
  fail "at scale $scale from $stored_left,$stored_top the frame $left,$top-$right,$bottom is off the $screen_size screen"
echo "scale $scale, stored $stored_left,$stored_top: frame $left,$top-$right,$bottom on $screen_size"

actions=$(xprop -id "$window" _NET_WM_ALLOWED_ACTIONS)
case $actions in
*MAXIMIZE*) fail "openbox offers to maximize the window: $actions" ;;
*_NET_WM_ACTION_CLOSE*) ;;
*) fail "no allowed actions known: $actions" ;;
esac

if [ -n "${KV_SHOT:-}" ]; then
  # The focus on the second site button: a click on the row's free corner (no button there), then
  # Right. The form's coordinates are logical pixels.
  xdotool windowfocus --sync "$window"
  frame
  wx=$x
  wy=$y
  at() { awk -v o="$1" -v p="$2" -v s="$scale" 'BEGIN { printf "%d", o + p * s }'; }
  xdotool mousemove "$(at "$wx" $(($(control_field bgThumbs left) + 300)))" \
    "$(at "$wy" $(($(control_field bgThumbs top) + 60)))" click 1
  xdotool key Right
  sleep 0.5
  import -window root "$KV_SHOT"
fi

# Escape closes the window as Close does; the program stays in the tray.
xdotool windowfocus --sync "$window" key Escape
window_gone() { ! xdotool search --onlyvisible --name '^Korvane Quillgate v1\.5$' >/dev/null 2>&1; }
wait_until 10 "the window to close" window_gone
cmp -s "$root/config.ini.before" "$data/config.ini" ||
  fail "config.ini changed though the window was not moved: $(cat "$data/config.ini")"
kill -TERM "$app"
wait_for_end term
