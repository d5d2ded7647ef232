#!/usr/bin/env bash
# Runs the desktop window tests (the executable given) on a private X server
# with a window manager: Xvfb 1600x1000 and openbox, on the first free display.
# Exits 77 (skipped) when Xvfb, openbox or xdotool are missing, unless
# LODREX_DESKTOP_REQUIRED=1 (as the full test run sets it): then that fails.
set -u
test_binary="$1"
shift
for tool in Xvfb openbox xdotool; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "desktop tests: $tool is not installed" >&2
        [ "${LODREX_DESKTOP_REQUIRED:-0}" = 1 ] && exit 1
        exit 77
    fi
done

display=""
for n in $(seq 91 140); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then
        display=":$n"
        break
    fi
done
if [ -z "$display" ]; then
    echo "desktop tests: no free X display" >&2
    exit 1
fi

workdir=$(mktemp -d)
xvfb_pid=""
wm_pid=""
cleanup() {
    [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$workdir"
}
trap cleanup EXIT

Xvfb "$display" -screen 0 1600x1000x24 -nolisten tcp >"$workdir/xvfb.log" 2>&1 &
xvfb_pid=$!
export DISPLAY="$display"
# Wait (with a deadline) until the server answers.
for _ in $(seq 1 200); do
    xdotool getdisplaygeometry >/dev/null 2>&1 && break
    sleep 0.05
done
if ! xdotool getdisplaygeometry >/dev/null 2>&1; then
    echo "desktop tests: Xvfb did not start" >&2
    cat "$workdir/xvfb.log" >&2
    exit 1
fi

# openbox with a config of its own (root in CI has no home config).
export XDG_CONFIG_HOME="$workdir/config"
export HOME="$workdir"
openbox --sm-disable >"$workdir/openbox.log" 2>&1 &
wm_pid=$!
# The window manager is running once it owns the screen's manager selection.
for _ in $(seq 1 200); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.05
done

export QT_QPA_PLATFORM=xcb
unset QT_QPA_PLATFORMTHEME
"$test_binary" "$@"
