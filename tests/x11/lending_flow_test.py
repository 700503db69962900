"""Lend a disc from the tree and take it back, on a real display: the lend
dialog names the disc with "/", the borrowers window lists the loan, it
outlives a SIGTERM and a new start, and Ctrl+B on the lent disc takes it
back."""

import signal

import x11kit as k


def borrowers(kodal, main):
    k.click(main.find("push button", "Borrowers"))
    window = kodal.window("Borrowers")
    rows = [c.name for c in window.find(None, "Borrowers").find_all("table cell")]
    k.key("Escape")
    kodal.window_gone("Borrowers")
    return rows


def main_window(kodal):
    kodal.start()
    kodal.window("Kodal Wizard*")
    k.key("Escape")
    return kodal.window("Kodal 0.93*")


def body(s):
    kodal = s.kodal
    kodal.scan(s.folder("a", {"song.mp3": "tune"}), "Music/discA")
    main = main_window(kodal)
    tree = main.find("tree", "Images tree")
    k.click(tree.find(None, "discA"))
    k.key("ctrl+b")
    lend = kodal.window("Borrow a disc")
    lend.find("label", "Music/discA")
    k.click(lend.find("text", "Who"))
    k.type_text("Ann")
    k.click(lend.find("link", "Ok"))
    kodal.window_gone("Borrow a disc")
    rows = borrowers(kodal, main)
    if "Music/discA" not in rows or "Ann" not in rows:
        k.fail("the loan is not listed: %s" % rows)

    if kodal.stop(signal.SIGTERM) != 0:
        k.fail("Kodal did not end cleanly")
    main = main_window(kodal)
    rows = borrowers(kodal, main)
    if "Ann" not in rows:
        k.fail("the loan did not outlive the new start: %s" % rows)

    tree = main.find("tree", "Images tree")
    k.click(tree.find(None, "discA"))
    k.key("ctrl+b")
    rows = borrowers(kodal, main)
    if "Ann" in rows:
        k.fail("Ctrl+B on the lent disc did not take it back: %s" % rows)


k.run("lending_flow", body)
