"""The client: one connection to korl-service, JSON-RPC 2.0, one JSON object a line."""

from __future__ import annotations

import json
import os
import socket
import time
from collections import deque
from typing import Any, Deque, Dict, Iterator, List, Optional, Union

PROTOCOL = 1
# What this client calls; a service without one of them is refused at connect.
NEEDED = (
    "modules.list",
    "module.status",
    "module.get",
    "module.set",
    "module.apply",
    "module.identify",
    "readings.subscribe",
    "readings.report",
)
LINE_LIMIT = 16 * 1024 * 1024
# How long a subscription waits for a service that went away to come back (systemd restarts it).
RESTART_WAIT = 10.0


class KorlError(Exception):
    """A refused request: `code` is the service's identifier ("in-use", "no-answer", ...)."""

    def __init__(self, code: str, message: str, data: Optional[Dict[str, Any]] = None) -> None:
        super().__init__(f"{code}: {message}")
        self.code = code
        self.message = message
        self.data = data or {}


class ProtocolMismatch(KorlError):
    """The service speaks another protocol or lacks a capability this client needs."""


def default_socket() -> str:
    """KORL_SERVICE, else $XDG_RUNTIME_DIR/korl/service.sock, as the service finds its own."""
    named = os.environ.get("KORL_SERVICE")
    if named:
        return named
    runtime = os.environ.get("XDG_RUNTIME_DIR")
    if not runtime:
        raise KorlError("no-service", "XDG_RUNTIME_DIR не задана: укажите KORL_SERVICE")
    return os.path.join(runtime, "korl", "service.sock")


