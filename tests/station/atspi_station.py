#!/usr/bin/python3
"""The station window as assistive technology sees it, through AT-SPI: korl-station-demo found by
its accessible name, its controls read by theirs, the start form filled and "Начать" pressed
through AT-SPI actions, a simulated unit plugged in from the demo's panel the same way, its
result read from the banner, and "Стоп" back to the form.

Run inside a D-Bus session of its own on an X server (scripts/stages/48-atspi.sh):
    atspi_station.py PATH/TO/korl-station-demo
"""
import os
import subprocess
import sys
import tempfile
import time
import warnings

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

# Debian 12's libatspi marks the action's name deprecated, with no other way to it yet.
warnings.filterwarnings("ignore", "Atspi.Action.get_action_name is deprecated", DeprecationWarning)

TITLE = "Рабочее место КОРЛ"
PROFILE = """{"format": "korl-profile", "version": 1,
  "settings": {"speed": 19200, "address": 9, "run": "01:00:00", "sleep": "00:05:00",
               "sleep-mode": "modbus", "threshold": 11000},
  "wake": {"relay": true, "24v": false, "rs232": false, "lamp": true}}"""


def fail(message):
    print("atspi: FAILED: " + message, file=sys.stderr)
    sys.exit(1)


def wait_for(what, probe, seconds=15.0):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        found = probe()
        if found:
            return found
        time.sleep(0.1)
    fail("no " + what)


def descendants(acc, depth=0):
    """The control and all below it; one gone meanwhile (a table's row, a label given a new
    object) is left out."""
    if acc is None or depth > 20:
        return
    try:
        children = [acc.get_child_at_index(i) for i in range(acc.get_child_count())]
    except GLib.GError:
        return
    yield acc
    for child in children:
        yield from descendants(child, depth + 1)


def showing(acc):
    return acc.get_state_set().contains(Atspi.StateType.SHOWING)


def find(root, role, name, shown=True):
    """The control of that role and accessible name (only among those on screen when `shown`)."""
    # What the bridge told before may be gone: ask again.
    root.clear_cache()
    for acc in descendants(root):
        try:
            if acc.get_role_name() == role and acc.get_name() == name:
                if not shown or showing(acc):
                    return acc
        except GLib.GError:
            continue
    return None


def need(root, role, name):
    return wait_for(f"{role} «{name}»", lambda: find(root, role, name))


def act(acc, *names):
    """Does the first of the actions `names` the control offers (Qt names them "Press",
    "Toggle", "SetFocus")."""
    offered = [Atspi.Action.get_action_name(acc, i) for i in range(acc.get_n_actions())]
    for wanted in names:
        for i, name in enumerate(offered):
            if name.lower() == wanted.lower():
                acc.do_action(i)
                return
    fail(f"«{acc.get_name()}» offers no {names}: {offered}")


def text_of(acc):
    """What a control says: an edit's text; a label's, which the window puts into its
    description (Qt's bridge offers no text of a label)."""
    if acc.get_role_name() == "label":
        return acc.get_description()
    return acc.get_text(0, acc.get_character_count())


def shown_text(root, role, name):
    """The text of the control on screen, looked up afresh: Qt may give a control a new object
    when its text changes. None while there is none."""
    try:
        acc = find(root, role, name)
        return text_of(acc) if acc else None
    except GLib.GError:
        return None


def set_text(acc, text):
    if not acc.set_text_contents(text):
        fail(f"«{acc.get_name()}» took no text")
    wait_for(f"«{text}» in «{acc.get_name()}»", lambda: text_of(acc) == text, 5)


def main():
    if len(sys.argv) != 2:
        fail("usage: atspi_station.py KORL-STATION-DEMO")
    started = time.monotonic()
    scratch = tempfile.mkdtemp(prefix="korl-atspi.")
    profile = os.path.join(scratch, "line.json")
    with open(profile, "w", encoding="utf-8") as f:
        f.write(PROFILE)
    env = dict(os.environ, HOME=scratch, XDG_RUNTIME_DIR=scratch, QT_QPA_PLATFORM="xcb",
               QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
    demo = subprocess.Popen([sys.argv[1]], env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    try:
        desktop = Atspi.get_desktop(0)

        def station_app():
            for i in range(desktop.get_child_count()):
                app = desktop.get_child_at_index(i)
                if app is not None and app.get_process_id() == demo.pid:
                    return find(app, "filler", TITLE) and app
            return None

        app = wait_for(f"window «{TITLE}»", station_app, 20)
        # The form's controls by their accessible names.
        start = need(app, "push button", "Начать")
        for role, name in [("push button", "Отчёт за смену…"), ("text", "Профиль"),
                           ("text", "Оператор"), ("check box", "Сверять с этикеткой"),
                           ("label", "Что охватывает отчёт")]:
            need(app, role, name)
        # The run's controls are there, not yet shown.
        for role, name in [("label", "Результат"), ("label", "Серийный номер"),
                           ("label", "Причина"), ("label", "Итог"), ("push button", "Стоп"),
                           ("table", "Модули этого запуска")]:
            if not find(app, role, name, shown=False):
                fail(f"no {role} «{name}»")
        if find(app, "push button", "Стоп"):
            fail("«Стоп» shown on the start form")

        set_text(need(app, "text", "Профиль"), profile)
        act(need(app, "radio button", "адреса по порядку с"), "Press", "Toggle")
        set_text(need(app, "text", "Первый адрес"), "20")
        set_text(need(app, "text", "Журнал"), os.path.join(scratch, "ledger.sqlite"))
        set_text(need(app, "text", "Рабочее место"), "L1")
        set_text(need(app, "text", "Оператор"), "Петров")
        act(start, "Press")

        # The run view: its banner waits for a unit.
        stop = need(app, "push button", "Стоп")
        need(app, "table", "Модули этого запуска")
        if find(app, "push button", "Начать"):
            fail("«Начать» still shown after the start")
        need(app, "label", "Результат")

        # A unit plugged in from the demo's panel, through AT-SPI as well.
        set_text(need(app, "text", "Серийный номер нового модуля"), "AT1")
        act(need(app, "push button", "Подключить новый"), "Press")
        wait_for("«ГОТОВО»", lambda: shown_text(app, "label", "Результат") == "ГОТОВО", 20)
        serial = shown_text(app, "label", "Серийный номер")
        if serial != "AT1":
            fail(f"the banner names «{serial}»")
        tally = shown_text(app, "label", "Итог") or ""
        if not tally.startswith("Прошли 1 "):
            fail(f"the tally reads «{tally}»")
        span = shown_text(app, "label", "Что охватывает отчёт") or ""
        if not span.startswith("Отчёт: эта смена, с "):
            fail(f"the report's span reads «{span}»")

        act(stop, "Press")
        need(app, "push button", "Начать")
        print(f"atspi: the station window driven and read through AT-SPI in "
              f"{time.monotonic() - started:.1f} s")
    finally:
        demo.terminate()
        try:
            demo.wait(10)
        except subprocess.TimeoutExpired:
            demo.kill()
            demo.wait()
        subprocess.run(["rm", "-rf", scratch], check=False)


if __name__ == "__main__":
    main()
