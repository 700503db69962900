"""The drive change on a real display: the roots of the images under one
folder move to another, the window counts what it will change, and the
images are saved with the new roots."""

import os

import x11kit as k


def body(s):
    kodal = s.kodal
    old = s.folder("media/old", {})
    disc = s.folder("media/old/disc", {"song.mp3": "tune"})
    new = s.folder("media/new", {})
    kodal.scan(disc, "discA")
    kodal.start()
    kodal.window("Kodal Wizard*")
    k.key("Escape")
    main = kodal.window("Kodal 0.93*")
    kodal.choose(main, "Commands", "Change drive letter...")
    window = kodal.window("Drive letter changer")
    source = window.find("combo box", None).find("text")
    k.click(source)
    k.key("ctrl+a")
    k.type_text(old)
    k.click(window.find("text", "Target letter"))
    k.type_text(new)
    window.find("label", "To change: 1 of 1 images*")
    k.click(window.find("link", "Change"))
    k.wait_for("the root to move", lambda: new + "/disc" in kodal.cli(
        "info", os.path.join(kodal.images, "discA.fsi.kvs")), 20)
    k.click(window.find("link", "Close"))
    kodal.window_gone("Drive letter changer")


k.run("drive_flow", body)
