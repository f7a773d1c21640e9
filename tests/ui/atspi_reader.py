#!/usr/bin/env python3
"""Reads a running program's status bar, and the column headers of a table, over the accessibility
tree (AT-SPI), as a screen reader does.

    atspi_reader.py --status-name NAME --until TEXT [--table NAME] [--timeout S] [--out FILE]
                    -- program [args...]

Starts the program, finds it on the accessibility bus by its process id, finds the status bar by its
accessible name, and polls it: it notes whether a progress bar inside it was ever showing, then waits
until the pass is over (no progress bar showing) and a text of the status bar equals TEXT, read the
same on two polls in a row. One poll asks for each part separately, so the program may change the
status bar between two of its questions; a second equal read rules out such a torn one. With
--table, the column headers of the table of that accessible name are read at that moment too, as
the table's accessible interface reports them (every column it has, shown or not). Writes
"progress=0|1", one "status=<text>" line per text the status bar shows and one "header=<text>" line
per column header to FILE (or stdout, which the accessibility services started meanwhile share),
then ends the program.

Exit codes: 0 when TEXT was read after the progress was seen; 1 when not (what was read is printed);
77 when no accessibility bus can be reached here (no session bus, no pyatspi), so a test can skip.
Run it inside `dbus-run-session` with QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 for a Qt program.
"""
import argparse
import os
import signal
import subprocess
import sys
import time


def skip(reason):
    print(f"atspi_reader: skipped: {reason}", file=sys.stderr)
    sys.exit(77)


def walk(node, depth=0):
    """Every accessible below node (node included), depth first; nodes that vanish are left out."""
    if node is None or depth > 40:
        return
    yield node
    try:
        count = node.childCount
    except Exception:
        return
    for i in range(count):
        try:
            child = node.getChildAtIndex(i)
        except Exception:
            continue
        yield from walk(child, depth + 1)


def showing(node, pyatspi):
    try:
        return node.getState().contains(pyatspi.STATE_SHOWING)
    except Exception:
        return False


def find_app(desktop, pid):
    for i in range(desktop.childCount):
        try:
            app = desktop.getChildAtIndex(i)
            if app is not None and app.get_process_id() == pid:
                return app
        except Exception:
            continue
    return None


def read_status(app, name, pyatspi):
    """(progress showing, texts shown) of the status bar called name; None when it is not found."""
    for node in walk(app):
        try:
            if node.name != name or node.getRole() != pyatspi.ROLE_STATUS_BAR:
                continue
        except Exception:
            continue
        progress = False
        texts = []
        for part in walk(node):
            if part is node:
                continue
            try:
                role = part.getRole()
            except Exception:
                continue
            if role == pyatspi.ROLE_PROGRESS_BAR:
                progress = progress or showing(part, pyatspi)
            elif role == pyatspi.ROLE_LABEL and showing(part, pyatspi) and part.name:
                texts.append(part.name)
        return progress, texts
    return None


def read_headers(app, name, pyatspi):
    """The column headers of the table called name, in column order; None when it is not found."""
    for node in walk(app):
        try:
            if node.name != name or node.getRole() != pyatspi.ROLE_TABLE:
                continue
            table = node.queryTable()
            headers = []
            for column in range(table.nColumns):
                header = table.getColumnHeader(column)
                headers.append(header.name if header is not None else "")
            return headers
        except Exception:
            continue
    return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--status-name", required=True)
    parser.add_argument("--until", required=True)
    parser.add_argument("--table")
    parser.add_argument("--timeout", type=float, default=30.0)
    parser.add_argument("--out")
    parser.add_argument("program", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    program = args.program[1:] if args.program[:1] == ["--"] else args.program
    if not program:
        parser.error("no program to run")

    if not os.environ.get("DBUS_SESSION_BUS_ADDRESS"):
        skip("no session bus (run inside dbus-run-session)")
    try:
        import pyatspi
        desktop = pyatspi.Registry.getDesktop(0)
        desktop.childCount
    except Exception as error:  # no pyatspi, or no accessibility bus to reach
        skip(f"no accessibility bus: {error}")

    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
    child = subprocess.Popen(program, env=env, start_new_session=True)
    saw_progress = False
    texts = []
    headers = []
    found_bar = False
    previous = None
    done = False
    deadline = time.monotonic() + args.timeout
    try:
        while time.monotonic() < deadline and child.poll() is None:
            app = find_app(desktop, child.pid)
            status = read_status(app, args.status_name, pyatspi) if app is not None else None
            if status is not None:
                found_bar = True
                progress, texts = status
                saw_progress = saw_progress or progress
                if args.table:
                    headers = read_headers(app, args.table, pyatspi)
                    status = (progress, texts, headers)
                if saw_progress and not progress and args.until in texts and status == previous and \
                        headers is not None:
                    done = True
                    break
                previous = status
            time.sleep(0.05)
    finally:
        if child.poll() is None:
            os.killpg(child.pid, signal.SIGTERM)
            try:
                child.wait(5)
            except subprocess.TimeoutExpired:
                os.killpg(child.pid, signal.SIGKILL)
                child.wait()

    report = f"progress={1 if saw_progress else 0}\n" + "".join(f"status={text}\n" for text in texts) + \
        "".join(f"header={text}\n" for text in headers or [])
    if args.out:
        with open(args.out, "w", encoding="utf-8") as out:
            out.write(report)
    print(report, end="")
    if not done:
        why = "the program never showed the status bar on the accessibility bus" if not found_bar else \
            f'no table "{args.table}" was found' if headers is None else \
            f'"{args.until}" was not read after the progress'
        print(f"atspi_reader: {why}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
