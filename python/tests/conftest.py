"""A korl-service --simulated 3 for the whole session, on a socket in a folder of its own."""

from __future__ import annotations

import os
import subprocess
import tempfile
import time
from typing import Iterator

import pytest

import korl


class Service:
    def __init__(self, binary: str, folder: str) -> None:
        self.binary = binary
        self.folder = folder
        self.socket = os.path.join(folder, "service.sock")
        self.ledger = os.path.join(folder, "ledger.sqlite")
        self.process = subprocess.Popen(
            [binary, "--simulated", "3", "--socket", self.socket, "--ledger", self.ledger],
            stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=open(os.path.join(folder, "log"), "wb"))
        korl.Client(self.socket, connect_wait=10).close()

    def console(self, line: str) -> None:
        """A line for the simulated modules' console."""
        assert self.process.stdin is not None
        self.process.stdin.write(line.encode() + b"\n")
        self.process.stdin.flush()

    def rss_kib(self) -> int:
        with open(f"/proc/{self.process.pid}/status") as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
        return 0

    def log(self) -> str:
        with open(os.path.join(self.folder, "log"), encoding="utf-8", errors="replace") as f:
            return f.read()

    def stop(self) -> None:
        self.process.terminate()
        self.process.wait(10)


def start_service() -> Service:
    binary = os.environ.get("KORL_SERVICE_BIN", "build/src/service/korl-service")
    return Service(binary, tempfile.mkdtemp(prefix="korl-service-test."))


@pytest.fixture(scope="session")
def service() -> Iterator[Service]:
    s = start_service()
    yield s
    s.stop()
    assert s.process.returncode == 0, s.log()


@pytest.fixture(scope="module")
def fresh_service() -> Iterator[Service]:
    """A service of its own whose modules nothing else has changed."""
    s = start_service()
    yield s
    s.stop()
    assert s.process.returncode == 0, s.log()


@pytest.fixture
def client(service: Service) -> Iterator[korl.Client]:
    with korl.Client(service.socket) as c:
        yield c


def wait_for(predicate, seconds: float = 5.0) -> bool:
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if predicate():
            return True
        time.sleep(0.02)
    return predicate()
