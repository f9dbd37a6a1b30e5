#!/usr/bin/env bash
# Runs ./test.sh on a fresh Debian 13 root (see fresh-debian-test.sh). Needs root.
exec "$(dirname "$0")/fresh-debian-test.sh" trixie
