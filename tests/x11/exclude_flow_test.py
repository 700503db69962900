"""Exclusions from the create dialog, on a real display: the Options page's
Common junk button fills the Skip names field, the scan leaves those folders
out, and the done box says how many were skipped."""

import os

import x11kit as k


def body(s):
    kodal = s.kodal
    source = s.folder("usb", {"$RECYCLE.BIN/old.txt": "x", "photos/a.jpg": "a", ".Trash-1000/b": "b"})
    kodal.start()
    kodal.window("Kodal Wizard*")
    k.key("Escape")
    main = kodal.window("Kodal 0.93*")

    k.click(main.find("push button", "Create new image"))
    dialog = kodal.window("Create image")
    k.click(dialog.find("combo box", "Source").find("text"))
    k.type_text(source)
    k.click(dialog.find("text", "Base name"))
    k.type_text("Stick")
    k.click(dialog.find("page tab", "Options"))
    skip = dialog.find("text", "Skip names")
    k.click(dialog.find("push button", "Common junk"))
    k.wait_for("the junk offered", lambda: "$RECYCLE.BIN" in skip.text())
    s.shot("options")
    k.click(dialog.find("link", "Start scan"))

    done = kodal.message_box("Scan is done.")
    if not any("2 folders and files were skipped." in n.name for n in done.walk()):
        k.fail("the done box does not say what was skipped")
    k.click(done.find("push button", "OK"))
    kodal.window_gone("Create image")
    listing = kodal.cli("ls", os.path.join(kodal.images, "Stick.fsi.kvs"), "-R", "--tsv")
    if "RECYCLE" in listing or "Trash" in listing or "photos/a.jpg" not in listing:
        k.fail("the image does not leave the junk out:\n" + listing)


k.run("exclude_flow", body)
