"""The client's calls against the simulated modules, and two clients on one module."""

from __future__ import annotations

import datetime
import socket
import threading

import pytest

import korl


def test_hello_and_list(client: korl.Client) -> None:
    assert "module.set" in client.capabilities and "simulated" in client.capabilities
    modules = client.modules()
    assert [m["serial"] for m in modules] == ["000001", "000002", "000003"]
    assert all(m["held"] and not m["inUse"] for m in modules)


def test_set_reads_back_and_the_module_keeps_it(service, client: korl.Client) -> None:
    record = client.set("000002", relay=True, address=12, wake_relay=True)
    assert record["result"] == "verified" and record["recorded"] and record["serial"] == "000002"
    # Kept by the service's simulated module for a later client.
    with korl.Client(service.socket) as other:
        status = other.status("000002")
        assert status["outputs"]["relay"] is True and status["states"]["relay"] is True
        assert status["settings"]["address"] == 12 and status["wake"]["relay"] is True
        assert other.get("000002")["settings"]["address"] == 12
    rows = client.ledger(serial="000002")["rows"]
    assert rows and rows[-1]["command"] == "service set" and rows[-1]["result"] == "passed"


def test_apply_profile_and_identify(client: korl.Client) -> None:
    profile = client.get(3)
    profile["settings"]["threshold"] = 11000
    assert client.apply(3, profile=profile, address_from=40)["result"] == "verified"
    status = client.status(3)
    assert status["settings"]["threshold"] == 11000 and status["settings"]["address"] == 40
    assert client.identify(3, seconds=1)["lampAsBefore"] is True


@pytest.mark.parametrize("call, code", [
    (lambda c: c.set(1, nonsense=1), "bad-input"),
    (lambda c: c.set(1, address=1000), "bad-input"),
    (lambda c: c.status("no-such"), "no-module"),
    (lambda c: c.status(), "ambiguous"),
    (lambda c: c.call("no.such.method"), "bad-input"),
    (lambda c: c.apply(1, profile={"format": "other"}), "bad-input"),
    (lambda c: c.calibrate(1, coef=0), "bad-input"),
])
def test_errors_carry_the_identifier(client: korl.Client, call, code: str) -> None:
    with pytest.raises(korl.KorlError) as e:
        call(client)
    assert e.value.code == code and e.value.message


def test_a_silent_module_is_no_answer(service, client: korl.Client) -> None:
    service.console("module 3")
    service.console("answers off")
    try:
        with pytest.raises(korl.KorlError) as e:
            korl.Client(service.socket, timeout=30).status(3)
        assert e.value.code == "no-answer"
    finally:
        service.console("answers on")
        service.console("module 1")


def test_logger_sees_another_clients_change(service) -> None:
    with korl.Client(service.socket) as setter:
        setter.set(1, relay=False)
    seen = {"relay": [], "events": []}
    subscribed = threading.Event()

    def log() -> None:
        with korl.Client(service.socket) as logger:
            for n, message in enumerate(logger.readings(1, events=True)):
                subscribed.set()
                if "event" in message:
                    seen["events"].append(message["event"])
                else:
                    seen["relay"].append(message["outputs"]["relay"])
                if seen["relay"][-1:] == [True] and "changed" in seen["events"] or n > 200:
                    return

    thread = threading.Thread(target=log)
    thread.start()
    assert subscribed.wait(10)
    with korl.Client(service.socket) as setter:
        assert setter.set(1, relay=True)["result"] == "verified"
    thread.join(30)
    assert not thread.is_alive()
    assert seen["relay"][0] is False and seen["relay"][-1] is True
    assert "changed" in seen["events"]


def test_reconnects_after_the_connection_was_lost(client: korl.Client) -> None:
    assert client._sock is not None
    client._sock.shutdown(socket.SHUT_RDWR)  # as a service that restarted leaves it
    assert len(client.modules()) == 3


def test_apply_to_all_hands_out_addresses(client: korl.Client) -> None:
    profile = client.get(1)
    done = client.apply("all", profile=profile, address_from=50)
    assert [u["result"] for u in done["units"]] == ["verified"] * 3
    assert [client.status(n)["settings"]["address"] for n in (1, 2, 3)] == [50, 51, 52]


def test_apply_with_a_values_file(client: korl.Client, tmp_path) -> None:
    values = tmp_path / "line.csv"
    # Semicolons, as a Russian-locale spreadsheet saves it; no row for 000003.
    values.write_text("serial;address;wake-relay\r\n000001;61;off\r\n000002;62;on\r\n")
    profile = client.get(1)
    with pytest.raises(korl.KorlError) as e:
        client.apply("all", profile=profile, values=values)
    assert e.value.code == "refused"
    units = e.value.data["units"]
    assert [u.get("result") for u in units[:2]] == ["verified", "verified"]
    assert units[1]["values"] == {"settings": {"address": 62}, "wake": {"relay": True}}
    assert units[2]["error"] == "refused" and "000003" in units[2]["message"]
    assert [client.status(n)["settings"]["address"] for n in (1, 2)] == [61, 62]
    # One module takes its own row.
    values.write_text("serial,address\n000002,63\n")
    assert client.apply(2, profile=profile, values=str(values))["values"]["settings"] == {
        "address": 63}
    assert client.status(2)["settings"]["address"] == 63


