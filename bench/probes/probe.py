#!/usr/bin/env python3
"""The Python side of the probes of bench/probes/run: what they read back (persons in both databases,
passes stored, the passes' answer times from the simulator's log; the databases opened read-only) and
the paced passes they send through the simulator's console.

  probe.py persons HOME PREFIX...   for each ID-number prefix: "PREFIX platform N both M"
                                      (persons live in the platform's database, and of those the ones
                                      whose customize id is also an attendance user)
  probe.py passes HOME              pass records stored
  probe.py memory PID [LOG]         the process's resident memory by kind (from /proc/PID/smaps): "heap X MB,
                                      other anonymous Y MB (largest Z MB), shared memory M MB, files F MB"
                                      (shared: System V, memfd and /dev/shm mappings); with LOG (its stderr),
                                      also the totals of the last malloc_stats() written there: "malloc: in use
                                      U MB of S MB"
  probe.py answers SIMLOG TERM [SINCE]
                                    the answer times of terminal TERM's passes (those sent from SINCE
                                      on, milliseconds since the epoch): "answered N median MS max MS
                                      over100 K unanswered U longest-gap-between-sends MS"
  probe.py site EMPTY SITE          the "SITE | name | value" lines of the site probe's runs on an empty
                                      folder (file EMPTY) and on the large site (file SITE): for each
                                      name, "FIGURE | name | site's median (empty's median, ratio) | goal"
                                      (the attendance walk's lines start "att ")
  probe.py cycle SECONDS DWELL      for SECONDS, clicks through the pages of the navigation panel of the
                                      platform on the display DISPLAY (1920 x 1080), through XTest: each
                                      group opened, each of its pages shown for DWELL seconds, the group
                                      closed, then the home page; "pages shown: N" at the end
  probe.py pace RATE COUNT FIRST LAST PERSONS [pic=FILE]
                                      COUNT console lines "pass T ID [pic=FILE]" on stdout, RATE a
                                      second, by terminals FIRST..LAST in turn, each passing its persons
                                      T*1000+1..T*1000+PERSONS in turn (with PERSONS above a terminal's
                                      passes a second, none passes twice in one second)
"""
import re
import signal
import sqlite3
import statistics
import sys
import time


def query(path, sql, args=()):
    db = sqlite3.connect("file:%s?mode=ro" % path, uri=True, timeout=30)
    try:
        return db.execute(sql, args).fetchall()
    finally:
        db.close()


def persons(home, prefixes):
    data = home + "/Data/data/"
    try:
        rows = query(data + "PersonItemEx.db",
                     "SELECT szIDCard, dwCustomizeID FROM PersonItemTable WHERE dwbDelete = 0")
        users = {int(r[0]) for r in query(data + "vxattendance.db", "SELECT USERID FROM tb_USERINFO")
                 if str(r[0]).isdigit()}
    except sqlite3.Error:
        rows, users = [], set()
    out = []
    for p in prefixes:
        mine = [r for r in rows if str(r[0]).startswith(p)]
        out.append("%s platform %d both %d" % (p, len(mine), sum(1 for r in mine if int(r[1]) in users)))
    print(" ".join(out))


def passes(home):
    try:
        print(query(home + "/Data/data/RecordItemEx.db",
                    "SELECT COUNT(*) FROM RecordItemTable WHERE dwbDelete = 0")[0][0])
    except sqlite3.Error:
        print(0)


