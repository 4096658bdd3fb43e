#!/usr/bin/env python3
"""content_server.py: a real HTTPS content server for tests: nginx on 127.0.0.1.

    content_server.py start --root DIR --state DIR [--max-seconds 1800]
                            [--owner-pid PID] [--slow-rate BYTES_PER_S]
    content_server.py stop --state DIR

"start" makes a throw-away certificate authority and two server certificates
with openssl in the state folder, writes an nginx configuration there, starts
nginx (as the current user, everything it writes inside the state folder) and
returns once both ports complete a TLS handshake. It prints one JSON line:

    {"https_port": 40123, "wrong_host_port": 40124, "ca_file": ".../ca.pem",
     "access_log": ".../access.log", "pid": 1234, ...}

  https_port       HTTP/2 over TLS, certificate for localhost and 127.0.0.1
  wrong_host_port  the same content, certificate for "wrong.example" only,
                   signed by the same authority (a host-name check must fail)
  ca_file          the authority's certificate: CURL_CA_BUNDLE or CURLOPT_CAINFO
  access_log       one JSON object a line, written when a request ends, with
                   connection, connection_requests, method, uri, range, status,
                   bytes_sent, body_bytes_sent, protocol, port, msec

The tree under --root is served as it is; the same tree is also served under
the prefix "/slow/" at --slow-rate bytes a second per request (default
262144), for transfers that must still be running when a test looks at them.

A supervisor process owns nginx and ends it after --max-seconds, when the
--owner-pid process is gone, or on "stop", so nothing outlives a test run.
"stop" returns once nginx and its workers are gone.

Exit status: 0 on success, 1 on failure (the reason on stderr).
"""

import argparse
import json
import os
import secrets
import signal
import socket
import ssl
import subprocess
import sys
import time

START_TIMEOUT_SECONDS = 20
STOP_TIMEOUT_SECONDS = 10
PORT_ATTEMPTS = 5


def fail(message):
    print("content_server: " + message, file=sys.stderr)
    sys.exit(1)


# ---------------------------------------------------------------- processes

def process_alive(pid):
    """True while `pid` runs; a zombie counts as gone."""
    if pid <= 0:
        return False
    try:
        with open("/proc/%d/stat" % pid) as f:
            stat = f.read()
    except OSError:
        return False
    # The state letter follows the parenthesised command name.
    state = stat[stat.rfind(")") + 2:stat.rfind(")") + 3]
    return state not in ("Z", "X", "")


def process_cmdline(pid):
    try:
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            return f.read().split(b"\0")
    except OSError:
        return []


def is_our_supervisor(pid, state):
    args = [a.decode(errors="replace") for a in process_cmdline(pid)]
    return "_supervise" in args and state in args


def is_our_nginx(pid, state):
    args = [a.decode(errors="replace") for a in process_cmdline(pid)]
    return bool(args) and "nginx" in args[0] and any(state in a for a in args)


