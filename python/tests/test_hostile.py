"""Clients that misbehave: each is refused or dropped, and the service goes on serving others."""

from __future__ import annotations

import json
import os
import pwd
import socket
import subprocess
import sys
import time

import pytest

import korl

from conftest import wait_for


def raw(service) -> socket.socket:
    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    s.settimeout(20)
    s.connect(service.socket)
    return s


def read_line(s: socket.socket) -> dict:
    data = b""
    while not data.endswith(b"\n"):
        chunk = s.recv(65536)
        if not chunk:
            break
        data += chunk
    return json.loads(data) if data else {}


def still_serves(service) -> None:
    with korl.Client(service.socket, timeout=5) as c:
        assert len(c.modules()) == 3


@pytest.mark.parametrize("line, code", [
    (b"garbage\n", -32700),
    (b"\xff\xfe{}\n", -32700),
    (b"[1, 2]\n", -32600),
    (b'{"jsonrpc": "2.0", "id": 1}\n', -32600),
    (b'{"jsonrpc": "1.0", "id": 1, "method": "hello"}\n', -32600),
    (b'{"jsonrpc": "2.0", "id": 1, "method": "hello", "params": [1]}\n', -32602),
    (b'{"jsonrpc": "2.0", "id": {}, "method": "hello"}\n', -32600),
])
def test_garbage_is_answered_and_the_connection_stays(service, line: bytes, code: int) -> None:
    with raw(service) as s:
        s.sendall(line)
        answer = read_line(s)
        assert answer["error"]["code"] == code and answer["error"]["data"]["error"] == "bad-input"
        s.sendall(b'{"jsonrpc": "2.0", "id": 7, "method": "hello"}\n')
        assert read_line(s)["result"]["protocol"] == 1


def test_blank_lines_are_skipped(service) -> None:
    with raw(service) as s:
        s.sendall(b'\n\r\n  \n{"jsonrpc": "2.0", "id": 5, "method": "hello"}\n')
        assert read_line(s)["id"] == 5


def test_a_100_mb_line_is_refused_without_being_kept(service) -> None:
    before = service.rss_kib()
    with raw(service) as s:
        chunk = b"x" * (1 << 20)
        try:
            for _ in range(100):
                s.sendall(chunk)
        except (BrokenPipeError, ConnectionResetError):
            pass  # dropped once the limit was passed
        answer = read_line(s)
        assert answer["error"]["code"] == -32600
        try:
            assert s.recv(1) == b""  # and the connection closed
        except ConnectionResetError:
            pass  # closed with what the client had sent still unread
    assert service.rss_kib() - before < 16 * 1024
    still_serves(service)


def test_500_connections_at_once(service) -> None:
    sockets = [raw(service) for _ in range(500)]
    try:
        for i, s in enumerate(sockets):
            s.sendall(json.dumps({"jsonrpc": "2.0", "id": i, "method": "hello"}).encode() + b"\n")
        for i, s in enumerate(sockets):
            assert read_line(s)["id"] == i
    finally:
        for s in sockets:
            s.close()
    still_serves(service)


def test_a_client_that_never_reads_is_dropped_and_others_are_not_slowed(service) -> None:
    hog = raw(service)
    hog.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    hog.sendall(b'{"jsonrpc": "2.0", "id": 1, "method": "readings.subscribe", "params": {"module": 1}}\n')
    request = b'{"jsonrpc": "2.0", "id": 2, "method": "modules.list"}\n'
    try:
        # Answers pile up in the service's queue for it until the service gives up on it.
        hog.setblocking(False)
        for _ in range(20000):
            try:
                hog.send(request * 50)
            except BlockingIOError:
                time.sleep(0.01)
            except (BrokenPipeError, ConnectionResetError):
                break
        started = time.monotonic()
        still_serves(service)
        assert time.monotonic() - started < 2
        assert wait_for(lambda: "не читает" in service.log(), 10)
    finally:
        hog.close()


def test_disconnecting_mid_request_leaves_the_change_recorded(service) -> None:
    service.console("module 2")
    service.console("delay 300")  # the change is still under way when the client goes
    try:
        with raw(service) as s:
            s.sendall(json.dumps({"jsonrpc": "2.0", "id": 1, "method": "module.set",
                                  "params": {"module": 2, "changes": {"threshold": 9999},
                                             "operator": "gone"}}).encode() + b"\n")
            time.sleep(0.1)
    finally:
        pass
    with korl.Client(service.socket) as c:
        def done() -> bool:
            rows = [r for r in c.ledger(serial="000002")["rows"] if r["operator"] == "gone"]
            return bool(rows) and rows[-1]["result"] == "passed"
        assert wait_for(done, 20)
        assert c.status(2)["settings"]["threshold"] == 9999
    service.console("delay 0")
    service.console("module 1")


@pytest.mark.skipif(os.geteuid() != 0, reason="needs root to connect as another user")
def test_another_users_connection_is_refused(service) -> None:
    # The folder keeps others out; opened here so that the peer check alone is left to refuse.
    os.chmod(service.folder, 0o711)
    os.chmod(service.socket, 0o777)
    nobody = pwd.getpwnam("nobody").pw_uid
    # Closed at once: the hello goes nowhere or comes back with nothing, whichever comes first.
    probe = ("import socket,sys\n"
             "s=socket.socket(socket.AF_UNIX); s.settimeout(5); s.connect(sys.argv[1])\n"
             "try:\n"
             "    s.sendall(b'{\"jsonrpc\": \"2.0\", \"id\": 1, \"method\": \"hello\"}\\n')\n"
             "    sys.exit(3 if s.recv(100) else 0)\n"
             "except (BrokenPipeError, ConnectionResetError):\n"
             "    sys.exit(0)\n")
    try:
        done = subprocess.run([sys.executable, "-c", probe, service.socket], user=nobody,
                              capture_output=True, timeout=30)
    finally:
        os.chmod(service.folder, 0o700)
        os.chmod(service.socket, 0o700)
    assert done.returncode == 0, done.stderr  # connected, and closed without an answer
    assert "другой пользователь" in service.log()
    still_serves(service)