def memory(pid, log=None):
    # Rss by mapping: the main heap, anonymous mappings (other threads' malloc arenas, blocks mapped on
    # their own, thread stacks, X shared memory without a name) and file-backed ones.
    kinds = {"heap": 0, "anon": 0, "shared": 0, "file": 0}
    largest = current = 0
    kind = None
    with open("/proc/%s/smaps" % pid) as f:
        for line in f:
            head = re.match(r"[0-9a-f]+-[0-9a-f]+ \S+ \S+ \S+ \S+\s*(.*)$", line)
            if head:
                name = head.group(1)
                kind = "heap" if name == "[heap]" else \
                    "shared" if name.startswith(("/SYSV", "/memfd:", "/dev/shm/")) else \
                    "file" if name.startswith("/") else \
                    "anon" if name == "" or name.startswith("[anon") else None
                current = 0
            elif line.startswith("Rss:") and kind:
                current = int(line.split()[1])
                kinds[kind] += current
                if kind == "anon":
                    largest = max(largest, current)
    out = "heap %.1f MB, other anonymous %.1f MB (largest %.1f MB), shared memory %.1f MB, files %.1f MB" % (
        kinds["heap"] / 1024, kinds["anon"] / 1024, largest / 1024, kinds["shared"] / 1024, kinds["file"] / 1024)
    if log:
        # malloc_stats() ends with "Total (incl. mmap):", "system bytes = N", "in use bytes = N".
        with open(log, errors="replace") as f:
            text = f.read()
        m = re.findall(r"Total \(incl\. mmap\):\s*system bytes\s*=\s*(\d+)\s*in use bytes\s*=\s*(\d+)", text)
        if m:
            out += "; malloc: in use %.1f MB of %.1f MB" % (int(m[-1][1]) / 1048576, int(m[-1][0]) / 1048576)
    print(out)


def answers(log, term, since=0):
    # "ts=S.mmm term=T dir=out type=EVENT seq=N result=sent event=0 ..." and "... dir=in type=EVENT seq=N";
    # the answer may be logged before the send's line, so each is paired by its sequence number.
    line_re = re.compile(r"ts=(\d+)\.(\d{3}) term=(\d+) dir=(out|in) type=EVENT seq=(\d+) result=\S+(.*)")
    sent, answered = {}, {}
    with open(log, errors="replace") as f:
        for line in f:
            m = line_re.match(line)
            if not m or m.group(3) != term or m.group(5) == "0":
                continue
            ms = int(m.group(1)) * 1000 + int(m.group(2))
            if m.group(4) == "in":
                answered.setdefault(m.group(5), ms)
            elif " event=0 " in m.group(6) + " " and ms >= since:
                sent[m.group(5)] = ms
    times = sorted(max(0, answered[s] - t) for s, t in sent.items() if s in answered)
    sends = sorted(sent.values())
    gap = max((b - a for a, b in zip(sends, sends[1:])), default=0)
    print("answered %d median %s max %s over100 %d unanswered %d longest-gap-between-sends %d" % (
        len(times), statistics.median_low(times) if times else "-", times[-1] if times else "-",
        sum(1 for t in times if t > 100), len(sent) - len(times), gap))


def site_figures(path):
    found = {}
    try:
        with open(path, errors="replace") as f:
            for line in f:
                parts = [p.strip() for p in line.split("|")]
                if len(parts) == 3 and parts[0] == "SITE":
                    m = re.match(r"-?[0-9.]+", parts[2])
                    if m:
                        found.setdefault(parts[1], []).append(float(m.group(0)))
    except OSError:
        pass
    return found


def site_goal(name):
    # The goals a large site's start and pages are held to (absolute, or against the empty folder's).
    if name.startswith("att ") and name.endswith("away from the event loop (ms)"):
        return "<= 200 ms (a fault from 2 000 ms)"
    if name.startswith("att ") and name.endswith("peak resident (MB)"):
        return "<= 120 MB"
    if name.startswith("att "):
        return "-"
    if name.endswith("every page built (ms)") or "first picture" in name:
        return "<= 1.5x empty"
    if "peak" in name and name.startswith(("start:", "program:")):
        return "<= 120 MB"
    if "steady" in name or "resident 10 s later" in name:
        return "< 100 MB"
    if name.startswith("page ") and name.endswith("(ms)"):
        return "<= 200 ms"
    if name.startswith("page ") and name.endswith("(MB)"):
        return "<= 10 MB"
    if name.startswith("export") and "peak" in name:
        return "<= 50 MB"
    return "-"


def site(empty_path, site_path):
    # A figure to one decimal, without a trailing ".0" and never in exponent form (2250000 rows).
    def shown(v):
        return ("%.1f" % v).rstrip("0").rstrip(".")

    empty, large = site_figures(empty_path), site_figures(site_path)
    for name, values in large.items():
        value = statistics.median(values)
        base = statistics.median(empty[name]) if name in empty else None
        text = shown(value)
        if base is not None:
            text += " (empty %s" % shown(base)
            if base > 0 and name.endswith("(ms)"):
                text += ", %.2fx" % (value / base)
            text += ")"
        print("FIGURE | site: %s | %s | %s" % (name, text, site_goal(name)))


