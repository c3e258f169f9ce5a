"""A TCP proxy on 127.0.0.1 that delays every piece of data by a fixed time
in each direction, without limiting throughput: a long round trip on
loopback, where the kernel has no netem.

    with DelayingProxy(target_port, one_way_seconds=0.020) as proxy:
        ... connect to proxy.port ...

The proxy runs in a process of its own, one thread for all connections
(an event loop over non-blocking sockets and a queue per direction), so
that neither a second connection nor the server's own Python threads slow
its forwarding: a client with two connections open is not charged for the
proxy's extra threads, nor for a lock the server holds.

The TCP handshake is delayed too, as on a real path: the kernel completes
it at once on loopback, so the client's first data is held until three
one-way delays after the connection was accepted (SYN out, SYN-ACK back,
data out), or one delay after it was read, whichever is later. With
`tcp_handshake=False` only data is delayed, as in this proxy's first form.

With `log_path`, each piece of data is noted (appended to that file, which
may be emptied between runs) as it is read and as it is
written on, one line each: monotonic time (the system's, comparable with
time.monotonic() in other processes), connection number, direction (">"
client to server, "<" back), "open", "read", "sent" or "shut", bytes. A
debugging aid: it tells which round trips a run makes.

    python3 bench/delaying_proxy.py TARGET_PORT ONE_WAY_SECONDS [--log FILE] [--no-tcp-handshake]

prints the port it listens on and serves until it is terminated.
"""

import argparse
import collections
import os
import selectors
import socket
import subprocess
import sys
import time


