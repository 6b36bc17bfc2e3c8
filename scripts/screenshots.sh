#!/usr/bin/env bash
# scripts/screenshots.sh [build-dir]
# Runs the built program on a virtual X display (with trayer as the
# notification area) in a throw-away home, and takes the screenshots in
# docs/screenshots/: the splash, the main window, the window with its options
# panel open, the filter settings dialog, the About box's three pages and the
# notification-area icon's menu; then, from a second run with twenty drives
# and a filter with a long name, the window and its options panel; the
# window after scans that find about 219 GiB, 9 TiB and 1010000 files; and
# the About box's system page for machines of 128 GiB and 8 TiB (from the
# About box's own test, which can be given the figures).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
program=$build/purlox98
out=docs/screenshots
for tool in Xvfb xdotool import trayer; do
    command -v "$tool" >/dev/null || { echo "missing: $tool (scripts/install-deps.sh)" >&2; exit 1; }
done
[ -x "$program" ] || { echo "no program at $program; build first" >&2; exit 1; }
mkdir -p "$out"

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# A free display number, from SCREENSHOT_DISPLAY (default 99) up.
display=${SCREENSHOT_DISPLAY:-99}
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do
    display=$((display + 1))
done
Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
export DISPLAY=":$display"
for _ in $(seq 50); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done

trayer --edge bottom --align right --widthtype request --height 24 --transparent false \
    --tint 0xc0c0c0 >/dev/null 2>&1 &
pids+=($!)

# A home of its own, and one drive with a few files to find.
mkdir -p "$work/home/.config" "$work/home/.local/share" "$work/run"
chmod 700 "$work/run"
samples=('Temp/report.tmp' 'Temp/~WRL0003.tmp' 'Temp/setup.$$$' 'Projects/game/game.ilk'
    'Projects/game/game.pch' 'Projects/game/game.ncb' 'Projects/game/main.bak'
    'Documents/letter.bk1' 'Documents/~letter.doc' 'Documents/backup of notes.wbk'
    'Windows/Temp/~DF1A2B.tmp' 'Windows/Temp/install.dmp')
