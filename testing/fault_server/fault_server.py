#!/usr/bin/env python3
"""fault_server.py: an HTTP/1.1 server for tests that misbehaves on request.

    fault_server.py --root DIR [--rules FILE] [--log FILE] [--waits FILE]
                    [--max-seconds 1800] [--port 0] [--owner-pid PID]
                    [--cert FILE --key FILE]

It serves the tree under --root on 127.0.0.1 (GET, HEAD, POST), prints one
JSON line {"port": N, "pid": P, "tls": false} on stdout once it listens, and
runs until SIGTERM or SIGINT, until --max-seconds have passed, or until the
--owner-pid process is gone. With --cert and --key it speaks TLS (HTTP/1.1).

Without a fault it is a plain, correct server: "Range: bytes=a-b", "a-" and
"-n" give 206 with Content-Range and Content-Length, an unsatisfiable range
416, several ranges the whole file with 200; connections are kept alive.
POST bodies are read and logged; the answer is the file at the path when
there is one, else an empty 200.

Faults. A request's query chooses one ("/a.bin?fault=cut&bytes=100"), else
the first matching rule of the --rules file, which is read again for every
request (replace it by renaming, so a reader never sees half a file):

    [{"path": "/big.bin", "fault": "cut", "bytes": 1000, "times": 2},
     {"path": "/dir/*", "method": "GET", "range_start": 33554432,
      "fault": "status", "status": 500, "skip": 1}]

A rule matches by "path" (a glob on the path without query; default "*"),
optionally "method" and "range_start" (the first byte the Range asks for;
0 also matches no Range). "skip": N lets its first N matching requests pass,
"times": N applies it to the N matching requests after those (default all);
a rule that passes leaves the request to the next rule. The counts start
again whenever the file's text changes. Faults and their parameters:

    none, http1          no fault (this server only speaks HTTP/1.1)
    cut                  send "bytes" of the body (default half), then close
    extra                append "bytes" (16) garbage bytes after the body,
                         counted in Content-Length, then close
    wrong                flip "bytes" (1) body bytes from "offset" (0)
    status               answer "status" (500) with "body" (a short text)
    stall                send the headers and "bytes" (0) of the body, then
                         hang "seconds" (30, at most 600, ends early when the
                         client goes away); then close, or with "then":
                         "finish" send the rest
    throttle             send the body at "rate" (65536) bytes a second
    ignore_range         200 with the whole file whatever the Range says
    bad_content_range    206 whose Content-Range (and body, where the file
                         allows) starts "shift" (1) bytes after the request
    drop                 close the connection without an answer
    reset                reset the connection without an answer

Every rule may add "delay": seconds to wait before answering (at most 600).

The --log file gets one JSON line per request when its answer ends:
time, connection (a serial number per connection), connection_requests,
method, path, query, range, status, bytes (body bytes sent), content_length
(declared), complete (all declared bytes sent), fault, aborted (the client
went away), headers, and for a request with a body body_size and body (text,
at most 65536 characters).

The --waits file gets one JSON line when an answer begins to hold back (a
rule's "delay", or a "stall" once its first bytes are out), so that a test
knows the request is under way: time, connection, method, path, wait
("delay" or "stall"), bytes (body bytes sent before it).
"""

import argparse
import fnmatch
import hashlib
import http.server
import json
import os
import select
import signal
import socket
import ssl
import struct
import sys
import threading
import time
import urllib.parse

MAX_WAIT_SECONDS = 600
MAX_REQUEST_BODY = 64 * 1024 * 1024
LOGGED_BODY_CHARS = 65536
CHUNK = 65536

FAULTS = ("none", "http1", "cut", "extra", "wrong", "status", "stall", "throttle",
          "ignore_range", "bad_content_range", "drop", "reset")

stopping = threading.Event()


class ClientGone(Exception):
    pass


