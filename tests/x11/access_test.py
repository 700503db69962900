"""Every window read as a screen reader reads it, on a real display: each
control a person works with has a name, value labels read their values,
everything lies inside its window, and Tab goes round each dialog through
its controls and links and comes back."""

import os
import time

import x11kit as k

report = []


def check(window, tab=True, must_reach=()):
    problems = k.read_window(window)
    if problems:
        k.fail("%r: %s" % (window.name, "; ".join(sorted(set(problems)))))
    if tab:
        order = k.tab_order(window)
        names = [n.name for n in order]
        for wanted in must_reach:
            if wanted not in names:
                k.fail("Tab never reaches %r in %r: %s" % (wanted, window.name, names))
        report.append("%s: %d controls, Tab: %s" % (window.name, len(list(window.walk())),
                                                     " > ".join(names)))
    else:
        report.append("%s: %d controls" % (window.name, len(list(window.walk()))))


def body(s):
    kodal = s.kodal
    disc = s.folder("disc1", {"CD1/track01.mp3": "tune", "notes.txt": "text", "a/b/c.txt": "ccc"})
    kodal.scan(disc, "Music/disc1")
    kodal.start()
    wizard = kodal.window("Kodal Wizard*")
    check(wizard, must_reach=("Next >>", "Close"))
    k.key("Escape")
    main = kodal.window("Kodal 0.93 - disc1")
    check(main, tab=False)

    # The content grid (the icon style, shown by default) is a list of its
    # rows: a click at a row's reported place selects that row, the keyboard
    # moves the focus a reader follows, and the hidden report table says
    # nothing.
    grid = main.find("list", "Image window")
    items = grid.find_all("list item")
    names = [i.name for i in items]
    if sorted(names) != ["CD1", "a", "notes.txt"]:
        k.fail("the grid reads %s" % names)
    if main.find_all("table", showing_only=False) and any(
            t.name == "Image window" for t in main.find_all("table", showing_only=False)):
        k.fail("the hidden report table is read out")
    target = items[1]
    k.click(target)
    k.wait_for("the clicked row to be selected", target.selected, 5)
    if not target.focused():
        k.fail("the clicked row does not have the focus")
    k.key("Home")
    k.wait_for("Home to focus the first row", items[0].focused, 5)
    if "Press" not in items[0].actions():
        k.fail("a row offers no action to open it")

    k.click(main.find("push button", "Image properties"))
    props = kodal.window('Image properties - "disc1"')
    files = props.find("label", "Files:")
    check(props, must_reach=("Ok", "Cancel", "Name"))
    k.key("Escape")
    kodal.window_gone(props.name)

    k.click(main.find("push button", "Create new image"))
    create = kodal.window("Create image")
    check(create, must_reach=("Start scan", "Close", "Source", "Base name"))
    for page in ("AutoDescription", "Options"):
        k.click(create.find("page tab", page))
        check(create, tab=False)

    k.key("Escape")
    kodal.window_gone("Create image")

    kodal.choose(main, "Options", "Change settings...")
    settings = kodal.window("Settings*")
    check(settings, must_reach=("Ok", "Cancel"))
    k.key("Escape")
    kodal.window_gone(settings.name)

    k.click(main.find("push button", "Search"))
    search = kodal.window("*Search*")
    check(search, must_reach=("Search", "Cancel"))
    k.key("Escape")
    kodal.window_gone(search.name)

    k.click(main.find("push button", "Borrowers"))
    borrowers = kodal.window("Borrowers*")
    check(borrowers)
    k.key("Escape")
    kodal.window_gone(borrowers.name)

    kodal.choose(main, "Commands", "Change drive letter...")
    drive = kodal.window("Drive letter*")
    check(drive)
    k.key("Escape")
    kodal.window_gone(drive.name)

    kodal.choose(main, "Commands", "Duplicates...")
    duplicates = kodal.window("Duplicates")
    k.click(duplicates.find("push button", "Find"))
    check(duplicates, must_reach=("Files of at least (KB):", "Find", "Groups of copies", "Go to", "Close"))
    k.key("Escape")
    kodal.window_gone(duplicates.name)

    kodal.choose(main, "Image", "Compare with disc...")
    differences = kodal.window("Differences between disc1 and *")
    check(differences, must_reach=("Differences", "Export as text...", "Close"))
    k.key("Escape")
    kodal.window_gone(differences.name)

    kodal.choose(main, "File", "Import catalogue...")
    importing = kodal.window("Import a catalogue")
    check(importing, must_reach=("Catalogue file:", "Browse...", "Category:", "Preview",
                                 "Images to be made", "Close"))
    k.key("Escape")
    kodal.window_gone(importing.name)

    kodal.choose(main, "Help", "About...")
    about = kodal.window("About*")
    check(about, tab=False)
    k.key("Escape")
    kodal.window_gone(about.name)

    # A file of the list: its properties, through the Object menu.
    grid = main.find("list", "Image window")
    k.click(grid.find("list item", "notes.txt"))
    kodal.choose(main, "Object", "Properties...")
    objprops = kodal.window("Properties*")
    check(objprops, must_reach=("Ok", "Cancel"))
    k.key("Escape")
    kodal.window_gone(objprops.name)

    # Lending from the tree (Ctrl+B on the image).
    k.click(main.find("tree", "Images tree").find(None, "disc1"))
    k.key("ctrl+b")
    lend = kodal.window("Borrow*")
    check(lend)
    k.key("Escape")
    kodal.window_gone(lend.name)

    # The help window (F1 in the main window; a click gives the window the
    # keyboard again, as there is no window manager to do it).
    k.click(main.find("tree", "Images tree").find(None, "disc1"))
    k.key("F1")
    help_window = kodal.window("*Help*")
    check(help_window, tab=False)
    k.key("Escape")
    kodal.window_gone(help_window.name)

    # The question at the exit, for an image changed and not saved.
    k.click(main.find("text", "Comment"))
    k.type_text("a note")
    k.click(main.find("tree", "Images tree").find(None, "disc1"))
    kodal.choose(main, "File", "Exit")
    question = kodal.message_box("Exit")
    check(question, must_reach=("Yes", "No", "Cancel"))
    k.click(question.find("push button", "Cancel"))
    kodal.window_gone(question.name)

    # The wizard's pages.
    k.click(main.find("push button", "Show Wizard"))
    wizard = kodal.window("Kodal Wizard*")
    check(wizard)
    for link in ("Create image", "Image export"):
        k.click(wizard.find("link", link))
        page = kodal.window("Kodal Wizard*")
        check(page, tab=False)
        k.click(page.find("push button", "<< Back"))

    for line in report:
        print(line)


k.run("access", body)
