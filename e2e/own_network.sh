#!/bin/sh
# Runs a command in a network namespace of its own, with nothing but its own
# loopback interface, so that what it does on 127.0.0.1:29999 meets no other
# program on the machine, and tests that each need that port can run side
# by side. Needs root (or the capability to make namespaces), unshare and ip.
#
#   e2e/own_network.sh COMMAND [ARG...]
exec unshare -n sh -c 'ip link set lo up && exec "$@"' sh "$@"
