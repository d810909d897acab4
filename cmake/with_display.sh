#!/bin/sh
# Runs its arguments with an X display: the caller's when DISPLAY is set,
# otherwise a private Xvfb server for just this command.
#
# ctest starts many of these at once. xvfb-run -a looks for a free display
# number by lock file, and two of them can settle on the same one; so each
# starts at a random number, and a run whose server never came up (the
# command did not start) is tried again on another.
set -u

if [ -n "${DISPLAY:-}" ]; then
    exec "$@"
fi

if [ $# -eq 0 ]; then
    echo "usage: with_display.sh COMMAND [ARGUMENTS...]" >&2
    exit 2
fi

# Without Xvfb the tests that need no display still run; the others say why
# they fail.
if ! command -v xvfb-run >/dev/null 2>&1; then
    echo "with_display.sh: xvfb-run not found (apt-get install xvfb xauth); running without a display" >&2
    exec "$@"
fi

screen="${SOLVANE_XVFB_SCREEN:-2560x2200x24}"
marker_dir=$(mktemp -d "${TMPDIR:-/tmp}/with_display.XXXXXX") || exit 1
trap 'rm -rf "$marker_dir"' EXIT
marker="$marker_dir/started"

# The command starts only once the server answers: xvfb-run runs it anyway
# after failing to start a server under -a.
started_check='
if command -v xdotool >/dev/null 2>&1; then
    xdotool getdisplaygeometry >/dev/null 2>&1 || exit 1
else
    [ -S "/tmp/.X11-unix/X${DISPLAY#:}" ] || exit 1
fi
touch "$0"
exec "$@"'

# -noreset: by default Xvfb resets whenever its last client goes, and a test
# that closes its last window and then opens another meets a server that
# refuses it.
attempt=1
status=1
while [ $attempt -le 5 ]; do
    number=$(( ( $(od -An -N2 -tu2 /dev/urandom | tr -d ' ') % 30000 ) + 100 ))
    xvfb-run -a -n "$number" -s "-screen 0 $screen -noreset" \
        sh -c "$started_check" "$marker" "$@"
    status=$?
    if [ -e "$marker" ]; then
        exit $status
    fi
    echo "with_display.sh: no X server on attempt $attempt, trying again" >&2
    attempt=$(( attempt + 1 ))
done
echo "with_display.sh: could not start Xvfb" >&2
exit $status