def wait_gone(pids, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if not any(process_alive(p) for p in pids):
            return True
        time.sleep(0.05)
    return not any(process_alive(p) for p in pids)


# ------------------------------------------------------------- certificates

OPENSSL_CONFIG = """\
[ req ]
distinguished_name = dn
prompt = no
[ dn ]
CN = unused
[ ca ]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
[ localhost ]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = serverAuth
subjectAltName = DNS:localhost, IP:127.0.0.1
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
[ wrong ]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = serverAuth
subjectAltName = DNS:wrong.example
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
"""


def openssl(args, state):
    env = dict(os.environ)
    env.pop("OPENSSL_CONF", None)
    done = subprocess.run(["openssl"] + args, cwd=state, env=env,
                          stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, timeout=60)
    if done.returncode != 0:
        fail("openssl %s failed:\n%s" % (" ".join(args), done.stdout.decode(errors="replace")))


def make_certificates(state):
    """CA, a certificate for localhost/127.0.0.1 and one for wrong.example."""
    config = os.path.join(state, "openssl.cnf")
    with open(config, "w") as f:
        f.write(OPENSSL_CONFIG)
    ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    openssl(["req", "-config", config, "-x509", "-new"] + ec +
            ["-keyout", "ca.key", "-out", "ca.pem", "-days", "30",
             "-subj", "/CN=Launcher Test CA", "-extensions", "ca"], state)
    for name, cn in (("localhost", "localhost"), ("wrong", "wrong.example")):
        openssl(["req", "-config", config, "-new"] + ec +
                ["-keyout", name + ".key", "-out", name + ".csr", "-subj", "/CN=" + cn], state)
        openssl(["x509", "-req", "-in", name + ".csr", "-CA", "ca.pem", "-CAkey", "ca.key",
                 "-set_serial", "0x" + secrets.token_hex(12), "-days", "30",
                 "-extfile", config, "-extensions", name, "-out", name + ".pem"], state)
    for key in ("ca.key", "localhost.key", "wrong.key"):
        os.chmod(os.path.join(state, key), 0o600)


# -------------------------------------------------------------------- nginx

def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def quoted(path):
    return '"' + path.replace("\\", "\\\\").replace('"', '\\"') + '"'


LOG_FORMAT = (
    '{"connection":$connection,"connection_requests":$connection_requests,'
    '"method":"$request_method","uri":"$request_uri","range":"$http_range",'
    '"status":$status,"bytes_sent":$bytes_sent,"body_bytes_sent":$body_bytes_sent,'
    '"protocol":"$server_protocol","port":$server_port,"msec":$msec,'
    '"request_time":$request_time}'
)


def nginx_config(state, root, https_port, wrong_port, slow_rate):
    s = lambda name: quoted(os.path.join(state, name))
    user = "user root;\n" if os.geteuid() == 0 else ""
    common = """
        root {root};
        ssl_protocols TLSv1.2 TLSv1.3;
        location / {{
            try_files $uri =404;
        }}
        location /slow/ {{
            alias {root_slash};
            limit_rate {slow_rate};
        }}
""".format(root=quoted(root), root_slash=quoted(root.rstrip("/") + "/"), slow_rate=slow_rate)
    return """\
# Written by content_server.py; everything nginx writes stays in this folder.
daemon off;
master_process on;
worker_processes 1;
{user}pid {pid};
lock_file {lock};
error_log {error_log} notice;

events {{
    worker_connections 512;
}}

http {{
    default_type application/octet-stream;
    types {{
        application/json json;
        text/plain txt;
        text/html html;
    }}
    client_body_temp_path {tmp}/body;
    proxy_temp_path {tmp}/proxy;
    fastcgi_temp_path {tmp}/fastcgi;
    uwsgi_temp_path {tmp}/uwsgi;
    scgi_temp_path {tmp}/scgi;

    log_format peers escape=json '{log_format}';
    access_log {access_log} peers;

    sendfile on;
    tcp_nopush on;
    server_tokens off;
    keepalive_timeout 75s;
    http2_max_concurrent_streams 128;

    server {{
        listen 127.0.0.1:{https_port} ssl http2;
        server_name localhost 127.0.0.1;
        ssl_certificate {cert};
        ssl_certificate_key {key};
{common}
    }}

    server {{
        listen 127.0.0.1:{wrong_port} ssl http2;
        server_name wrong.example;
        ssl_certificate {wrong_cert};
        ssl_certificate_key {wrong_key};
{common}
    }}
}}
""".format(user=user, pid=s("nginx.pid"), lock=s("nginx.lock"), error_log=s("error.log"),
           tmp=os.path.join(state, "tmp"), log_format=LOG_FORMAT, access_log=s("access.log"),
           https_port=https_port, wrong_port=wrong_port, cert=s("localhost.pem"),
           key=s("localhost.key"), wrong_cert=s("wrong.pem"), wrong_key=s("wrong.key"),
           common=common)


def tls_ready(port, ca_file, host_check):
    """True once `port` completes a TLS handshake that offers HTTP/2."""
    context = ssl.create_default_context(cafile=ca_file)
    context.check_hostname = host_check
    context.set_alpn_protocols(["h2", "http/1.1"])
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=2) as raw:
            with context.wrap_socket(raw, server_hostname="127.0.0.1") as tls:
                return tls.selected_alpn_protocol() == "h2"
    except (OSError, ssl.SSLError):
        return False


