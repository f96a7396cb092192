#!/usr/bin/env python3
"""Jams the running program's hand-over socket as a misbehaving process of the same user would.

Usage: instance-jammer.py SOCKET_PATH COUNT

Holds COUNT silent connections open and opens a new one whenever the program drops one; every
tenth connection announces a message far over any size limit instead of staying silent. Prints
"jamming" once the first COUNT are open, "renewed" once the program has dropped COUNT of them
and they were replaced, and on SIGTERM the number of connections it made.
"""
import select
import signal
import socket
import sys
import time

path, count = sys.argv[1], int(sys.argv[2])
stopping = False
made = 0
held = []


def stop(*_):
    global stopping
    stopping = True


def open_one():
    global made
    connection = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    connection.settimeout(1)
    try:
        connection.connect(path)
    except OSError:
        connection.close()
        time.sleep(0.01)
        return
    made += 1
    if made % 10 == 0:
        connection.send(b"\xff\xff\xff\xff")
    held.append(connection)


signal.signal(signal.SIGTERM, stop)
while len(held) < count and not stopping:
    open_one()
print("jamming", flush=True)
renewed = False
while not stopping:
    # A connection the program dropped reads as its end: it is replaced by a new one.
    ready, _, _ = select.select(held, [], [], 0.05)
    for connection in ready:
        try:
            data = connection.recv(16)
        except OSError:
            data = b""
        if not data:
            held.remove(connection)
            connection.close()
    while len(held) < count and not stopping:
        open_one()
    if not renewed and made >= 2 * count:
        renewed = True
        print("renewed", flush=True)
    # A pause between rounds, so the jam holds the connections rather than spinning the machine.
    time.sleep(0.01)
print("connections made:", made, flush=True)
