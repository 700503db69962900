"""The language switched in the settings dialog, on a real display: the
main window's menus and a screen reader's names follow at once, and the
choice outlives a new start."""

import signal

import x11kit as k


def body(s):
    kodal = s.kodal
    kodal.scan(s.folder("a", {"song.mp3": "tune"}), "discA")
    kodal.start()
    kodal.window("Kodal Wizard*")
    k.key("Escape")
    main = kodal.window("Kodal 0.93*")
    kodal.choose(main, "Options", "Change settings...")
    settings = kodal.window("Settings")
    k.click(settings.find("page tab", "Language"))
    pack = settings.find("combo box", "Default")
    k.click(pack)
    k.key("r", "Return")
    settings.find("combo box", "Russian")
    k.click(settings.find("link", "Ok"))
    kodal.window_gone("Settings")
    main.find("menu item", "Файл")
    buttons = [n.name for n in main.find_all("push button")]
    if any(name == "Create new image" for name in buttons):
        k.fail("the toolbar still reads English: %s" % buttons)

    if kodal.stop(signal.SIGTERM) != 0:
        k.fail("Kodal did not end cleanly")
    kodal.start()
    kodal.window("*Kodal*")
    k.key("Escape")
    main = kodal.window("Kodal 0.93*")
    main.find("menu item", "Файл")


k.run("language_flow", body)