def pace(rate, count, first, last, persons, extra):
    terminals = last - first + 1
    start = time.monotonic()
    for i in range(count):
        t = first + i % terminals
        person = t * 1000 + 1 + (i // terminals) % persons
        try:
            sys.stdout.write(" ".join(["pass", str(t), str(person)] + extra) + "\n")
            sys.stdout.flush()
        except BrokenPipeError:  # the simulator has ended
            sys.stderr.close()
            return
        wait = start + (i + 1) / rate - time.monotonic()
        if wait > 0:
            time.sleep(wait)


# The navigation panel's buttons on a 1920 x 1080 screen: the panel stands below the title band (0.081 of
# the height), its group buttons at x 13 and its items at x 31 (app/MainControlPanelDlg.cpp). A round opens
# each group, shows each of its pages, closes it, and shows the home page; the data clearance page (its
# buttons are never pressed) is shown like the others.
PANEL_TOP = int(0.081 * 1080)
ROUND = [
    # (the group's y while every group is closed, the y of its items once it is open)
    (48, [81, 108, 135]),                                 # devices: centre link, terminals, access
    (91, [124, 151, 178]),                                # personnel: departments, staff, visitors
    (134, [167, 194, 221]),                               # records: passes, visitors' passes, snapshots
    (177, [210, 237, 264, 291, 318, 345, 372, 399, 426]),  # attendance
    (220, [253, 280, 307, 334]),                          # system
]


def cycle(seconds, dwell):
    # The clicks go through the XTest extension of the display in DISPLAY (the platform's virtual one).
    import ctypes
    x11 = ctypes.CDLL("libX11.so.6")
    xtst = ctypes.CDLL("libXtst.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]
    xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
    display = x11.XOpenDisplay(None)
    if not display:
        sys.exit("cycle: the display cannot be opened")
    end = time.monotonic() + seconds
    shown = 0

    def click(x, y):
        xtst.XTestFakeMotionEvent(display, -1, x + 30, PANEL_TOP + y + 10, 0)
        xtst.XTestFakeButtonEvent(display, 1, 1, 0)
        xtst.XTestFakeButtonEvent(display, 1, 0, 0)
        x11.XFlush(display)

    def dwell_on(x, y):
        nonlocal shown
        click(x, y)
        shown += 1
        time.sleep(dwell)
        return time.monotonic() < end

    while True:
        for group, items in ROUND:
            click(13, group)  # opens it
            time.sleep(0.3)
            for item in items:
                if not dwell_on(31, item):
                    print("pages shown: %d" % shown)
                    return
            click(13, group)  # closes it
            time.sleep(0.3)
        if not dwell_on(13, 5):  # the home page
            print("pages shown: %d" % shown)
            return


if __name__ == "__main__":
    # Ctrl+C ends it as it ends the probe around it, quietly (no traceback).
    signal.signal(signal.SIGINT, signal.SIG_DFL)
    what = sys.argv[1] if len(sys.argv) > 1 else ""
    if what == "persons" and len(sys.argv) > 3:
        persons(sys.argv[2], sys.argv[3:])
    elif what == "passes" and len(sys.argv) == 3:
        passes(sys.argv[2])
    elif what == "pace" and len(sys.argv) >= 7:
        pace(float(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5]), int(sys.argv[6]),
             sys.argv[7:])
    elif what == "answers" and len(sys.argv) in (4, 5):
        answers(sys.argv[2], sys.argv[3], int(sys.argv[4]) if len(sys.argv) == 5 else 0)
    elif what == "site" and len(sys.argv) == 4:
        site(sys.argv[2], sys.argv[3])
    elif what == "memory" and len(sys.argv) in (3, 4):
        memory(sys.argv[2], sys.argv[3] if len(sys.argv) == 4 else None)
    elif what == "cycle" and len(sys.argv) == 4:
        cycle(float(sys.argv[2]), float(sys.argv[3]))
    else:
        sys.exit(__doc__)