class Client:
    """One connection. Reconnects once when the service went away between calls."""

    def __init__(self, path: Optional[str] = None, timeout: float = 30.0,
                 connect_wait: float = 0.0) -> None:
        self.path = path or default_socket()
        self.timeout = timeout
        self.connect_wait = connect_wait
        self._sock: Optional[socket.socket] = None
        self._buffer = b""
        self._next_id = 0
        self._notifications: Deque[Dict[str, Any]] = deque()
        self.capabilities: List[str] = []
        self.version = ""
        self._connect()

    # --- connection ---
    def _connect(self, wait: Optional[float] = None) -> None:
        deadline = time.monotonic() + (self.connect_wait if wait is None else wait)
        while True:
            try:
                sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                sock.settimeout(self.timeout)
                sock.connect(self.path)
                break
            except OSError as e:
                sock.close()
                # A full queue of connections waiting to be taken is a moment's wait.
                if isinstance(e, BlockingIOError) and time.monotonic() < deadline + 5:
                    time.sleep(0.01)
                    continue
                if time.monotonic() >= deadline:
                    raise KorlError("no-service", f"служба не отвечает на {self.path}: {e}") from e
                time.sleep(0.1)
        self._sock = sock
        self._buffer = b""
        hello = self._call("hello", {})
        if hello.get("protocol") != PROTOCOL:
            self.close()
            raise ProtocolMismatch("protocol", f"протокол службы {hello.get('protocol')}, "
                                               f"клиент знает {PROTOCOL}")
        self.capabilities = list(hello.get("capabilities", []))
        self.version = str(hello.get("version", ""))
        missing = [c for c in NEEDED if c not in self.capabilities]
        if missing:
            self.close()
            raise ProtocolMismatch("capabilities", "служба не умеет: " + ", ".join(missing))

    def close(self) -> None:
        if self._sock is not None:
            self._sock.close()
            self._sock = None

    def __enter__(self) -> "Client":
        return self

    def __exit__(self, *exc: object) -> None:
        self.close()

    # --- the wire ---
    def _send(self, obj: Dict[str, Any]) -> None:
        assert self._sock is not None
        self._sock.sendall(json.dumps(obj, ensure_ascii=False).encode("utf-8") + b"\n")

    def _read_message(self) -> Dict[str, Any]:
        assert self._sock is not None
        while b"\n" not in self._buffer:
            chunk = self._sock.recv(65536)
            if not chunk:
                raise ConnectionError("служба закрыла соединение")
            self._buffer += chunk
            if len(self._buffer) > LINE_LIMIT:
                raise KorlError("bad-input", "строка службы слишком длинная")
        line, self._buffer = self._buffer.split(b"\n", 1)
        return json.loads(line.decode("utf-8"))

    def _call(self, method: str, params: Dict[str, Any]) -> Any:
        if self._sock is None:
            raise KorlError("no-service", "соединение закрыто")
        self._next_id += 1
        request_id = self._next_id
        self._send({"jsonrpc": "2.0", "id": request_id, "method": method, "params": params})
        while True:
            message = self._read_message()
            if "id" not in message:
                self._notifications.append(message)
                continue
            if message["id"] != request_id:
                continue  # an answer to an earlier request given up on
            if "error" in message:
                error = message["error"]
                data = error.get("data") or {}
                raise KorlError(str(data.get("error", error.get("code"))),
                                str(data.get("message", error.get("message", ""))), data)
            return message.get("result")

    def call(self, method: str, **params: Any) -> Any:
        """Any method by name; reconnects once if the service went away meanwhile."""
        try:
            return self._call(method, params)
        except (socket.timeout, TimeoutError):  # one and the same from Python 3.10 on
            raise
        except OSError:  # the service restarted, or the connection was cut
            self.close()
            self._connect()
            return self._call(method, params)

    # --- the methods ---
    def modules(self) -> List[Dict[str, Any]]:
        return self.call("modules.list")

    def status(self, module: Any = None) -> Dict[str, Any]:
        return self.call("module.status", **_module(module))

    def get(self, module: Any = None, outputs: bool = False) -> Dict[str, Any]:
        return self.call("module.get", outputs=outputs, **_module(module))

    def set(self, module: Any = None, **changes: Any) -> Dict[str, Any]:
        """korlctl set's keys: set(m, relay=True, address=12, wake_relay=False); "_" is "-"."""
        keys = {k.replace("_", "-"): v for k, v in changes.items()}
        return self.call("module.set", changes=keys, **_module(module))

    def apply(self, module: Any = None, profile: Any = None,
              address_from: Optional[int] = None,
              values: Optional[Union[str, "os.PathLike[str]"]] = None) -> Dict[str, Any]:
        """A profile (a dict, or the file's text) applied and read back. Each unit's own values:
        consecutive addresses from address_from, or the rows of a values CSV file (korlctl's
        --values file: "serial,address,..."), found by the unit's serial number."""
        params: Dict[str, Any] = {"profile": profile, **_module(module)}
        if address_from is not None:
            params["addressFrom"] = address_from
        if values is not None:
            # The service reads the file: it needs the path from its own folder, not ours.
            params["values"] = os.path.abspath(os.fspath(values))
        return self.call("module.apply", **params)

    def identify(self, module: Any = None, seconds: int = 10) -> Dict[str, Any]:
        return self.call("module.identify", seconds=seconds, **_module(module))

    def calibrate(self, module: Any = None, **request: Any) -> Dict[str, Any]:
        return self.call("module.calibrate", **request, **_module(module))

    def ledger(self, **filter: Any) -> Dict[str, Any]:
        return self.call("ledger.query", **filter)

    def readings(self, module: Any = None, events: bool = False) -> Iterator[Dict[str, Any]]:
        """Every status report of the module as it arrives (and, with events, module.event
        notifications too, as {"event": ...}). A service that restarts meanwhile is waited for
        (up to RESTART_WAIT seconds) and subscribed to again. Unsubscribes when the iterator is
        closed."""
        self.call("readings.subscribe", **_module(module))
        try:
            while True:
                try:
                    message = self.next_notification()
                except (socket.timeout, TimeoutError):
                    raise
                except OSError:
                    self.close()
                    self._connect(wait=RESTART_WAIT)
                    self._call("readings.subscribe", _module(module))
                    continue
                if message["method"] == "readings.report":
                    yield message["params"]
                elif events and message["method"] == "module.event":
                    yield message["params"]
        finally:
            if self._sock is not None:
                try:
                    self._call("readings.unsubscribe", _module(module))
                except (KorlError, OSError):
                    pass

    def next_notification(self) -> Dict[str, Any]:
        """The next notification, waiting for it."""
        if self._notifications:
            return self._notifications.popleft()
        while True:
            message = self._read_message()
            if "id" not in message:
                return message


def _module(module: Any) -> Dict[str, Any]:
    return {} if module is None else {"module": module}
