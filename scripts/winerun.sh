#!/usr/bin/env bash
# Runs Windows programs of the build under Wine, with a private prefix under the build tree.
#
#   winerun.sh [--root DIR] [--arch A] start      prefix (once per build tree), display, wineserver
#   winerun.sh [--root DIR] [--arch A] stop       ends what "start" started
#   winerun.sh [--root DIR] [--arch A] [--timeout S] PROGRAM [ARGS...]
#                                                 runs PROGRAM and passes on its exit code; without a
#                                                 preceding "start" it starts and stops everything itself
#   winerun.sh [--root DIR] [--arch A] env        prints the environment for running wine by hand
#
# The root defaults to $WINERUN_ROOT, else the current folder. CMake uses this script as the
# emulator of every Windows test program, and ctest brackets a run with "start" and "stop".
# --arch win32 (the default) is 32-bit Windows, in DIR/wine; --arch win64 is 64-bit Windows, in
# DIR/wine64, with a display and a wineserver of its own.
set -uo pipefail

root="${WINERUN_ROOT:-$PWD}"
timeout_s=300
arch=win32
while [ $# -gt 0 ]; do
    case "$1" in
        --root) root="$2"; shift 2 ;;
        --timeout) timeout_s="$2"; shift 2 ;;
        --arch) arch="$2"; shift 2 ;;
        *) break ;;
    esac
done
[ $# -gt 0 ] || { echo "usage: winerun.sh [--root DIR] [--arch win32|win64] start|stop|env|[--timeout S] PROGRAM [ARGS...]" >&2; exit 2; }

case "$arch" in
    win32) state_name=wine ;;
    win64) state_name=wine64 ;;
    *) echo "winerun: --arch is win32 or win64, not $arch" >&2; exit 2 ;;
esac
root="$(cd "$root" && pwd)"
state_dir="$root/$state_name"
state_file="$state_dir/state"
mkdir -p "$state_dir"

export WINEPREFIX="$state_dir/prefix"
export WINEARCH="$arch"
export WINEDEBUG=-all
# No Mono or Gecko installers: the programs under test need neither. A caller's overrides
# (tests that make Wine prefer planted DLLs) come on top.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"

make_prefix() {
    # A prefix of the other architecture, or one half made, is made again: Wine keeps the
    # architecture a prefix was made with.
    if ! grep -q "^#arch=$WINEARCH\$" "$WINEPREFIX/system.reg" 2>/dev/null; then
        echo "winerun: creating the $WINEARCH Wine prefix $WINEPREFIX (once per build tree)" >&2
        rm -rf "$WINEPREFIX"
        wineboot -i >/dev/null 2>&1 </dev/null 9>&-
        wineserver -w 9>&-
        grep -q "^#arch=$WINEARCH\$" "$WINEPREFIX/system.reg" 2>/dev/null || {
            [ "$WINEARCH" = win64 ] && ! [ -x /usr/lib/wine/wine64 ] &&
                echo "winerun: a 64-bit prefix needs Debian's wine64 (scripts/deps.sh)" >&2
            echo "winerun: wineboot failed to make a $WINEARCH prefix" >&2
            return 1
        }
    fi
    # The display has no window manager, and Wine waits two seconds for one to withdraw every
    # managed window that is hidden (each message box, each dialog that ends); unmanaged windows
    # go at once.
    if ! grep -q '^"Managed"="N"' "$WINEPREFIX/user.reg" 2>/dev/null; then
        wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1 </dev/null 9>&-
        wineserver -w 9>&-
    fi
    # The dialogs' font (MS Sans Serif) and the captions' and message boxes' (Tahoma) are drawn
    # with Liberation Sans, which has no Arabic or Japanese letters: linked to DejaVu Sans and VL
    # PGothic (scripts/deps.sh installs all three), Wine shows those scripts and keeps every
    # window's size. The link is the real font's: a link of the names would make DejaVu Sans the
    # font of every dialog.
    if ! grep -q '^"Liberation Sans Bold"=str(7):"DejaVuSans-Bold.ttf,DejaVu Sans.0' "$WINEPREFIX/system.reg" 2>/dev/null; then
        local links='HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink'
        wine reg add "$links" /v "Liberation Sans" /t REG_MULTI_SZ \
            /d 'DejaVuSans.ttf,DejaVu Sans\0VL-PGothic-Regular.ttf,VL PGothic' /f >/dev/null 2>&1 </dev/null 9>&-
        wine reg add "$links" /v "Liberation Sans Bold" /t REG_MULTI_SZ \
            /d 'DejaVuSans-Bold.ttf,DejaVu Sans\0VL-PGothic-Regular.ttf,VL PGothic' /f >/dev/null 2>&1 </dev/null 9>&-
        wineserver -w 9>&-
    fi
}

