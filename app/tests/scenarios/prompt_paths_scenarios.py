#!/usr/bin/env python3
"""Scenarios of long program paths in the connection prompt: a folder or file name wider than a line, or a
path longer than the label's three lines, stays inside the label with the program's file name's end on
show, and a program name wider than the header ends in an ellipsis."""
import sys

import harness as h
import lists_scenarios as lists
from prompt_keys_scenarios import text_bands
from prompt_scenarios import QUESTION, prompt_window, settled_prompt

# The path's label (three lines) and the header's program name, in the prompt; the prompt is 467 wide.
PATH_LABEL = (133, 126, 447, 168)
HEADER = (86, 22, 432, 40)
PROMPT_RIGHT = 467
DARK = 140
# Every path ends in this file name's end; a prompt for it alone shows how it looks.
END = 'app.exe'
LONG_NAME = 'AFolderNameWiderThanAnyLineOfThePromptsPathLabel'
PATHS = [
    # A folder name wider than a line: the path still fits the three lines whole.
    'C:\\' + LONG_NAME + '\\' + END,
    # A file name wider than a line (and than the header).
    'C:\\Apps\\AProgramWhoseFileNameIsWiderThanALineOfThePromptsLabel.' + END,
    # Ordinary folders, then a name longer than the three lines together.
    'C:\\Program Files\\Some Vendor\\' + LONG_NAME * 4 + '\\bin\\' + END,
    # One name without a blank, longer than the three lines.
    'C:\\' + LONG_NAME * 5 + '\\' + END,
    # A file name longer than the three lines (and than the header).
    'D:\\Tools\\' + 'AProgramFileNameThatGoesOnAndOn' * 6 + '.' + END,
]


def ink_columns(img, box):
    px = img.load()
    l, t, r, b = box
    return [x for x in range(l, r) if any(max(px[x, y]) < DARK for y in range(t, b))]


def ink_mask(img, box):
    """The dark ink in box, trimmed to its first and last inked column, as rows of '#' and '.'."""
    cols = ink_columns(img, box)
    if not cols:
        return ()
    px = img.load()
    return tuple(''.join('#' if max(px[x, y]) < DARK else '.' for x in range(cols[0], cols[-1] + 1))
                 for y in range(box[1], box[3]))


def ink_rows(img, x0, x1, box):
    px = img.load()
    return [y for y in range(box[1], box[3]) if any(max(px[x, y]) < DARK for x in range(x0, x1 + 1))]


def ends_in_an_ellipsis(img):
    """Whether the header's ink ends in three dots: three small runs of columns, inked on the same few rows
    in the lower half of the name."""
    runs = []
    for x in ink_columns(img, HEADER):
        if runs and x == runs[-1][1] + 1:
            runs[-1][1] = x
        else:
            runs.append([x, x])
    rows = ink_rows(img, HEADER[0], HEADER[2] - 1, HEADER)
    if len(runs) < 4 or not rows:
        return False
    dots = [ink_rows(img, a, b, HEADER) for a, b in runs[-3:]]
    return (all(b - a <= 2 for a, b in runs[-3:]) and dots[0] == dots[1] == dots[2] and 0 < len(dots[0]) <= 3
            and dots[0][0] > (rows[0] + rows[-1]) // 2)


def shown_rows(mask):
    return tuple(row for row in mask if '#' in row)


def ask(session, path, n):
    session.reg_write({'Rules_old\\p%d' % n: lists.question(path)})
    p = lists.prompt(session, 'the prompt for %s' % path)
    return p, settled_prompt(p)


def answer(session, p):
    h.click(p.x + 405, p.y + 289)  # Block
    h.wait_until('the prompt to close', lambda: prompt_window(session) is None, 30)


def long_paths_fit_the_prompt_with_the_file_name_on_show(session):
    session.start()
    # The file name's end and the header as they look when nothing is shortened.
    p, img = ask(session, END, 0)
    end = ink_mask(img, PATH_LABEL)
    header = ink_mask(img, HEADER)
    if not end or not header:
        raise h.ScenarioFailure('the prompt for %s shows no path or no name' % END)
    answer(session, p)
    for n, path in enumerate(PATHS, 1):
        p, img = ask(session, path, n)
        name = 'prompt-long-path-%d' % n
        h.save_screen(name, (p.x, p.y, p.x + p.w, p.y + p.h))
        l, t, r, b = PATH_LABEL
        beyond = ink_columns(img, (r, t, PROMPT_RIGHT, b))
        if beyond:
            raise h.ScenarioFailure('path %d runs past its label to x %d (see %s.png)' % (n, beyond[-1], name))
        bands = text_bands(img.crop(PATH_LABEL))
        if not bands or len(bands) > 3:
            raise h.ScenarioFailure('path %d shows in the lines %r of its label (see %s.png)' % (n, bands, name))
        # The last line ends in the file name's end, drawn as it is alone.
        line = (l, t + bands[-1][0], r, t + bands[-1][1] + 1)
        last = ink_columns(img, line)[-1]
        tail = ink_mask(img, (last + 1 - len(end[0]), line[1], last + 1, line[3]))
        if shown_rows(tail) != shown_rows(end):
            raise h.ScenarioFailure('path %d does not end in "%s" (see %s.png)' % (n, END, name))
        # The header shows the program's name whole, or cut with an ellipsis: never half a letter.
        if ink_mask(img, HEADER) != header and not ends_in_an_ellipsis(img):
            raise h.ScenarioFailure('the header of path %d is cut without an ellipsis (see %s.png)' % (n, name))
        answer(session, p)
    session.stop()


SCENARIOS = [
    long_paths_fit_the_prompt_with_the_file_name_on_show,
]

if __name__ == '__main__':
    sys.exit(h.run(SCENARIOS, mutex=3632))
