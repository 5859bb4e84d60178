#!/usr/bin/python3
# A stand-in screen reader for the benchmarks: listens on the accessibility bus for the
# events a reader listens for (focus, state, names, children, text, selection), so that
# Qt's bridge sends them, and takes each as it comes. Prints "listening" once registered.
import sys

import pyatspi

received = 0


def take(event):
    global received
    received += 1


for kind in ("focus:", "object:state-changed", "object:property-change",
             "object:children-changed", "object:text-changed", "object:selection-changed",
             "object:active-descendant-changed", "object:announcement"):
    pyatspi.Registry.registerEventListener(take, kind)
print("listening", flush=True)
try:
    pyatspi.Registry.start()
finally:
    print("events received: %d" % received, file=sys.stderr)
