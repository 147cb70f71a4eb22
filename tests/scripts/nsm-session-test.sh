#!/usr/bin/env bash
# The standalone program under a session manager: a small NSM server of the test's
# own (nsm-session-test.py, liblo) drives the real program on a private JACK server.
# Usage: nsm-session-test.sh PROGRAM   (with DISPLAY set and a window manager running)
set -euo pipefail
here=$(dirname "$0")
source "$here/jack-server.sh"

start_jack_server "korvale-nsm-$$"
trap stop_jack_server EXIT
# Debian's python3-liblo belongs to the system's Python.
/usr/bin/python3 "$here/nsm-session-test.py" "$1"
