"""What the update and language scenarios read of the dialog host and the settings page: the dialog's
window (found by its page's size), the number of text lines of its message, clicks inside it."""
import harness as h

DIALOG_WIDTH = 467
# "Check for updates" and the language box on the settings page, in the main window (English layout).
CHECK_FOR_UPDATES = (634, 396)
LANGUAGE_BOX = (266, 505)
# The result page's message (LbMsg16) inside the dialog.
MESSAGE_BOX = (20, 64, 447, 120)


def dialog(session, what, height, timeout=60):
    """Waits for the dialog host showing a page of the given height, drawn and settled; returns its Win."""
    def shown():
        for w in session.windows():
            if w.w == DIALOG_WIDTH and w.h == height:
                img = h.grab((w.x, w.y, w.x + w.w, w.y + w.h))
                again = h.grab((w.x, w.y, w.x + w.w, w.y + w.h))
                # Drawn (its header is not blank) and not changing.
                if list(img.getdata()) == list(again.getdata()) and len(set(img.getdata())) > 20:
                    return w
        return None
    return h.wait_until(what, shown, timeout, 0.2)


def message_lines(win):
    """The number of text lines in the result page's message: bands of rows holding dark pixels."""
    l, t, r, b = MESSAGE_BOX
    img = h.grab((win.x + l, win.y + t, win.x + r, win.y + b))
    w, hgt = img.size
    px = img.load()
    rows = [any(max(px[x, y]) < 140 for x in range(w)) for y in range(hgt)]
    bands, inside = 0, False
    for row in rows:
        if row and not inside:
            bands += 1
        inside = row
    return bands


def click_in(win, x, y):
    """A click at x, y of the dialog once the dialog is the window under the pointer there."""
    h.click_in(win, win.x + x, win.y + y)


def wait_gone(session, win, timeout=90):
    h.wait_until('the dialog to close', lambda: not any(w.id == win.id for w in session.windows()), timeout,
                 0.2)


def save_dialog(win, name):
    return h.save_screen(name, (win.x, win.y, win.x + win.w, win.y + win.h))
