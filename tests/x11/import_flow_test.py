"""Import another cataloguer's catalogue on a real display: File › Import
catalogue..., the file typed in, its category given, Preview lists the discs it
will make, Import makes them; the tree shows them at once and the disc the
catalogue lists as lent is on the lending list."""

import os
import shutil

import x11kit as k

HERE = os.path.dirname(os.path.abspath(__file__))


def body(s):
    kodal = s.kodal
    catalogue = os.path.join(s.work, "my discs.hcf")
    shutil.copy(os.path.join(HERE, "..", "fixtures", "import", "cdcat.hcf"), catalogue)

    kodal.start()
    kodal.window("Kodal Wizard*")
    k.key("Escape")
    main = kodal.window("Kodal 0.93*")

    kodal.choose(main, "File", "Import catalogue...")
    window = kodal.window("Import a catalogue")
    k.click(window.find("text", "Catalogue file:"))
    k.type_text(catalogue)
    k.key("Tab")
    category = window.find("text", "Category:")
    k.wait_for("the category named after the file", lambda: category.text() == "my discs")
    k.click(category)
    k.key("ctrl+a")
    k.type_text("Old/CdCat")
    k.click(window.find("push button", "Preview"))
    images = window.find("tree", "Images to be made")
    k.wait_for("the discs listed",
               lambda: [c.name for c in images.find_all("table cell")][:5] ==
               ["Holiday CD", "1", "3", "2", "Piotr"])
    window.find("label", 'A CdCat catalogue: 2 images with 3 folders and 4 files, '
                         'into the category "Old/CdCat".*')
    if os.path.exists(os.path.join(kodal.images, "Old")):
        k.fail("the preview wrote something")
    s.shot("import-preview")
    k.click(window.find("push button", "Import"))
    window.find("label", "Imported from a CdCat catalogue: 2 images*")
    for name in ("Holiday CD", "Work"):
        if not os.path.exists(os.path.join(kodal.images, "Old", "CdCat", name + ".fsi.kvs")):
            k.fail("%s was not made" % name)
    k.click(window.find("push button", "Close"))
    kodal.window_gone("Import a catalogue")

    main = kodal.window("Kodal 0.93*")
    tree = main.find("tree", "Images tree")
    tree.find(None, "Holiday CD")
    tree.find(None, "Work")
    s.shot("import-tree")
    k.click(main.find("push button", "Borrowers"))
    lent = kodal.window("Borrowers")
    rows = [c.name for c in lent.find(None, "Borrowers").find_all("table cell")]
    if "Piotr" not in rows:
        k.fail("the lent disc is not on the lending list: %s" % rows)
    k.key("Escape")
    kodal.window_gone("Borrowers")


k.run("import_flow", body)