@pytest.mark.parametrize("values, text", [
    ("line.csv", "абсолютный путь"),             # the service's folder is not the client's
    (12, "абсолютный путь"),
    ({"000001": {"address": 1}}, "абсолютный путь"),
    ("{tmp}", "не обычный файл"),                 # a folder
    ("{tmp}/missing.csv", "missing.csv"),
    ("{tmp}/twice.csv", "адрес 5 уже отдан"),     # checked whole before anything is sent
    ("{tmp}/unknown.csv", "неизвестный ключ"),
], ids=["relative", "number", "object", "folder", "missing", "address-twice", "unknown-key"])
def test_bad_values_are_refused(client: korl.Client, tmp_path, values, text: str) -> None:
    (tmp_path / "twice.csv").write_text("serial,address\n000001,5\n000002,5\n")
    (tmp_path / "unknown.csv").write_text("serial,adress\n000001,5\n")
    if isinstance(values, str):
        values = values.replace("{tmp}", str(tmp_path))
    before = client.status(1)["settings"]["address"]
    with pytest.raises(korl.KorlError) as e:
        client.call("module.apply", module=1, profile=client.get(1), values=values)
    assert e.value.code == "bad-input" and text in e.value.message
    assert client.status(1)["settings"]["address"] == before


def test_address_from_and_values_together_are_refused(client: korl.Client, tmp_path) -> None:
    (tmp_path / "v.csv").write_text("serial,address\n000001,5\n")
    with pytest.raises(korl.KorlError) as e:
        client.apply(1, profile=client.get(1), address_from=3, values=tmp_path / "v.csv")
    assert e.value.code == "bad-input" and "вместе" in e.value.message


def test_a_raw_change_is_announced(service) -> None:
    with korl.Client(service.socket) as logger, korl.Client(service.socket) as window:
        events = logger.readings("000002", events=True)
        next(events)  # subscribed
        # A status request changes nothing and is not announced; the relay command is.
        window.call("module.exchange", module="000002", report="00 0d")
        window.call("module.exchange", module="000002", report="00 2c 01")
        changed = None
        for _, message in zip(range(40), events):  # some ten seconds of reports
            if message.get("event") == "changed":
                changed = message
                break
        assert changed is not None
        assert changed["command"] == "relay" and changed["serial"] == "000002"
        assert isinstance(changed["client"], int)
        window.call("module.exchange", module="000002", report="00 2c 00")


def test_a_subscriber_is_told_of_unplug_and_plug(service) -> None:
    with korl.Client(service.socket) as logger:
        events = logger.readings("000003", events=True)
        next(events)  # subscribed, and the first report in
        service.console("unplug 3")
        seen = [m["event"] for m in _events(events, 2, after="unplugged")]
        service.console("plug 3")
        seen += [m["event"] for m in _events(events, 1, after="plugged")]
        assert seen[0] == "unplugged" and seen[-1] == "plugged"
        # The module is held again and answers.
        assert logger.status("000003")["serial"] == "000003"


def _events(iterator, count: int, after: str):
    found = []
    for message in iterator:
        if "event" in message:
            found.append(message)
            if message["event"] == after or len(found) >= count + 3:
                return found
    return found


def test_calibrate_and_a_raw_exchange(client: korl.Client) -> None:
    assert client.calibrate(2, coef=1100)["coef"] == 1100
    assert client.status(2)["calibration"]["coef"] == 1100
    # The status request as the module's own report: the answer is its status report.
    answer = bytes.fromhex(client.call("module.exchange", module=2, report="00 0d")["report"])
    assert len(answer) == 65 and answer[0] == 0
    assert answer[-2:] == b"\x0d\x0d"  # the marks of a status answer


def test_readings_go_on_across_a_restart() -> None:
    from conftest import Service, start_service

    first = start_service()
    second = None
    try:
        with korl.Client(first.socket) as c:
            readings = c.readings("000001")
            assert next(readings)["serial"] == "000001"
            first.stop()
            second = Service(first.binary, first.folder)  # the same socket
            restarted = datetime.datetime.now().astimezone()
            # Reports read before the stop may wait in the socket: one from the new service.
            for _ in range(40):
                reading = next(readings)
                if datetime.datetime.fromisoformat(reading["time"]) >= restarted:
                    break
            else:
                pytest.fail("no report from the restarted service")
    finally:
        (second or first).stop()


def test_apply_passes_over_addresses_other_units_hold(client: korl.Client) -> None:
    """Addresses a profile's earlier applies gave other units (the ledger says which) are not
    handed out again: no run gives one address to two serials."""
    profile = client.get(1)

    def apply(module: object) -> dict:
        return client.call("module.apply", module=module, profile=profile,
                           profileName="held.json", addressFrom=70)

    assert apply(3)["values"] == {"settings": {"address": 70}}
    assert apply(1)["values"] == {"settings": {"address": 71}}  # 70 is 000003's
    done = apply("all")
    assert [u["result"] for u in done["units"]] == ["verified"] * 3
    addresses = [client.status(n)["settings"]["address"] for n in (1, 2, 3)]
    assert len(set(addresses)) == 3, addresses