def tail(path, limit=4000):
    try:
        with open(path, errors="replace") as f:
            return f.read()[-limit:]
    except OSError:
        return ""


# ---------------------------------------------------------------- commands

def read_server_record(state):
    try:
        with open(os.path.join(state, "server.json")) as f:
            return json.load(f)
    except (OSError, ValueError):
        return None


def command_start(args):
    root = os.path.realpath(args.root)
    state = os.path.realpath(args.state)
    if not os.path.isdir(root):
        fail("no content folder " + root)
    os.makedirs(os.path.join(state, "tmp"), exist_ok=True)
    record = read_server_record(state)
    if record and process_alive(record.get("supervisor_pid", 0)):
        fail("a server already runs for " + state + "; stop it first")
    for stale in ("nginx.pid", "server.json"):
        try:
            os.unlink(os.path.join(state, stale))
        except FileNotFoundError:
            pass
    make_certificates(state)
    ca_file = os.path.join(state, "ca.pem")

    last_error = ""
    for _ in range(PORT_ATTEMPTS):
        https_port = free_port()
        wrong_port = free_port()
        while wrong_port == https_port:
            wrong_port = free_port()
        with open(os.path.join(state, "nginx.conf"), "w") as f:
            f.write(nginx_config(state, root, https_port, wrong_port, args.slow_rate))
        supervise = [sys.executable, os.path.abspath(__file__), "_supervise", "--state", state,
                     "--max-seconds", str(args.max_seconds), "--owner-pid", str(args.owner_pid)]
        with open(os.path.join(state, "supervisor.log"), "ab") as log:
            supervisor = subprocess.Popen(supervise, stdin=subprocess.DEVNULL, stdout=log,
                                          stderr=log, start_new_session=True, close_fds=True)
        deadline = time.monotonic() + START_TIMEOUT_SECONDS
        ready = False
        while time.monotonic() < deadline and supervisor.poll() is None:
            if (tls_ready(https_port, ca_file, True) and
                    tls_ready(wrong_port, ca_file, False)):
                ready = True
                break
            time.sleep(0.05)
        nginx_pid = 0
        try:
            with open(os.path.join(state, "nginx.pid")) as f:
                nginx_pid = int(f.read().strip() or 0)
        except (OSError, ValueError):
            pass
        if ready and nginx_pid:
            result = {
                "https_port": https_port,
                "wrong_host_port": wrong_port,
                "ca_file": ca_file,
                "cert_file": os.path.join(state, "localhost.pem"),
                "key_file": os.path.join(state, "localhost.key"),
                "access_log": os.path.join(state, "access.log"),
                "error_log": os.path.join(state, "error.log"),
                "pid": nginx_pid,
                "supervisor_pid": supervisor.pid,
                "root": root,
                "state": state,
                "slow_prefix": "/slow/",
            }
            with open(os.path.join(state, "server.json"), "w") as f:
                json.dump(result, f)
            print(json.dumps(result), flush=True)
            return
        last_error = tail(os.path.join(state, "error.log")) + tail(
            os.path.join(state, "supervisor.log"))
        stop_processes(state, supervisor.pid, nginx_pid)
        supervisor.wait(timeout=STOP_TIMEOUT_SECONDS)
        if "Address already in use" not in last_error:
            break
    fail("nginx did not start:\n" + last_error)