for f in "${samples[@]}"; do
    mkdir -p "$work/c/$(dirname "$f")"
    head -c $((${#f} * 997)) /dev/zero >"$work/c/$f"
done
echo keep >"$work/c/Documents/letter.doc"
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
export XDG_RUNTIME_DIR=$work/run PURLOX_REGISTRY=$work/HKCU.reg PURLOX_DRIVES="C=$work/c"
export LC_ALL=C.UTF-8
cat >"$PURLOX_REGISTRY" <<'HIVE'
REGEDIT4

[HKEY_CURRENT_USER\Software\Norvale\Purlox 98]
"Filter1"="Pictures"
"UserFilesToFind1"="*.gif,*.jpg"
"Filter2"="Old logs"
"UserFilesToFind2"="*.log,*.old"
HIVE

(cd "$work" && exec "$OLDPWD/$program") >/dev/null 2>&1 &
program_pid=$!
pids+=($program_pid)

# The splash (470 x 255, centred) must be on screen, painted, for about two
# seconds: the screen is taken every 0.3 s from the start, and each frame
# counts as showing the splash when its centre is not the empty root.
mkdir -p "$work/splash"
for i in $(seq 0 9); do
    import -window root -crop 470x255+277+256 +repage "$work/splash/$i.png"
    sleep 0.3
done
painted=0
for f in "$work"/splash/*.png; do
    colours=$(convert "$f" -format '%k' info:)
    [ "$colours" -gt 8 ] && painted=$((painted + 1))
done
echo "splash painted in $painted of 10 frames (0.3 s apart)"
[ "$painted" -ge 5 ] || { echo "the splash was not shown long enough" >&2; exit 1; }
cp "$work/splash/3.png" "$out/splash.png"
echo "wrote $out/splash.png"

# The main window is the one 732 pixels wide (the splash is 470).
window=""
for _ in $(seq 100); do
    for id in $(xdotool search --onlyvisible --name '^Purlox 98$' 2>/dev/null); do
        eval "$(xdotool getwindowgeometry --shell "$id")"
        if [ "$WIDTH" = 732 ]; then window=$id; break 2; fi
    done
    sleep 0.1
done
[ -n "$window" ] || { echo "the main window did not appear" >&2; exit 1; }
sleep 1.5

main_window() { # prints the id of the main window, the one 732 pixels wide
    for _ in $(seq 100); do
        for id in $(xdotool search --onlyvisible --name '^Purlox 98$' 2>/dev/null); do
            eval "$(xdotool getwindowgeometry --shell "$id")"
            if [ "$WIDTH" = 732 ]; then echo "$id"; return 0; fi
        done
        sleep 0.1
    done
    return 1
}

shoot() { # shoot <window id> <file>
    eval "$(xdotool getwindowgeometry --shell "$1")"
    import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$2"
    echo "wrote $2"
}
click() { # click <window id> <x> <y> (window coordinates)
    eval "$(xdotool getwindowgeometry --shell "$1")"
    xdotool mousemove $((X + $2)) $((Y + $3)) click 1
    sleep 0.7
}

# One scan with the stored settings, so the list shows what a run finds;
# then the mouse rests over the skin, where both corner pictures are normal.
click "$window" 39 66     # the scan button
sleep 1.5
eval "$(xdotool getwindowgeometry --shell "$window")"
xdotool mousemove $((X + 300)) $((Y + 580))
sleep 0.3
shoot "$window" "$out/main.png"

click "$window" 556 366   # "Options"
shoot "$window" "$out/options.png"

click "$window" 684 168   # "Settings" on the options panel
dialog=""
for _ in $(seq 50); do
    dialog=$(xdotool search --onlyvisible --name '^Filter Settings\.\.$' 2>/dev/null | head -n1) && [ -n "$dialog" ] && break
    sleep 0.1
done
[ -n "$dialog" ] || { echo "the filter settings dialog did not appear" >&2; exit 1; }
sleep 0.5
shoot "$dialog" "$out/filter-settings.png"

click "$dialog" 331 226   # Cancel
click "$window" 688 128   # "Close" on the options panel

# The About box from its button; Ctrl+Tab steps through its pages.
click "$window" 349 66
about=""
for _ in $(seq 50); do
    about=$(xdotool search --onlyvisible --name '^About Purlox 98\.\.$' 2>/dev/null | head -n1) && [ -n "$about" ] && break
    sleep 0.1
done
[ -n "$about" ] || { echo "the About box did not appear" >&2; exit 1; }
sleep 0.5
for page in about systeminfo bugs; do
    shoot "$about" "$out/about-$page.png"
    xdotool key --window "$about" ctrl+Tab
    sleep 0.5
done
click "$about" 180 171     # OK, on the About page again

# The tray icon sits in trayer's strip at the bottom right; a right click
# opens its menu above it. The shot takes the corner with the menu in it.
eval "$(xdotool getdisplaygeometry --shell)"
xdotool mousemove $((WIDTH - 12)) $((HEIGHT - 12)) click 3
sleep 0.8
import -window root -crop 260x200+$((WIDTH - 260))+$((HEIGHT - 200)) +repage "$out/tray-menu.png"
echo "wrote $out/tray-menu.png"
xdotool key Escape
sleep 0.3

click "$window" 399 66    # the exit button: the close sequence runs
for _ in $(seq 100); do kill -0 "$program_pid" 2>/dev/null || break; sleep 0.1; done

start_window() { # runs the program again; $window is its main window
    (cd "$work" && exec "$OLDPWD/$program") >/dev/null 2>&1 &
    program_pid=$!
    pids+=($program_pid)
    sleep 2.5
    window=$(main_window) || { echo "the main window did not appear" >&2; exit 1; }
    sleep 1.5
}
end_window() { # the exit button, and the close sequence's end
    click "$window" 399 66
    for _ in $(seq 300); do kill -0 "$program_pid" 2>/dev/null || break; sleep 0.1; done
}

# A second run: twenty drives, whose caption must end before the File menu,
# and a user filter whose name is far longer than its radio.
drives="C=$work/c"
for letter in D E F G H I J K L M N O P Q R S T U V; do
    mkdir -p "$work/drives/$letter"
    drives="$drives;$letter=$work/drives/$letter"
done
export PURLOX_DRIVES=$drives
cat >"$PURLOX_REGISTRY" <<'HIVE'
REGEDIT4

[HKEY_CURRENT_USER\Software\Norvale\Purlox 98]
"Filter1"="Logs, dumps and caches of all the programs I ever installed!"
"UserFilesToFind1"="*.log,*.dmp"
"Filter2"="Pictures"
"UserFilesToFind2"="*.gif,*.jpg"
HIVE
start_window
click "$window" 556 366   # "Options"
click "$window" 566 216   # the first user filter, with the long name
eval "$(xdotool getwindowgeometry --shell "$window")"
xdotool mousemove $((X + 300)) $((Y + 580))
sleep 0.3
shoot "$window" "$out/options-long-filter.png"
click "$window" 688 128   # "Close" on the options panel
xdotool mousemove $((X + 300)) $((Y + 580))
sleep 0.3
shoot "$window" "$out/main-20-drives.png"
end_window

# Large figures, each from a run of its own on one drive: about 219 GiB in
# a few sparse files (a nine-digit total in KB), 9 TiB of sparse files, and
# a tree of 1010000 small files; each window is taken once its scan is done
# (the counters plate no longer changes). The million files are empty (no
# data to write or free on the way), so that run lists empty files too.
plate_settled() { # waits until the counters plate has not changed for 3 s
    eval "$(xdotool getwindowgeometry --shell "$1")"
    local last="" same=0 now
    for _ in $(seq 600); do
        now=$(import -window root -crop 160x52+$((X + 505))+$((Y + 40)) +repage png:- | md5sum)
        if [ "$now" = "$last" ]; then same=$((same + 1)); else same=0; fi
        [ "$same" -ge 6 ] && return 0
        last=$now
        sleep 0.5
    done
    return 1
}
large_run() { # large_run <drive folder> <file> [hive lines...]
    export PURLOX_DRIVES="C=$1"
    local shot=$2
    shift 2
    printf 'REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Norvale\\Purlox 98]\n' >"$PURLOX_REGISTRY"
    for line in "$@"; do echo "$line" >>"$PURLOX_REGISTRY"; done
    start_window
    click "$window" 39 66 # the scan button
    plate_settled "$window" || { echo "the scan of $PURLOX_DRIVES did not settle" >&2; exit 1; }
    eval "$(xdotool getwindowgeometry --shell "$window")"
    xdotool mousemove $((X + 300)) $((Y + 580))
    sleep 0.3
    shoot "$window" "$shot"
    end_window
}
mkdir -p "$work/large/gib" "$work/large/tib" "$work/large/files"
for i in 1 2 3; do truncate -s 76600832K "$work/large/gib/image$i.tmp"; done
for i in $(seq 9); do truncate -s 1T "$work/large/tib/disk$i.tmp"; done
python3 - "$work/large/files" <<'PY'
import os, sys
base = sys.argv[1]
for d in range(1010):
    folder = os.path.join(base, "d%04d" % d)
    os.mkdir(folder)
    for i in range(1000):
        os.close(os.open(os.path.join(folder, "f%d.tmp" % i), os.O_CREAT | os.O_WRONLY, 0o644))
PY
large_run "$work/large/gib" "$out/main-219gib.png"
large_run "$work/large/tib" "$out/main-9tib.png"
large_run "$work/large/files" "$out/main-1010000-files.png" '"IgnoreZeroLengthFiles"="0"'
rm -rf "$work/large"

# The system page of a machine with 128 GiB of memory and a long system
# name, from the About box's test with those figures, on the same display.
about_test=$build/tests/dialogs/dialogs_about_test
if [ -x "$about_test" ]; then
    mkdir -p "$work/about"
    PURLOX_SCREENSHOT_DIR=$work/about QT_QPA_PLATFORM=xcb \
        "$about_test" --gtest_filter=AboutBox.Screenshots >/dev/null
    for shot in about-systeminfo-128gib.png about-systeminfo-8tib.png; do
        cp "$work/about/$shot" "$out/"
        echo "wrote $out/$shot"
    done
else
    echo "no About box test at $about_test; build the tests first" >&2
    exit 1
fi
