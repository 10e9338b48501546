#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# The real tray program used by keyboard alone, under a window manager (openbox) with a tray host
# on a private Xvfb:
#   keyboard-only.sh QUILLGATE QUILLGATE_CLI
# master.key is damaged, so the window opens with the box that says the saved master password
# could not be read: that box must belong to the window (WM_TRANSIENT_FOR), stack above it and
# hold the focus. Then, keys only: the master password, the site row (Alt+T, an arrow, Space),
# the login (Alt+L), Enter to generate and Alt+C to copy, compared with quillgate-cli; "Delete
# URL" by Alt+D asks first (Escape keeps the site, Alt+D in the question deletes it); Escape
# closes the window, which saves the lists without the deleted site.
set -eu
program=$1
cli=$2
master='keys only 5'
login='kim'

. "$(dirname "$0")/x-session.sh"
make_scratch kvkeys
mkdir -p "$root/run" "$root/home" "$root/config"
chmod 700 "$root/run"
data="$root/data/Korvane Quillgate"
mkdir -p "$data"
printf '\357\273\2771:https://one.example\r\n2:https://two.example/login\r\n' >"$data/urls.db"
printf '\357\273\2771:ann\r\n2:kim\r\n' >"$data/logins.db"
printf 'not a sealed key' >"$data/master.key"

start_display
start_window_manager
start_tray
start_program
wait_for_icon
open_by_double_click

# The program's box, by its caption (the main window's caption has the version).
box_shown() {
  box=$(xdotool search --onlyvisible --name '^Korvane Quillgate$' 2>/dev/null | head -n 1) &&
    [ -n "$box" ]
}
no_box() { ! xdotool search --onlyvisible --name '^Korvane Quillgate$' >/dev/null 2>&1; }
# The window manager's stacking order of client windows, bottom first, in decimal.
stacking() {
  xprop -root _NET_CLIENT_LIST_STACKING | tr -d ',' | tr ' ' '\n' | grep '^0x' |
    while read -r id; do echo $((id)); done
}
place_in_stack() { stacking | grep -nx "$1" | cut -d: -f1; }
# The box belongs to the main window, lies above it and has the focus.
box_above_window() {
  box_shown || return 1
  transient=$(xprop -id "$box" WM_TRANSIENT_FOR | sed -n 's/.*window id # //p')
  [ -n "$transient" ] && [ $((transient)) -eq "$window" ] &&
    [ "$(place_in_stack "$box")" -gt "$(place_in_stack "$window")" ] &&
    [ "$(xdotool getactivewindow 2>/dev/null)" = "$box" ]
}
window_active() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$window" ]; }

wait_until 10 "the opening's box above the window, with the focus" box_above_window
xdotool key Return
wait_until 5 "the box to close" no_box
wait_until 5 "the window to take the focus back" window_active

# Keys only from here on. The master password box has the focus.
xdotool type --delay 20 "$master"
# The site row, the second site, picked with Space: its URL fills the URL box.
xdotool key alt+t Right space alt+l
xdotool type --delay 20 "$login"
xdotool key Return alt+c
want=$(printf '%s\n' "$master" | "$cli" derive 'https://two.example/login' "$login")
[ -n "$want" ] || fail "quillgate-cli derived nothing"
wait_until 5 "Enter and Alt+C to put the second site's password on the clipboard" clipboard_is "$want"

# "Delete URL" asks first, in a box of the window; Escape keeps the site.
xdotool key alt+d
wait_until 5 "the question before the site is deleted" box_above_window
xdotool key Escape
wait_until 5 "the question to close" no_box
xdotool key alt+d
wait_until 5 "the question before the site is deleted" box_above_window
xdotool key alt+d
wait_until 5 "the question to close" no_box

# Escape closes the window, saving as Close does.
window_gone() { ! main_window_shown; }
xdotool key Escape
wait_until 5 "Escape to close the window" window_gone
saved() { ! grep -q 'two.example' "$data/urls.db" && grep -q 'one.example' "$data/urls.db"; }
wait_until 5 "the lists saved without the deleted site" saved
kill -TERM "$app"
wait_for_end SIGTERM
[ "$(cat "$data/master.key")" = 'not a sealed key' ] || fail "master.key was changed"
echo "PASS: the box above its window; generated, copied, deleted and closed by keys alone"