def stop_processes(state, supervisor_pid, nginx_pid):
    if supervisor_pid and process_alive(supervisor_pid) and is_our_supervisor(supervisor_pid, state):
        try:
            os.kill(supervisor_pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        wait_gone([supervisor_pid], STOP_TIMEOUT_SECONDS)
    # Without its supervisor (killed outright), end nginx's group directly.
    if nginx_pid and process_alive(nginx_pid) and is_our_nginx(nginx_pid, state):
        kill_group(nginx_pid)


def kill_group(pid):
    for sig in (signal.SIGTERM, signal.SIGKILL):
        try:
            os.killpg(pid, sig)
        except (ProcessLookupError, PermissionError):
            return
        if wait_gone([pid], STOP_TIMEOUT_SECONDS / 2):
            # The workers share the group; make sure none is left behind.
            try:
                os.killpg(pid, signal.SIGKILL)
            except (ProcessLookupError, PermissionError):
                pass
            return


def command_stop(args):
    state = os.path.realpath(args.state)
    record = read_server_record(state) or {}
    nginx_pid = record.get("pid", 0)
    if not nginx_pid:
        try:
            with open(os.path.join(state, "nginx.pid")) as f:
                nginx_pid = int(f.read().strip() or 0)
        except (OSError, ValueError):
            nginx_pid = 0
    stop_processes(state, record.get("supervisor_pid", 0), nginx_pid)
    if nginx_pid and not wait_gone([nginx_pid], STOP_TIMEOUT_SECONDS):
        fail("nginx %d did not stop" % nginx_pid)


def command_supervise(args):
    """Owns nginx: ends it at the deadline, with its owner, or on SIGTERM."""
    state = os.path.realpath(args.state)
    stop_requested = []
    signal.signal(signal.SIGTERM, lambda *_: stop_requested.append(True))
    signal.signal(signal.SIGINT, lambda *_: stop_requested.append(True))
    command = ["nginx", "-p", state + "/", "-c", os.path.join(state, "nginx.conf"),
               "-e", os.path.join(state, "error.log")]
    with open(os.path.join(state, "nginx.out"), "ab") as out:
        # Its own process group, so that its workers can be ended with it.
        nginx = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=out, stderr=out,
                                 start_new_session=True, close_fds=True)
    deadline = time.monotonic() + args.max_seconds
    reason = ""
    while True:
        if nginx.poll() is not None:
            print("nginx exited with %s" % nginx.returncode, flush=True)
            return
        if stop_requested:
            reason = "stop requested"
        elif time.monotonic() >= deadline:
            reason = "time limit of %d s reached" % args.max_seconds
        elif args.owner_pid and not process_alive(args.owner_pid):
            reason = "owner %d is gone" % args.owner_pid
        if reason:
            break
        time.sleep(0.1)
    print("stopping nginx: " + reason, flush=True)
    try:
        os.killpg(nginx.pid, signal.SIGTERM)  # fast shutdown
    except ProcessLookupError:
        pass
    try:
        nginx.wait(timeout=STOP_TIMEOUT_SECONDS / 2)
    except subprocess.TimeoutExpired:
        pass
    try:
        os.killpg(nginx.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    nginx.wait()


def main():
    parser = argparse.ArgumentParser(description="nginx HTTPS content server for tests")
    sub = parser.add_subparsers(dest="command", required=True)
    start = sub.add_parser("start")
    start.add_argument("--root", required=True)
    start.add_argument("--state", required=True)
    start.add_argument("--max-seconds", type=int, default=1800)
    start.add_argument("--owner-pid", type=int, default=0)
    start.add_argument("--slow-rate", type=int, default=262144)
    stop = sub.add_parser("stop")
    stop.add_argument("--state", required=True)
    supervise = sub.add_parser("_supervise")
    supervise.add_argument("--state", required=True)
    supervise.add_argument("--max-seconds", type=int, required=True)
    supervise.add_argument("--owner-pid", type=int, default=0)
    args = parser.parse_args()
    if args.command == "start":
        if args.max_seconds <= 0:
            fail("--max-seconds must be positive")
        command_start(args)
    elif args.command == "stop":
        command_stop(args)
    else:
        command_supervise(args)


if __name__ == "__main__":
    main()
