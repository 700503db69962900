"""Duplicates and comparisons on a real display: Commands › Duplicates...
finds the file on two discs, Go to shows the chosen copy in its image with
the file selected; Image › Compare with disc... lists what changed on the
disc without touching the image, and the list is exported as text."""

import os

import x11kit as k


def body(s):
    kodal = s.kodal
    disc_a = s.folder("a", {"song.mp3": "the same tune", "only-a.txt": "a"})
    disc_b = s.folder("b", {"music/song.mp3": "the same tune", "only-b.txt": "bb"})
    kodal.scan(disc_a, "Music/discA")
    image_b = kodal.scan(disc_b, "Music/discB")
    with open(os.path.join(disc_b, "added.txt"), "w") as f:
        f.write("new")

    kodal.start()
    kodal.window("Kodal Wizard*")
    k.key("Escape")
    main = kodal.window("Kodal 0.93*")

    kodal.choose(main, "Commands", "Duplicates...")
    window = kodal.window("Duplicates")
    size = window.find("spin button", "Files of at least (KB):")
    k.click(size)
    k.key("ctrl+a")
    k.type_text("0")
    k.click(window.find("push button", "Find"))
    window.find("label", "Groups: 1. In copies beyond the first: 13.")
    groups = window.find("tree", "Groups of copies")
    k.click(groups.find("table cell", "song.mp3"))
    k.key("Right")
    copy = groups.find("table cell", "music/song.mp3")
    s.shot("duplicates")
    k.click(copy)
    k.click(window.find("push button", "Go to"))
    kodal.window_gone("Duplicates")
    main = kodal.window("Kodal 0.93 - discB*")
    hit = main.find("list", "Image window").find("list item", "song.mp3")
    if not hit.selected():
        k.fail("Go to did not select the copy")

    kodal.choose(main, "Image", "Compare with disc...")
    diff = kodal.window("Differences between discB and *")
    rows = [c.name for c in diff.find("list", "Differences").find_all("list item")]
    if "+ added.txt" not in rows:
        k.fail("the new file is not listed: %s" % rows)
    diff.find("label", "1 added, 0 removed, 0 changed.")
    s.shot("compare")
    k.click(diff.find("push button", "Export as text..."))
    saved = os.path.join(s.work, "changes.txt")
    chooser = kodal.window("Export as text...")
    k.wait_for("the file name box", lambda: chooser.find("text", None) is not None)
    k.key("ctrl+a")
    k.type_text(saved)
    k.key("Return")
    kodal.window_gone("Export as text...")
    k.wait_for("the exported text", lambda: os.path.exists(saved))
    with open(saved, encoding="utf-8") as f:
        text = f.read()
    if "+ added.txt\n" not in text or "1 added, 0 removed, 0 changed." not in text:
        k.fail("the export does not hold the list: %r" % text)
    k.click(diff.find("push button", "Close"))
    kodal.window_gone("Differences between discB and *")
    if "added.txt" in kodal.cli("ls", image_b):
        k.fail("comparing changed the image")


k.run("duplicates_flow", body)