# Wine links the user's Desktop, Documents and the like to the unix home folder. Tests put
# shortcuts on the desktop, so those folders become plain folders inside the prefix: nothing
# a test makes there lands in the home folder that every build tree shares.
detach_home_links() {
    local link
    for link in "$WINEPREFIX"/drive_c/users/*/*; do
        [ -L "$link" ] || continue
        rm -f "$link" && mkdir -p "$link"
    done
}

start_display() {
    if [ -n "${DISPLAY:-}" ]; then
        echo "XVFB_PID=" >"$state_file.new"
        echo "DISPLAY_ID=$DISPLAY" >>"$state_file.new"
        return 0
    fi
    local fd_file="$state_dir/displayfd"
    rm -f "$fd_file"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fd_file" >/dev/null 2>&1 </dev/null 9>&- &
    local pid=$!
    for _ in $(seq 1 100); do
        [ -s "$fd_file" ] && break
        sleep 0.05
    done
    [ -s "$fd_file" ] || { echo "winerun: Xvfb did not start" >&2; kill "$pid" 2>/dev/null; return 1; }
    echo "XVFB_PID=$pid" >"$state_file.new"
    echo "DISPLAY_ID=:$(head -n1 "$fd_file")" >>"$state_file.new"
}

do_start() {
    (
        flock 9
        if [ -f "$state_file" ]; then exit 0; fi
        make_prefix || exit 1
        detach_home_links
        start_display || exit 1
        # Every process started here must let go of the caller's output: ctest waits for it.
        wineserver -p 9>&- >/dev/null 2>&1 </dev/null
        DISPLAY="$(sed -n 's/^DISPLAY_ID=//p' "$state_file.new")" wineboot >/dev/null 2>&1 </dev/null 9>&-
        mv "$state_file.new" "$state_file"
    ) 9>"$state_dir/lock"
}

do_stop() {
    (
        flock 9
        [ -f "$state_file" ] || exit 0
        # shellcheck disable=SC1090
        . "$state_file"
        wineserver -k 2>/dev/null
        wineserver -w 2>/dev/null
        if [ -n "${XVFB_PID:-}" ]; then
            kill "$XVFB_PID" 2>/dev/null
            wait "$XVFB_PID" 2>/dev/null
        fi
        rm -f "$state_file"
    ) 9>"$state_dir/lock"
}

load_state() {
    # shellcheck disable=SC1090
    . "$state_file"
    export DISPLAY="$DISPLAY_ID"
}

case "$1" in
    start) do_start; exit $? ;;
    stop) do_stop; exit 0 ;;
    env)
        [ -f "$state_file" ] && load_state
        echo "export WINEPREFIX='$WINEPREFIX' WINEARCH=$WINEARCH WINEDEBUG=-all WINEDLLOVERRIDES='$WINEDLLOVERRIDES' DISPLAY='${DISPLAY:-}'"
        exit 0 ;;
esac

own_session=0
if [ ! -f "$state_file" ]; then
    do_start || exit 1
    own_session=1
fi
load_state
timeout --kill-after=10 "$timeout_s" wine "$@"
rc=$?
[ $rc -eq 124 ] && echo "winerun: $1 timed out after ${timeout_s}s" >&2
[ $own_session -eq 1 ] && do_stop
exit $rc
