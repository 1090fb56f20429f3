"""The README's ten-line test, as it stands there, finding the service through KORL_SERVICE."""

from __future__ import annotations

import pytest

import korl


@pytest.fixture(autouse=True)
def service_by_environment(service, monkeypatch) -> None:
    monkeypatch.setenv("KORL_SERVICE", service.socket)


def test_relay_follows():
    with korl.Client() as c:                       # KORL_SERVICE, else the default socket
        m = c.modules()[0]["serial"]
        assert c.set(m, relay=True, address=12)["result"] == "verified"
        assert c.status(m)["outputs"]["relay"] is True
        reading = next(c.readings(m))              # status reports as they arrive
        assert reading["states"]["relay"] is True
