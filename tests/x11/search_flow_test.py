"""Search from the tree and Go to, on a real display: the tree's Ctrl+F
presets the place of the category chosen (letter case counts: "rock" is not
"Rock"), places and result paths read with "/", the popup's Information
shows and edits the clicked row's object (not the shown image's), and Go to
shows the hit's image with the hit selected. Ctrl+E presets the export the
same way."""

import os
import signal

import x11kit as k


def body(s):
    kodal = s.kodal
    kodal.scan(s.folder("a", {"song.mp3": "tune", "sub/x.txt": "x"}), "Rock/discA")
    kodal.scan(s.folder("b", {"tune.mp3": "tune", "deep/notes.txt": "x"}), "rock/discB")
    kodal.start()
    kodal.window("Kodal Wizard*")
    k.key("Escape")
    main = kodal.window("Kodal 0.93 - disc*")
    shown = main.name
    tree = main.find("tree", "Images tree")

    # The tree's own search key, on the lower-case category.
    k.click(tree.find(None, "rock"))
    k.key("ctrl+f")
    search = kodal.window("Search")
    where = search.find("combo box", None)
    places = [c.name for c in search.find_all("combo box")]
    if "rock/" not in places:
        k.fail("the search place is not the category chosen: %s" % places)
    what = search.find("combo box", "Search").find("text")
    k.click(what)
    k.type_text("*.mp3")
    k.key("Return")
    table = search.find(None, "Results")
    cell = table.find("table cell", "/tune.mp3")
    paths = [c.name for c in table.find_all("table cell")]
    if any("\\" in p for p in paths):
        k.fail("result paths show a backslash: %s" % paths)
    if any(p == "/song.mp3" for p in paths):
        k.fail("the search covered Rock as well as rock: %s" % paths)

    # Information on the row: the object of the row, in its own image.
    k.click(cell)
    k.click(cell, button=3)
    k.key("Down", "Down", "Return")
    props = kodal.window("Properties")
    props.find("label", "tune.mp3")
    k.click(props.find("text", "Comment"))
    k.type_text("lent to Ann")
    k.click(props.find("push button", "Ok"))
    kodal.window_gone("Properties")
    if kodal.window("Kodal 0.93*").name.rstrip(" *") != shown.rstrip(" *"):
        k.fail("the main window changed its image")

    # Go to: the hit's image shown, the hit selected.
    k.click(table.find("table cell", "/tune.mp3"), repeat=2)
    kodal.window_gone("Search")
    main = kodal.window("Kodal 0.93 - discB*")
    grid = main.find("list", "Image window")
    hit = grid.find("list item", "tune.mp3")
    if not hit.selected():
        k.fail("Go to did not select the hit")
    images = main.find("combo box", None)
    if "\\" in images.name:
        k.fail("the images list shows a backslash: %r" % images.name)

    # The tree's export key presets the category, letter case and all.
    tree = main.find("tree", "Images tree")
    k.click(tree.find(None, "rock"))
    k.key("ctrl+e")
    wizard = kodal.window("Kodal Wizard*")
    chosen = [c.name for c in wizard.find_all("combo box")]
    if "/rock" not in chosen or "/Rock" in chosen:
        k.fail("the export is not preset to rock: %s" % chosen)
    k.key("Escape")
    kodal.window_gone(wizard.name)

    if kodal.stop(signal.SIGTERM) != 0:
        k.fail("Kodal did not end cleanly")
    listing_b = kodal.cli("ls", os.path.join(kodal.images, "rock", "discB.fsi.kvs"), "-R", "--tsv")
    listing_a = kodal.cli("ls", os.path.join(kodal.images, "Rock", "discA.fsi.kvs"), "-R", "--tsv")
    if "lent to Ann" not in listing_b:
        k.fail("the comment did not reach the row's object:\n" + listing_b)
    if "lent to Ann" in listing_a:
        k.fail("the comment went to the image shown:\n" + listing_a)


k.run("search_flow", body)
