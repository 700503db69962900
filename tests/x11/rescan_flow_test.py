"""Rescan an image from the main window on a real display: the wizard's menu
and the Image menu offer it, the window lists what changed on the disc, Cancel leaves the image
as it was, and Replace puts the new scan in its place keeping the comment
typed on a file."""

import os
import shutil

import x11kit as k


def rescan_window(kodal, main):
    k.click(main.find("tree", "Images tree").find(None, "discA"))
    kodal.choose(main, "Image", "Rescan...")
    window = kodal.window("Rescan of discA")
    rows = [c.name for c in window.find("list", "Differences").find_all("list item")]
    return window, rows


def body(s):
    kodal = s.kodal
    disc = s.folder("a", {"song.mp3": "tune", "docs/report.doc": "r", "old/gone.txt": "g"})
    image = kodal.scan(disc, "Music/discA")
    kodal.cli("comment", image, "docs/report.doc", "my report")
    shutil.rmtree(os.path.join(disc, "old"))
    with open(os.path.join(disc, "added.txt"), "w") as f:
        f.write("new")

    kodal.start()
    # The wizard's menu leads to the rescan of the image the main window shows.
    wizard = kodal.window("Kodal Wizard*")
    k.click(wizard.find("push button", "Next >>"))
    link = wizard.find("link", "Rescan an image")
    s.shot("wizard-menu")
    k.click(link)
    kodal.window("Rescan of discA")
    k.click(kodal.window("Rescan of discA").find("push button", "Cancel"))
    kodal.window_gone("Rescan of discA")
    main = kodal.window("Kodal 0.93*")
    window, rows = rescan_window(kodal, main)
    s.shot("differences")
    for row in ("+ added.txt", "- old/"):
        if row not in rows:
            k.fail("%r is not listed: %s" % (row, rows))
    window.find("label", "1 added, 1 removed, 0 changed.")
    k.click(window.find("push button", "Cancel"))
    kodal.window_gone("Rescan of discA")
    if "added.txt" in kodal.cli("ls", image):
        k.fail("Cancel changed the image")

    window, rows = rescan_window(kodal, main)
    k.click(window.find("push button", "Replace the image"))
    kodal.window_gone("Rescan of discA")
    k.wait_for("the new scan in the image",
               lambda: "added.txt" in kodal.cli("ls", image), 20)
    if kodal.cli("comment", image, "docs/report.doc").strip() != "my report":
        k.fail("the comment typed was lost")
    if "gone" in kodal.cli("ls", image, "-R"):
        k.fail("the removed folder is still in the image")
    # The content list shows the new scan.
    main.find("list item", "added.txt")


k.run("rescan_flow", body)
