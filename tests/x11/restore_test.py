"""Minimising a window and bringing it back is no new showing: the settings
dialog keeps the edits not yet applied and the wizard keeps its page."""

import time

import x11kit as k


def minimise_and_restore(kodal, title):
    wid = kodal.x_window(title)
    k.xdotool("windowminimize", "--sync", wid)
    k.wait_for("%r to be minimised" % title, lambda: not any(
        w.name == title for w in kodal.windows()), 10)
    k.xdotool("windowactivate", "--sync", wid)
    return kodal.window(title)


def body(s):
    kodal = s.kodal
    kodal.scan(s.folder("disc1", {"notes.txt": "text"}), "disc1")
    kodal.start()
    kodal.window("Kodal Wizard*")
    k.key("Escape")
    main = kodal.window("Kodal 0.93*")

    kodal.choose(main, "Options", "Change settings...")
    settings = kodal.window("Settings")
    box = settings.find("check box", "Autoload all images")
    before = box.checked()
    k.click(box)
    k.wait_for("the box to change", lambda: box.checked() != before, 5)
    settings = minimise_and_restore(kodal, "Settings")
    if settings.find("check box", "Autoload all images").checked() == before:
        k.fail("the settings dialog lost an edit not yet applied when restored")
    k.click(settings.find("link", "Cancel"))
    kodal.window_gone("Settings")

    k.click(main.find("push button", "Show Wizard"))
    wizard = kodal.window("Kodal Wizard*")
    k.click(wizard.find("link", "Create image"))
    page = kodal.window("Kodal Wizard*")
    heading = [n.name for n in page.find_all("label")][:3]
    title = page.name
    page = minimise_and_restore(kodal, title)
    again = [n.name for n in page.find_all("label")][:3]
    if again != heading:
        k.fail("the wizard went to another page when restored: %s, was %s" % (again, heading))


k.run("restore", body)