class Rules:
    """The rules file, read per request, with per-rule match counters."""

    def __init__(self, path):
        self.path = path
        self.lock = threading.Lock()
        self.text_digest = None
        self.counts = {}

    def choose(self, method, path, range_start):
        """Returns (rule or None, error text or None)."""
        if not self.path:
            return None, None
        try:
            with open(self.path, "rb") as f:
                text = f.read()
        except FileNotFoundError:
            return None, None
        except OSError as e:
            return None, "cannot read rules: %s" % e
        try:
            rules = json.loads(text.decode("utf-8")) if text.strip() else []
        except (ValueError, UnicodeDecodeError) as e:
            return None, "bad rules: %s" % e
        if isinstance(rules, dict):
            rules = rules.get("rules", [])
        if not isinstance(rules, list) or not all(isinstance(r, dict) for r in rules):
            return None, "bad rules: expected a list of objects"
        with self.lock:
            digest = hashlib.sha256(text).hexdigest()
            if digest != self.text_digest:
                self.text_digest = digest
                self.counts = {}
            for index, rule in enumerate(rules):
                if not fnmatch.fnmatchcase(path, str(rule.get("path", "*"))):
                    continue
                if "method" in rule and str(rule["method"]).upper() != method:
                    continue
                if "range_start" in rule and rule["range_start"] != range_start:
                    continue
                seen = self.counts.get(index, 0) + 1
                self.counts[index] = seen
                skip = int(rule.get("skip", 0))
                times = rule.get("times")
                if seen <= skip:
                    continue
                if times is not None and seen > skip + int(times):
                    continue
                return rule, None
        return None, None


def rule_from_query(query):
    values = urllib.parse.parse_qs(query, keep_blank_values=True)
    if "fault" not in values:
        return None
    rule = {}
    for key, items in values.items():
        value = items[-1]
        try:
            rule[key] = int(value)
        except ValueError:
            try:
                rule[key] = float(value)
            except ValueError:
                rule[key] = value
    return rule


def parse_range(header, size):
    """(kind, start, end): kind "none", "one", "many" or "bad" (unsatisfiable)."""
    if not header:
        return "none", 0, size - 1
    unit, _, ranges = header.partition("=")
    if unit.strip().lower() != "bytes" or not ranges:
        return "none", 0, size - 1
    if "," in ranges:
        return "many", 0, size - 1
    first, dash, last = ranges.strip().partition("-")
    if not dash:
        return "none", 0, size - 1
    try:
        if first == "":
            suffix = int(last)
            if suffix <= 0:
                return "bad", 0, 0
            return "one", max(0, size - suffix), size - 1
        start = int(first)
        end = int(last) if last != "" else size - 1
    except ValueError:
        return "none", 0, size - 1
    if start >= size:
        return "bad", 0, 0
    if end < start:
        return "none", 0, size - 1
    return "one", start, min(end, size - 1)


