"""korlctl through the service against korlctl direct: the same output and exit codes.

Direct is korlctl-sim over three fresh simulated modules like the service's; through the service,
the same program with --service. Readings drift on the service's modules, so they are left out
where a command shows them."""

from __future__ import annotations

import json
import os
import subprocess
from typing import List

import pytest

KORLCTL = os.environ.get("KORLCTL_SIM_BIN", "")
pytestmark = pytest.mark.skipif(not KORLCTL, reason="KORLCTL_SIM_BIN not given")
READINGS = ("voltage", "supplyVoltage", "current")


def run(args: List[str], env: dict) -> subprocess.CompletedProcess:
    return subprocess.run([KORLCTL, *args], env=env, capture_output=True, text=True, timeout=60)


def without_readings(text: str) -> str:
    try:
        data = json.loads(text)
    except ValueError:
        return "\n".join(l for l in text.splitlines()
                         if not l.startswith(("Напряжение", "Ток")))
    if isinstance(data, dict):
        for key in READINGS:
            data.pop(key, None)
    return json.dumps(data, sort_keys=True)


# In this order: the changes come last, since the service's modules keep them.
COMMANDS = [
    ["list"],
    ["list", "--json"],
    ["get"],
    ["get", "-m", "2"],
    ["get", "-m", "000003", "--outputs"],
    ["status", "-m", "1"],
    ["status", "-m", "1", "--json"],
    ["status", "-m", "9"],
    ["set", "address=300", "-m", "1"],
    ["set", "nonsense=1", "-m", "1", "--json"],
    ["set", "relay=on", "address=12", "-m", "1"],
    ["set", "threshold=11000", "-m", "2", "--json"],
]


@pytest.mark.parametrize("args", COMMANDS, ids=[" ".join(c) for c in COMMANDS])
def test_same_output_and_exit_code(fresh_service, tmp_path, args: List[str]) -> None:
    env = dict(os.environ, KORL_LEDGER=str(tmp_path / "direct.sqlite"),
               KORL_SIM_MODULES="serial=000001;serial=000002;serial=000003")
    direct = run(args, env)
    env.update(KORL_SERVICE=fresh_service.socket, KORL_LEDGER=str(tmp_path / "service.sqlite"))
    served = run(["--service", *args], env)
    assert served.returncode == direct.returncode, served.stderr
    assert without_readings(served.stdout) == without_readings(direct.stdout)
    assert served.stderr == direct.stderr


def test_service_required_but_none(tmp_path) -> None:
    env = dict(os.environ, KORL_SERVICE=str(tmp_path / "none.sock"))
    done = run(["--service", "list"], env)
    assert done.returncode == 3 and "служба не отвечает" in done.stderr
