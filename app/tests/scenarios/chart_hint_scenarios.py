#!/usr/bin/env python3
"""Scenarios of the traffic chart's hint at any rate: the shares it shows for a second read the same
whether the second carried a kilobyte each way or more than two gigabytes together."""
import os
import signal
import sys

import harness as h
import shell_scenarios as shell

# A click into the traffic chart opens the hint for the second under the pointer, some ten seconds back;
# a click on the blank right of the charts closes it (main window coordinates).
TRAFFIC_CHART = (550, 420)
BLANK = (650, 470)
# The hint's rows (four processes and "Other"), their tops in the hint window, and their height.
ROW_TOPS = (68, 82, 96, 110, 124)
ROW_H = 13
# Its texts: names, shares and the pairs' slashes grey, the pairs' first values blue.
DARK = 170
# The card inside the hint window: the window reaches past it on the right, and the point's marker shows
# at its left.
CARD = (20, 12)


def dark(px):
    return max(px) < DARK


def blue(px):
    return px[2] > 150 and px[2] - px[0] > 50


def groups(columns, gap=3):
    """Runs of columns no more than `gap` apart, as (first, last)."""
    runs = []
    for x in columns:
        if runs and x - runs[-1][1] <= gap:
            runs[-1][1] = x
        else:
            runs.append([x, x])
    return runs


def mask(px, test, columns, top):
    return tuple(''.join('#' if test(px[x, y]) else '.' for x in columns) for y in range(top, top + ROW_H))


def read_row(img, top):
    """One row as (its share's ink, its pair's first value's ink, where that value starts), the inks as
    rows of '#' and '.'; None when the row is not drawn. A row's grey ink is its name, its share and its
    pair's slash: the share is the one before the slash."""
    px = img.load()
    band = [(x, y) for y in range(top, top + ROW_H) for x in range(CARD[0], img.width - CARD[1])]
    runs = groups(sorted({x for x, y in band if dark(px[x, y])}))
    first_value = sorted({x for x, y in band if blue(px[x, y])})
    if len(runs) < 2 or not first_value:
        return None
    share = mask(px, dark, range(runs[-2][0], runs[-2][1] + 1), top)
    value = mask(px, blue, range(first_value[0], first_value[-1] + 1), top)
    return share, value, first_value[0]


def hint_rows(session, win, name):
    """Opens the hint at the chart's place, saves its picture as `name`, reads the share and the pair's
    start of each row, and closes it again."""
    before = {w.id for w in session.windows()}
    h.click(win.x + TRAFFIC_CHART[0], win.y + TRAFFIC_CHART[1])
    hint = h.wait_until('the chart hint', lambda: next(
        (w for w in session.windows() if w.id not in before and w.w < 400 and w.h < 300), None), 30)
    try:
        box = (hint.x, hint.y, hint.x + hint.w, hint.y + hint.h)

        def drawn():
            img = h.grab(box)
            rows = [read_row(img, top) for top in ROW_TOPS]
            return rows if all(rows) else None

        rows = h.wait_until('the chart hint drawn', drawn, 30, 0.2)
        h.save_screen(name, box)
        return rows
    finally:
        h.click(win.x + BLANK[0], win.y + BLANK[1])
        h.wait_until('the chart hint to close', lambda: all(w.id != hint.id for w in session.windows()), 30)


def steady_traffic(session, service, bytes_each_way):
    """The stand-in service counting `bytes_each_way` every second, received by one process and sent by
    another, in place of the one that ran before."""
    stop_service(service)
    return session._spawn('tools/fakeservice.exe', '--steady', str(bytes_each_way))


def stop_service(service):
    if service is not None and service.poll() is None:
        os.killpg(service.pid, signal.SIGKILL)
        service.wait()


def second_of(session, win, name, not_value=None, left_of=10 ** 6):
    """The hint's rows for a second of the traffic that now runs, asked again until the second under the
    pointer is one of it: its first process's share has two digits (wider than the "0" of the empty fourth
    row), and its first value is not `not_value` (the one of the traffic before) and starts left of
    `left_of`."""
    def read():
        rows = hint_rows(session, win, name)
        (share, value, left), empty = rows[0], rows[3][0]
        return rows if len(share[0]) > len(empty[0]) and value != not_value and left < left_of else None

    return h.wait_until('a second of the traffic of %s under the pointer' % name, read, 90, 1)


def traffic_shares_stay_true_past_two_gigabytes_a_second(session):
    session.start()
    win = shell.open_main(session)
    service = None
    try:
        service = steady_traffic(session, service, 1000)
        rows = second_of(session, win, 'chart-hint-1kb')
        reference = [share for share, _, _ in rows]
        if reference[0] != reference[1] or reference[2] != reference[4]:
            raise h.ScenarioFailure('at 1 KB/s each way the hint does not show 50 %, 50 % and 0 %')
        small_left = rows[0][2]
        for rate in (1100000000, 1333333000):
            service = steady_traffic(session, service, rate)
            kb = '{:,}'.format(rate // 1000)
            name = 'chart-hint-%dkb' % (rate // 1000)
            # Seven digits start far left of a kilobyte's one.
            rows = second_of(session, win, name, rows[0][1], small_left - 20)
            for n, (share, _, _) in enumerate(rows):
                if share != reference[n]:
                    raise h.ScenarioFailure(
                        'at %s KB/s each way row %d of the hint shows another share than at 1 KB/s (see %s.png):'
                        '\n%s\nagainst\n%s' % (kb, n + 1, name, '\n'.join(share), '\n'.join(reference[n])))
    finally:
        stop_service(service)
        session.reg_delete('TraffData')


SCENARIOS = [
    traffic_shares_stay_true_past_two_gigabytes_a_second,
]

if __name__ == '__main__':
    sys.exit(h.run(SCENARIOS, mutex=3631))