class DelayingProxy:
    def __init__(self, target_port, one_way_seconds, log_path=None, tcp_handshake=True):
        self.command = [sys.executable, os.path.abspath(__file__), str(target_port), repr(one_way_seconds)]
        if log_path:
            self.command += ["--log", log_path]
        if not tcp_handshake:
            self.command.append("--no-tcp-handshake")
        self.port = None
        self._process = None

    def __enter__(self):
        # Its standard input stays open while it is wanted: should this
        # process end without __exit__, the proxy ends too.
        self._process = subprocess.Popen(self.command, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        line = self._process.stdout.readline()
        if not line:
            self._process.wait()
            raise RuntimeError("the delaying proxy did not start")
        self.port = int(line)
        return self

    def __exit__(self, *exc):
        self._process.terminate()
        self._process.wait()
        self._process.stdin.close()
        self._process.stdout.close()


def read_log(path):
    """The log's lines as (time, connection, direction, event, bytes)."""
    entries = []
    with open(path) as log:
        for line in log:
            t, connection, direction, event, size = line.split()
            entries.append((float(t), int(connection), direction, event, int(size)))
    return entries


class _Direction:
    """One direction of a connection: what was read from `source`, held
    until due, then written to `target`."""

    def __init__(self, connection, source, target, sign):
        self.connection = connection
        self.source = source
        self.target = target
        self.sign = sign
        self.due = collections.deque()      # (due time, bytes); b"" is the end
        self.writing = collections.deque()  # due pieces not yet fully written
        self.read_open = True
        self.shut = False


class _Connection:
    def __init__(self, number, client, server, accepted):
        self.number = number
        self.accepted = accepted
        self.forward = _Direction(self, client, server, ">")
        self.back = _Direction(self, server, client, "<")
        self.closed = False


class _Proxy:
    def __init__(self, listener, target_port, delay, log, tcp_handshake):
        self.listener = listener
        self.target_port = target_port
        self.delay = delay
        self.log = log
        self.tcp_handshake = tcp_handshake
        # select() waits to the microsecond; epoll and poll round a wait up
        # to the next millisecond, which would add up to 1 ms to each piece.
        self.selector = selectors.SelectSelector()
        self.selector.register(listener, selectors.EVENT_READ, None)
        self.selector.register(sys.stdin, selectors.EVENT_READ, "stdin")
        self.directions = []  # of open connections
        self.owner = {}       # socket: its connection
        self.count = 0

    def note(self, direction, event, size):
        if self.log is not None:
            self.log.write(f"{time.monotonic():.6f} {direction.connection.number} {direction.sign} {event} {size}\n")

    def serve(self):
        while True:
            now = time.monotonic()
            heads = [d.due[0][0] for d in self.directions if d.due]
            timeout = max(0.0, min(heads) - now) if heads else None
            for key, events in self.selector.select(timeout):
                if key.data is None:
                    self.accept()
                    continue
                if key.data == "stdin":
                    if not os.read(sys.stdin.fileno(), 4096):
                        return  # whoever started the proxy is gone
                    continue
                connection = key.data
                if connection.closed:
                    continue
                if events & selectors.EVENT_READ:
                    for direction in (connection.forward, connection.back):
                        if direction.source is key.fileobj and direction.read_open:
                            self.read(direction)
                if events & selectors.EVENT_WRITE and not connection.closed:
                    for direction in (connection.forward, connection.back):
                        if direction.target is key.fileobj:
                            self.write(direction)
            now = time.monotonic()
            for direction in list(self.directions):
                while direction.due and direction.due[0][0] <= now and not direction.connection.closed:
                    direction.writing.append(bytearray(direction.due.popleft()[1]))
                    self.write(direction)

    def accept(self):
        client, _ = self.listener.accept()
        accepted = time.monotonic()
        try:
            server = socket.create_connection(("127.0.0.1", self.target_port))
        except OSError:
            client.close()
            return
        self.count += 1
        connection = _Connection(self.count, client, server, accepted)
        for s in (client, server):
            s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            s.setblocking(False)
        self.directions += [connection.forward, connection.back]
        self.note(connection.forward, "open", 0)
        for s in (client, server):
            self.owner[s] = connection
            self.selector.register(s, selectors.EVENT_READ, connection)

    def read(self, direction):
        try:
            data = direction.source.recv(65536)
        except BlockingIOError:
            return
        except OSError:
            data = b""
        now = time.monotonic()
        self.note(direction, "read", len(data))
        due = now + self.delay
        if self.tcp_handshake and direction.sign == ">":
            due = max(due, direction.connection.accepted + 3 * self.delay)
        direction.due.append((due, data))
        if not data:
            direction.read_open = False
            self.update(direction.source)

    def write(self, direction):
        while direction.writing:
            piece = direction.writing[0]
            if not piece:  # the end of this direction
                direction.writing.popleft()
                try:
                    direction.target.shutdown(socket.SHUT_WR)
                except OSError:
                    pass
                direction.shut = True
                self.note(direction, "shut", 0)
                connection = direction.connection
                if connection.forward.shut and connection.back.shut:
                    self.close(connection)
                    return
                continue
            try:
                sent = direction.target.send(piece)
            except BlockingIOError:
                break
            except OSError:
                self.close(direction.connection)
                return
            if sent < len(piece):
                del piece[:sent]
                break
            direction.writing.popleft()
            self.note(direction, "sent", sent)
        if not direction.connection.closed:
            self.update(direction.target)

    def update(self, sock):
        """Watches the socket for what its directions wait for, or not at all."""
        connection = self.owner[sock]
        events = 0
        for direction in (connection.forward, connection.back):
            if direction.source is sock and direction.read_open:
                events |= selectors.EVENT_READ
            if direction.target is sock and direction.writing:
                events |= selectors.EVENT_WRITE
        try:
            registered = self.selector.get_key(sock).events
        except KeyError:
            registered = 0
        if events == registered:
            return
        if not events:
            self.selector.unregister(sock)
        elif not registered:
            self.selector.register(sock, events, connection)
        else:
            self.selector.modify(sock, events, connection)

    def close(self, connection):
        connection.closed = True
        for s in (connection.forward.source, connection.back.source):
            try:
                self.selector.unregister(s)
            except KeyError:
                pass
            del self.owner[s]
            s.close()
        self.directions = [d for d in self.directions if d.connection is not connection]


def main():
    parser = argparse.ArgumentParser(description="A TCP proxy on 127.0.0.1 that delays each piece of data.")
    parser.add_argument("target_port", type=int)
    parser.add_argument("one_way_seconds", type=float)
    parser.add_argument("--log")
    parser.add_argument("--no-tcp-handshake", action="store_true")
    arguments = parser.parse_args()
    listener = socket.create_server(("127.0.0.1", 0))
    log = open(arguments.log, "a", buffering=1) if arguments.log else None
    print(listener.getsockname()[1], flush=True)
    _Proxy(listener, arguments.target_port, arguments.one_way_seconds, log,
           not arguments.no_tcp_handshake).serve()


if __name__ == "__main__":
    main()
