"""Quick creation on a machine with no optical drive, on a real display:
Next with no drive says why, a folder typed as the drive can be scanned with
the Scan button, the disc is named and described (Ctrl+V with nothing on a
fresh display's clipboard first) and its image saved in the folder chosen,
shown with "/"."""

import os

import x11kit as k


def body(s):
    kodal = s.kodal
    kodal.scan(s.folder("a", {"song.mp3": "tune"}), "Music/discA")
    pile = s.folder("pile", {"one.txt": "1", "sub/two.txt": "2"})
    kodal.start()
    kodal.window("Kodal Wizard*")
    k.key("Escape")
    main = kodal.window("Kodal 0.93*")
    k.click(main.find("push button", "Show Wizard"))
    k.click(kodal.window("Kodal Wizard").find("link", "Quick image creation"))
    page = kodal.window("Kodal Wizard")
    drive = page.find("combo box", "Drive").find("text")
    if drive.text():
        k.fail("a drive is offered on a machine without one: %r" % drive.text())
    k.click(page.find("push button", "Next >>"))
    box = kodal.message_box("No optical drive was found.")
    k.click(box.find("push button", "OK"))
    page = kodal.window("Kodal Wizard")
    k.click(page.find("combo box", "Drive").find("text"))
    k.type_text(pile)
    k.click(page.find("push button", "Next >>"))
    page = kodal.window("Kodal Wizard")
    scan = page.find("push button", "Scan")
    k.wait_for("Scan to be enabled", scan.enabled, 5)
    k.click(scan)
    page = kodal.window("Kodal Wizard")
    name = page.find("combo box", "Disc name").find("text")
    places = [c.name for c in page.find_all("combo box")]
    if any("\\" in p for p in places):
        k.fail("the folder list shows a backslash: %s" % places)
    k.click(name)
    k.key("ctrl+a")
    k.type_text("Pile one")
    k.click(page.find("text", "Description"))
    k.key("ctrl+v")
    k.type_text("Odds and ends")
    k.click(page.find("text", "Folder"))
    k.key("ctrl+a")
    k.type_text("/Music")
    k.click(page.find("check box", "There are another disc"))
    k.click(page.find("push button", "Next >>"))
    image = os.path.join(kodal.images, "Music", "Pile one.fsi.kvs")
    k.wait_for("the image", lambda: os.path.exists(image), 20)
    listing = kodal.cli("ls", image, "-R", "--tsv")
    if "sub/two.txt" not in listing:
        k.fail("the image does not hold the folder scanned:\n" + listing)
    info = kodal.cli("info", image)
    if "description:        Odds and ends" not in info:
        k.fail("the description typed is not in the image:\n" + info)


k.run("quick_flow", body)