def number(rule, key, default, low=None, high=None):
    try:
        value = float(rule.get(key, default))
    except (TypeError, ValueError):
        value = float(default)
    if low is not None:
        value = max(low, value)
    if high is not None:
        value = min(high, value)
    return value


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "fault_server"
    sys_version = ""
    timeout = 120  # idle keep-alive connections end on their own

    def setup(self):
        super().setup()
        self.connection_serial = self.server.next_connection_serial()
        self.connection_requests = 0

    def log_message(self, format, *args):  # noqa: A002 - the base class's name
        pass

    def do_GET(self):
        self.answer(send_body=True)

    def do_HEAD(self):
        self.answer(send_body=False)

    def do_POST(self):
        self.answer(send_body=True)

    def do_PUT(self):
        self.answer(send_body=True)

    # ---------------------------------------------------------------- answer

    def answer(self, send_body):
        self.connection_requests += 1
        self.record = {
            "time": time.time(),
            "connection": self.connection_serial,
            "connection_requests": self.connection_requests,
            "method": self.command,
            "status": 0,
            "bytes": 0,
            "content_length": 0,
            "complete": False,
            "fault": "",
            "aborted": False,
        }
        url = urllib.parse.urlsplit(self.path)
        self.record["path"] = url.path
        self.record["query"] = url.query
        self.record["range"] = self.headers.get("Range", "")
        self.record["headers"] = {k: v for k, v in self.headers.items()}
        try:
            self.read_request_body()
            self.respond(url, send_body)
        except ClientGone:
            self.record["aborted"] = True
            self.close_connection = True
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError, socket.timeout):
            self.record["aborted"] = True
            self.close_connection = True
        finally:
            self.server.write_log(self.record)

    def read_request_body(self):
        if self.command not in ("POST", "PUT"):
            return
        body = b""
        if self.headers.get("Transfer-Encoding", "").lower() == "chunked":
            while len(body) <= MAX_REQUEST_BODY:
                line = self.rfile.readline(1024)
                if not line:
                    raise ClientGone()
                size = int(line.split(b";")[0].strip() or b"0", 16)
                if size == 0:
                    while self.rfile.readline(1024) not in (b"\r\n", b"\n", b""):
                        pass
                    break
                body += self.rfile.read(size)
                self.rfile.readline(1024)
        else:
            length = int(self.headers.get("Content-Length", "0") or 0)
            if length > MAX_REQUEST_BODY:
                self.close_connection = True
                length = MAX_REQUEST_BODY
            body = self.rfile.read(length)
            if len(body) < length:
                raise ClientGone()
        self.record["body_size"] = len(body)
        self.record["body"] = body.decode("utf-8", errors="replace")[:LOGGED_BODY_CHARS]

    def resolve(self, url_path):
        relative = urllib.parse.unquote(url_path).lstrip("/")
        full = os.path.realpath(os.path.join(self.server.root, relative))
        if full != self.server.root and not full.startswith(self.server.root + os.sep):
            return None
        return full if os.path.isfile(full) else None

    def respond(self, url, send_body):
        path = url.path
        file_path = self.resolve(path)
        size = os.path.getsize(file_path) if file_path else 0
        kind, start, end = parse_range(self.headers.get("Range", ""), size)
        range_start = start if kind == "one" else 0

        rule = rule_from_query(url.query)
        if rule is None:
            rule, error = self.server.rules.choose(self.command, path, range_start)
            if error:
                self.record["fault"] = "rules_error"
                self.send_simple(500, error + "\n", send_body)
                return
        rule = rule or {}
        fault = str(rule.get("fault", "none"))
        if fault not in FAULTS:
            self.record["fault"] = "unknown_fault"
            self.send_simple(500, "unknown fault %r\n" % fault, send_body)
            return
        self.record["fault"] = "" if fault in ("none", "http1") else fault

        delay = number(rule, "delay", 0, 0, MAX_WAIT_SECONDS)
        if delay:
            self.server.write_wait(self.record, "delay")
            self.wait_or_client_gone(delay)

        if fault in ("drop", "reset"):
            self.close_connection = True
            if fault == "reset":
                # Lingering zero seconds makes the close send RST, not FIN.
                self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER,
                                           struct.pack("ii", 1, 0))
                self.connection.close()
            return
        if fault == "status":
            status = int(number(rule, "status", 500, 100, 599))
            self.send_simple(status, str(rule.get("body", "fault %d\n" % status)), send_body)
            return

        if self.command in ("POST", "PUT") and not file_path:
            self.send_simple(200, "", send_body)
            return
        if not file_path:
            self.send_simple(404, "not found\n", send_body)
            return
        if kind == "bad" and fault != "ignore_range":
            self.send_simple(416, "", send_body, {"Content-Range": "bytes */%d" % size})
            return

        headers = {"Content-Type": "application/octet-stream", "Accept-Ranges": "bytes"}
        body_start, length = start, end - start + 1
        status = 206 if kind == "one" else 200
        if fault == "ignore_range" or self.command in ("POST", "PUT"):
            status, body_start, length = 200, 0, size
        elif fault == "bad_content_range":
            shift = int(number(rule, "shift", 1))
            claimed = start + shift
            status = 206
            headers["Content-Range"] = "bytes %d-%d/%d" % (claimed, claimed + length - 1, size)
            if 0 <= claimed and claimed + length <= size:
                body_start = claimed
        if status == 206 and "Content-Range" not in headers:
            headers["Content-Range"] = "bytes %d-%d/%d" % (start, end, size)

        extra = int(number(rule, "bytes", 16, 0)) if fault == "extra" else 0
        declared = length + extra
        self.record["content_length"] = declared
        headers["Content-Length"] = str(declared)
        if fault in ("cut", "extra", "stall"):
            headers["Connection"] = "close"
            self.close_connection = True
        self.send_response(status)
        for name, value in headers.items():
            self.send_header(name, value)
        self.end_headers()
        self.record["status"] = status
        if not send_body:
            self.record["complete"] = True
            return

        limit = length
        if fault == "cut":
            limit = int(number(rule, "bytes", length // 2, 0, length))
        stall_at = int(number(rule, "bytes", 0, 0, length)) if fault == "stall" else None
        flip_from = int(number(rule, "offset", 0, 0)) if fault == "wrong" else 0
        flip_count = int(number(rule, "bytes", 1, 0)) if fault == "wrong" else 0
        rate = number(rule, "rate", 65536, 1) if fault == "throttle" else 0

        sent = 0
        began = time.monotonic()
        with open(file_path, "rb") as f:
            f.seek(body_start)
            while sent < limit:
                step = min(CHUNK, limit - sent)
                if rate:
                    step = min(step, max(1, int(rate / 20)))
                if stall_at is not None and sent < stall_at:
                    step = min(step, stall_at - sent)
                if stall_at is not None and sent == stall_at:
                    self.wfile.flush()
                    self.server.write_wait(self.record, "stall")
                    self.wait_or_client_gone(number(rule, "seconds", 30, 0, MAX_WAIT_SECONDS))
                    stall_at = None
                    if rule.get("then", "close") != "finish":
                        break
                    continue
                data = f.read(step)
                if not data:
                    break
                if flip_count and flip_from < sent + len(data) and sent < flip_from + flip_count:
                    mutable = bytearray(data)
                    for i in range(max(flip_from, sent), min(flip_from + flip_count, sent + len(data))):
                        mutable[i - sent] ^= 0xFF
                    data = bytes(mutable)
                self.wfile.write(data)
                sent += len(data)
                self.record["bytes"] = sent
                if rate and sent < limit:
                    ahead = sent / rate - (time.monotonic() - began)
                    if ahead > 0:
                        self.wfile.flush()
                        self.wait_or_client_gone(ahead)
        if extra:
            garbage = bytes((0x5A ^ (i * 7)) & 0xFF for i in range(extra))
            self.wfile.write(garbage)
            sent += extra
            self.record["bytes"] = sent
        self.wfile.flush()
        self.record["complete"] = sent == declared

    def send_simple(self, status, text, send_body, extra_headers=None):
        body = text.encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", "text/plain; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        for name, value in (extra_headers or {}).items():
            self.send_header(name, value)
        self.end_headers()
        self.record["status"] = status
        self.record["content_length"] = len(body)
        if send_body and body:
            self.wfile.write(body)
            self.record["bytes"] = len(body)
        self.wfile.flush()
        self.record["complete"] = True

    def wait_or_client_gone(self, seconds):
        """Sleeps up to `seconds`; raises ClientGone when the peer closes."""
        self.wfile.flush()
        deadline = time.monotonic() + seconds
        while not stopping.is_set():
            left = deadline - time.monotonic()
            if left <= 0:
                return
            readable, _, _ = select.select([self.connection], [], [], min(left, 0.1))
            if readable:
                # A client waiting for an answer sends nothing; readable
                # means it closed (or, over TLS, said goodbye first).
                if self.server.tls:
                    raise ClientGone()
                try:
                    if self.connection.recv(1, socket.MSG_PEEK) == b"":
                        raise ClientGone()
                except (ConnectionResetError, BrokenPipeError):
                    raise ClientGone()
                time.sleep(min(left, 0.1))
        raise ClientGone()


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    request_queue_size = 128
    allow_reuse_address = True

    def __init__(self, port, root, rules, log_path, waits_path, tls_context):
        super().__init__(("127.0.0.1", port), Handler)
        self.root = root
        self.rules = rules
        self.tls = tls_context is not None
        if tls_context:
            # The handshake happens on the connection's own thread.
            self.socket = tls_context.wrap_socket(self.socket, server_side=True,
                                                  do_handshake_on_connect=False)
        self.log_lock = threading.Lock()
        self.log_file = open(log_path, "a", encoding="utf-8") if log_path else None
        self.waits_file = open(waits_path, "a", encoding="utf-8") if waits_path else None
        self.serial_lock = threading.Lock()
        self.serial = 0

    def next_connection_serial(self):
        with self.serial_lock:
            self.serial += 1
            return self.serial

    def write_log(self, record):
        if not self.log_file:
            return
        line = json.dumps(record, ensure_ascii=False)
        with self.log_lock:
            self.log_file.write(line + "\n")
            self.log_file.flush()

    def write_wait(self, record, wait):
        if not self.waits_file:
            return
        line = json.dumps({"time": time.time(), "connection": record["connection"],
                           "method": record["method"], "path": record["path"], "wait": wait,
                           "bytes": record["bytes"]}, ensure_ascii=False)
        with self.log_lock:
            self.waits_file.write(line + "\n")
            self.waits_file.flush()

    def handle_error(self, request, client_address):
        # A client that goes away mid-handshake or mid-request is expected.
        kind = sys.exc_info()[0]
        if kind and issubclass(kind, (OSError, ssl.SSLError, ClientGone)):
            return
        super().handle_error(request, client_address)


def owner_alive(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            stat = f.read()
    except OSError:
        return False
    return stat[stat.rfind(")") + 2:stat.rfind(")") + 3] not in ("Z", "X", "")


def main():
    parser = argparse.ArgumentParser(description="fault-injecting HTTP server for tests")
    parser.add_argument("--root", required=True)
    parser.add_argument("--rules", default="")
    parser.add_argument("--log", default="")
    parser.add_argument("--waits", default="")
    parser.add_argument("--max-seconds", type=float, default=1800)
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--owner-pid", type=int, default=0)
    parser.add_argument("--cert", default="")
    parser.add_argument("--key", default="")
    args = parser.parse_args()
    root = os.path.realpath(args.root)
    if not os.path.isdir(root):
        print("fault_server: no content folder " + root, file=sys.stderr)
        return 1
    if bool(args.cert) != bool(args.key):
        print("fault_server: --cert and --key go together", file=sys.stderr)
        return 1
    if args.max_seconds <= 0:
        print("fault_server: --max-seconds must be positive", file=sys.stderr)
        return 1
    tls_context = None
    if args.cert:
        tls_context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        tls_context.load_cert_chain(args.cert, args.key)
        tls_context.set_alpn_protocols(["http/1.1"])

    server = Server(args.port, root, Rules(os.path.realpath(args.rules) if args.rules else ""),
                    args.log, args.waits, tls_context)
    for sig in (signal.SIGTERM, signal.SIGINT):
        signal.signal(sig, lambda *_: stopping.set())
    worker = threading.Thread(target=server.serve_forever, kwargs={"poll_interval": 0.1},
                              daemon=True)
    worker.start()
    print(json.dumps({"port": server.server_address[1], "pid": os.getpid(),
                      "tls": tls_context is not None}), flush=True)
    deadline = time.monotonic() + args.max_seconds
    while not stopping.is_set():
        if time.monotonic() >= deadline:
            break
        if args.owner_pid and not owner_alive(args.owner_pid):
            break
        stopping.wait(0.2)
    stopping.set()
    server.shutdown()
    server.server_close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
