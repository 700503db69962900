"""The main window's buttons, menus and keys under real input:
- the toolbar's Open and Play run their actions whatever the list's popup
  last showed;
- Help's local pages can be opened;
- Image properties from the toolbar after a click in the tree shows the
  image shown, Alt+Enter in the tree the tree's image;
- the tree's Ctrl+F and Ctrl+E work with no image shown and after the Image
  menu was opened with none;
- with the tree's buttons hidden, a category still opens."""

import os
import time

import x11kit as k


def body(s):
    kodal = s.kodal
    s.stand_ins("xdg-open", "audacious")
    disc_a = s.folder("a", {"song.mp3": "tune"})
    disc_b = s.folder("b", {"notes.txt": "text"})
    kodal.scan(disc_a, "Music/discA")
    kodal.scan(disc_b, "discB")
    with open(os.path.join(kodal.root, "LICENSE"), "w") as f:
        f.write("licence")

    # Nothing loaded at the start (-clear): no image is shown.
    kodal.args = ["-logs", "-clear"]
    kodal.start()
    kodal.window("Kodal Wizard*")
    k.key("Escape")
    main = kodal.window("Kodal 0.93")
    tree = main.find("tree", "Images tree")
    k.click(main.find("menu item", "Image"))
    k.key("Escape")
    k.click(tree.find(None, "Music"))
    k.key("ctrl+f")
    search = kodal.window("Search")
    if "Music/" not in [c.name for c in search.find_all("combo box")]:
        k.fail("Ctrl+F in the tree did not search the category")
    k.key("Escape")
    kodal.window_gone("Search")
    k.click(tree.find(None, "Music"))
    k.key("ctrl+e")
    wizard = kodal.window("Kodal Wizard*")
    if "/Music" not in [c.name for c in wizard.find_all("combo box")]:
        k.fail("Ctrl+E in the tree did not export the category")
    k.key("Escape")
    kodal.window_gone(wizard.name)

    # Show discB, then select discA in the tree without showing it.
    k.click(tree.find(None, "discB"), repeat=2)
    main = kodal.window("Kodal 0.93 - discB*")
    grid = main.find("list", "Image window")
    # A right click on empty space opens the popup with nothing to open.
    x, y, w, h = grid.extents()
    k.click_at(x + w - 20, y + h - 20, button=3)
    time.sleep(0.3)
    k.key("Escape")
    k.click(grid.find("list item", "notes.txt"))
    # Ctrl+E in the list, after the Image menu was opened with no image.
    k.key("ctrl+e")
    wizard = kodal.window("Kodal Wizard*")
    k.key("Escape")
    kodal.window_gone(wizard.name)
    k.click(grid.find("list item", "notes.txt"))
    k.click(main.find("push button", "Open current folder in the file manager"))
    k.wait_for("the file to be opened", lambda: any(
        c.startswith("xdg-open ") and c.endswith("/b/notes.txt") for c in s.calls()), 10)
    k.click(main.find("push button", "Play current image in Audacious"))
    k.wait_for("the image to be played", lambda: any(
        c.startswith("audacious ") and c.endswith("/b") for c in s.calls()), 10)

    kodal.choose(main, "Help", "Additional", "License agreement")
    k.wait_for("the licence to be opened", lambda: any(
        c.startswith("xdg-open ") and c.endswith("/LICENSE") for c in s.calls()), 10)

    k.click(tree.find(None, "Music"))
    k.key("Right")
    k.click(tree.find(None, "discA"))
    k.click(main.find("push button", "Image properties"))
    props = kodal.window("Image properties*")
    if props.name != 'Image properties - "discB"':
        k.fail("the toolbar showed the properties of %r, not of the image shown" % props.name)
    k.key("Escape")
    kodal.window_gone(props.name)
    k.click(tree.find(None, "discA"))
    k.key("alt+Return")
    props = kodal.window("Image properties*")
    if props.name != 'Image properties - "discA"':
        k.fail("Alt+Enter in the tree showed %r" % props.name)
    k.key("Escape")
    kodal.window_gone(props.name)

    # Hidden tree buttons: a double click still opens a category.
    kodal.choose(main, "Options", "Change settings...")
    settings = kodal.window("Settings")
    k.click(settings.find(None, "Images tree"))
    box = settings.find("check box", "Show buttons")
    if box.checked():
        k.click(box)
    k.click(settings.find("link", "Ok"))
    kodal.window_gone("Settings")
    tree = main.find("tree", "Images tree")
    k.click(tree.find(None, "Music"))
    k.key("Left")
    k.wait_for("Music to close", lambda: not any(
        n.name == "discA" for n in tree.walk()), 5)
    k.click(tree.find(None, "Music"), repeat=2)
    tree.find(None, "discA", timeout=5)


k.run("mainwindow", body)
