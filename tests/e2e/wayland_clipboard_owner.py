#!/usr/bin/env python3
"""Another Wayland program holding the clipboard, as wl-copy cannot play it:
it answers every paste itself, without starting a process, and can be slow.

Usage: wayland_clipboard_owner.py [--type MIME]... [--delay S] [--trickle S]
                                  (--text TEXT | --file PATH)

Talks the Wayland wire protocol itself (the standard library has no client
library) and takes the clipboard through wlroots' data-control protocol, which
needs no window and no input serial. It offers each --type (default
text/plain;charset=utf-8), then for each paste waits --delay seconds before the
first byte and, with --trickle, --trickle seconds between bytes. It prints
"owned" once the compositor has its offer, "asked MIME" for each paste,
"served N" for each paste handed over whole (N bytes) and "broken" for one the
reader gave up on, and ends when another program takes the clipboard.
"""

import argparse
import os
import signal
import socket
import struct
import sys
import threading
import time

DISPLAY = 1  # wl_display's object id


class Connection:
    """Requests out and events in, with the file descriptors they carry."""

    def __init__(self):
        runtime = os.environ["XDG_RUNTIME_DIR"]
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.connect(os.path.join(runtime, os.environ.get("WAYLAND_DISPLAY", "wayland-0")))
        self.next_id = 2
        self.buffer, self.fds = b"", []
        self.lock = threading.Lock()

    def new_id(self):
        self.next_id += 1
        return self.next_id - 1

    def send(self, obj, opcode, *args):
        body = b""
        for arg in args:
            if isinstance(arg, int):
                body += struct.pack("=I", arg)
            else:  # a string
                data = arg.encode() + b"\0"
                body += struct.pack("=I", len(data)) + data + b"\0" * (-len(data) % 4)
        with self.lock:
            self.sock.sendall(struct.pack("=II", obj, (8 + len(body)) << 16 | opcode) + body)

    def event(self):
        """(object, opcode, body) of the next event; carried descriptors
        collect in self.fds."""
        while True:
            if len(self.buffer) >= 8:
                obj, word = struct.unpack("=II", self.buffer[:8])
                size = word >> 16
                if len(self.buffer) >= size:
                    body, self.buffer = self.buffer[8:size], self.buffer[size:]
                    return obj, word & 0xFFFF, body
            data, fds, _, _ = socket.recv_fds(self.sock, 65536, 8)
            if not data:
                raise SystemExit("the compositor closed the connection")
            self.buffer += data
            self.fds += fds


def string_at(body, pos):
    length = struct.unpack_from("=I", body, pos)[0]
    return body[pos + 4:pos + 4 + length - 1].decode(), pos + 4 + length + (-length % 4)


def serve(fd, data, delay, trickle):
    try:
        time.sleep(delay)
        with os.fdopen(fd, "wb", buffering=0) as out:
            if trickle:
                for i in range(len(data)):
                    out.write(data[i:i + 1])
                    time.sleep(trickle)
            else:
                view = memoryview(data)
                while view:
                    view = view[out.write(view):]
        print("served %d" % len(data), flush=True)
    except OSError:
        print("broken", flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--type", action="append", dest="types")
    parser.add_argument("--delay", type=float, default=0.0)
    parser.add_argument("--trickle", type=float, default=0.0)
    source = parser.add_mutually_exclusive_group(required=True)
    source.add_argument("--text")
    source.add_argument("--file")
    options = parser.parse_args()
    if options.text is not None:
        data = os.fsencode(options.text)
    else:
        with open(options.file, "rb") as f:
            data = f.read()
    types = options.types or ["text/plain;charset=utf-8"]
    # A reader that gives up must not end the owner: its write fails instead.
    signal.signal(signal.SIGPIPE, signal.SIG_IGN)

    wl = Connection()
    registry = wl.new_id()
    wl.send(DISPLAY, 1, registry)  # wl_display.get_registry
    done = wl.new_id()
    wl.send(DISPLAY, 0, done)  # wl_display.sync
    globals_ = {}
    while True:
        obj, opcode, body = wl.event()
        if obj == registry and opcode == 0:  # global
            name = struct.unpack_from("=I", body)[0]
            interface, pos = string_at(body, 4)
            globals_.setdefault(interface, (name, struct.unpack_from("=I", body, pos)[0]))
        elif obj == done:
            break
    for needed in ("wl_seat", "zwlr_data_control_manager_v1"):
        if needed not in globals_:
            raise SystemExit("the compositor offers no " + needed)

    def bind(interface, version):
        new = wl.new_id()
        wl.send(registry, 0, globals_[interface][0], interface, min(version, globals_[interface][1]), new)
        return new

    seat = bind("wl_seat", 1)
    manager = bind("zwlr_data_control_manager_v1", 1)
    device, source = wl.new_id(), wl.new_id()
    wl.send(manager, 1, device, seat)  # get_data_device
    wl.send(manager, 0, source)  # create_data_source
    for mime in types:
        wl.send(source, 0, mime)  # offer
    wl.send(device, 0, source)  # set_selection
    done = wl.new_id()
    wl.send(DISPLAY, 0, done)
    while True:
        obj, opcode, body = wl.event()
        if obj == DISPLAY and opcode == 0:
            raise SystemExit("Wayland error: %s" % string_at(body, 8)[0])
        if obj == done:
            print("owned", flush=True)
        elif obj == source and opcode == 0:  # send(mime, fd)
            mime = string_at(body, 0)[0]
            print("asked " + mime, flush=True)
            threading.Thread(target=serve, args=(wl.fds.pop(0), data, options.delay, options.trickle),
                             daemon=True).start()
        elif obj == source and opcode == 1:  # cancelled: another program took it
            return 0


if __name__ == "__main__":
    sys.exit(main())
