#!/usr/bin/env python3
"""Serves a folder over HTTP on 127.0.0.1 while a test command runs, then stops.

  loopback_server.py --root DIR [--port N] -- COMMAND...

--port 0 (the default) takes a free port. The command sees NEWS_TEST_ROOT (the folder),
NEWS_TEST_PORT (the port) and NEWS_TEST_CLOSED_PORT (a port nobody listens on). Each
request's path and User-Agent go, one line each, to DIR/requests.log; /tools/broken.txt
promises a long body and breaks off after a few bytes. While DIR/behaviour holds "silent",
"huge" or "drip", every other request gets no answer for 15 s (then the connection closes
and DIR/silent-ended appears), a body of 1 GB (DIR/huge-sent holds the bytes sent so far,
in steps of 16 MiB), or eight bytes one a second (then DIR/drip-ended appears). /raw/NAME is
answered with the bytes of DIR/raw/NAME as they are, then the connection closes.
/endless-header sends a status line and then one header line that never ends, up to 1 GB,
until the client lets go; DIR/endless-ended then holds the bytes sent. When the command
creates DIR/stop-server, the server stops listening and DIR/server-stopped appears.
Exits with the command's status.
"""
import argparse
import http.server
import os
import socket
import subprocess
import sys
import threading
import time


class NewsHandler(http.server.SimpleHTTPRequestHandler):
    def end_headers(self):
        self.send_header("Cache-Control", "max-age=3600")  # a cache would be allowed to keep it
        super().end_headers()

    def do_GET(self):
        with open(os.path.join(self.server.root, "requests.log"), "a", encoding="utf-8") as log:
            log.write(f"{self.path}\t{self.headers.get('User-Agent', '')}\n")
        behaviour = self.behaviour()
        if self.path == "/tools/broken.txt":
            self.send_broken_body()
        elif self.path.startswith("/raw/"):
            self.send_raw(self.path[len("/raw/"):])
        elif self.path == "/endless-header":
            self.send_endless_header()
        elif behaviour == "silent":
            time.sleep(15)
            self.close_connection = True
            self.connection.shutdown(socket.SHUT_RDWR)
            open(os.path.join(self.server.root, "silent-ended"), "w").close()
        elif behaviour == "huge":
            self.send_huge_body()
        elif behaviour == "drip":
            self.send_drip_body()
        else:
            super().do_GET()

    def behaviour(self):
        try:
            with open(os.path.join(self.server.root, "behaviour"), encoding="ascii") as f:
                return f.read().strip()
        except OSError:
            return ""

    def send_huge_body(self):
        size, piece = 1 << 30, b"x" * 65536
        self.send_response(200)
        self.send_header("Content-Length", str(size))
        self.end_headers()
        try:
            for count in range(1, size // len(piece) + 1):
                self.wfile.write(piece)
                if count % 256 == 0:
                    self.mark_sent(count * len(piece))
        except OSError:
            pass  # the client gave up, as it should

    def mark_sent(self, sent):
        """Replaced whole, so a reader never sees it half written."""
        path = os.path.join(self.server.root, "huge-sent")
        with open(path + ".new", "w", encoding="ascii") as f:
            f.write(str(sent))
        os.replace(path + ".new", path)

    def send_drip_body(self):
        body = b"id= drip"
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        try:
            for byte in body:
                self.wfile.write(bytes([byte]))
                self.wfile.flush()
                time.sleep(1)
            # Closed before the mark, so a client never finds it open for its next request.
            self.close_connection = True
            self.connection.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        open(os.path.join(self.server.root, "drip-ended"), "w").close()

    def send_raw(self, name):
        with open(os.path.join(self.server.root, "raw", os.path.basename(name)), "rb") as f:
            response = f.read()
        self.close_connection = True
        try:
            self.wfile.write(response)
            self.connection.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass  # a client that has read enough may go first

    def send_endless_header(self):
        sent, piece = 0, b"a" * 65536
        try:
            self.wfile.write(b"HTTP/1.1 200 OK\r\nX-Filler: ")
            while sent < 1 << 30:
                self.wfile.write(piece)
                sent += len(piece)
        except OSError:
            pass  # the client gave up, as it should
        self.close_connection = True
        path = os.path.join(self.server.root, "endless-ended")
        with open(path + ".new", "w", encoding="ascii") as f:
            f.write(str(sent))
        os.replace(path + ".new", path)

    def send_broken_body(self):
        """Promises more than it sends, then drops the connection."""
        self.send_response(200)
        self.send_header("Content-Length", "100000")
        self.end_headers()
        self.wfile.write(b"id=broken\r\ntitle=")
        self.wfile.flush()
        self.connection.shutdown(socket.SHUT_RDWR)
        self.close_connection = True

    def log_message(self, *args):
        pass


def closed_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def watch_for_stop(server, root):
    stop, stopped = os.path.join(root, "stop-server"), os.path.join(root, "server-stopped")
    while not os.path.exists(stop):
        time.sleep(0.05)
    server.shutdown()
    server.server_close()
    open(stopped, "w").close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    root = os.path.abspath(args.root)
    os.makedirs(os.path.join(root, "tools"), exist_ok=True)
    os.makedirs(os.path.join(root, "raw"), exist_ok=True)
    for name in ("stop-server", "server-stopped", "requests.log", "behaviour", "silent-ended", "drip-ended",
                 "huge-sent", "endless-ended"):
        if os.path.exists(os.path.join(root, name)):
            os.remove(os.path.join(root, name))

    handler = lambda *a, **kw: NewsHandler(*a, directory=root, **kw)
    try:
        server = http.server.ThreadingHTTPServer(("127.0.0.1", args.port), handler)
    except OSError as error:
        print(f"loopback_server: cannot listen on 127.0.0.1:{args.port}: {error}", file=sys.stderr)
        return 1
    server.root = root
    serving = threading.Thread(target=server.serve_forever, daemon=True)
    serving.start()
    threading.Thread(target=watch_for_stop, args=(server, root), daemon=True).start()

    env = dict(os.environ, NEWS_TEST_ROOT=root, NEWS_TEST_PORT=str(server.server_address[1]),
               NEWS_TEST_CLOSED_PORT=str(closed_port()))
    try:
        status = subprocess.call(command, env=env)
    finally:
        if not os.path.exists(os.path.join(root, "server-stopped")):
            open(os.path.join(root, "stop-server"), "w").close()
            serving.join(timeout=5)
    return status


if __name__ == "__main__":
    sys.exit(main())
