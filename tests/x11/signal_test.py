"""SIGTERM ends Kodal within five seconds whatever is open: the first
start's wizard, a menu, a modal question (with an image changed and not
saved), a running scan. Open windows answer Cancel, the scan stops and the
image it would have replaced stays as it was, changed images are saved, the
settings are written, and Kodal ends with status 0."""

import filecmp
import os
import shutil
import signal
import time

import x11kit as k


def terminate(kodal, what):
    began = time.monotonic()
    status = kodal.stop(signal.SIGTERM, timeout=5)
    took = time.monotonic() - began
    if status is None:
        k.fail("Kodal still runs 5 s after SIGTERM with %s open" % what)
    if status != 0:
        k.fail("Kodal ended with %s after SIGTERM with %s open:\n%s" %
               (status, what, kodal.output()[-3000:]))
    if "Signal 15: closing Kodal" not in kodal.log():
        k.fail("no signal line in the log")
    print("SIGTERM with %s open: ended in %.2f s" % (what, took))


def body(s):
    kodal = s.kodal
    settings = os.path.join(kodal.root, "kodal.conf.kvs")
    disc = s.folder("disc1", {"CD1/track01.mp3": "tune", "notes.txt": "text"})
    kodal.scan(disc, "Music/disc1")

    # The first start: the wizard is open before the message loop runs.
    kodal.start()
    kodal.window("Kodal Wizard*")
    terminate(kodal, "the first start's wizard")
    if not os.path.exists(settings):
        k.fail("the settings were not written")

    # A menu held open (the wizard shows at every start until its box is unticked).
    kodal.start()
    kodal.window("Kodal Wizard*")
    k.key("Escape")
    main = kodal.window("Kodal 0.93*")
    k.click(main.find("menu item", "File"))
    main.find("menu item", "Create new...")
    terminate(kodal, "a menu")

    # A modal question over an image changed and not saved.
    os.remove(settings)
    kodal.start()
    kodal.window("Kodal Wizard*")
    k.key("Escape")
    main = kodal.window("Kodal 0.93 - disc1")
    k.click(main.find("text", "Comment"))
    k.type_text("lent to Ann")
    k.click(main.find("tree", "Images tree").find(None, "disc1"))
    kodal.window("Kodal 0.93 - disc1 *")
    k.key("ctrl+Delete")
    kodal.message_box('Move the image "Music')
    terminate(kodal, "a question")
    image = os.path.join(kodal.images, "Music", "disc1.fsi.kvs")
    if not os.path.exists(image):
        k.fail("the question was answered Yes: the image went to the trash")
    if "lent to Ann" not in kodal.cli("info", image):
        k.fail("the changed image was not saved:\n" + kodal.cli("info", image))

    # A scan that would replace an image.
    kept = os.path.join(kodal.images, "Info.fsi.kvs")
    kodal.scan(disc, "Info")
    before = os.path.join(s.work, "Info.before")
    shutil.copy2(kept, before)
    kodal.start()
    kodal.window("Kodal Wizard*")
    k.key("Escape")
    main = kodal.window("Kodal 0.93*")
    k.click(main.find("push button", "Create new image"))
    dialog = kodal.window("Create image")
    k.click(dialog.find("combo box", "Source").find("text"))
    k.type_text("/usr")
    k.click(dialog.find("text", "Base name"))
    k.type_text("Info")
    k.click(dialog.find("link", "Start scan"))
    replace = kodal.message_box('Image file "')
    k.click(replace.find("push button", "Yes"))
    kodal.window("Kodal Progress")
    terminate(kodal, "a scan")
    if not filecmp.cmp(kept, before, shallow=False):
        k.fail("the stopped scan replaced the image")
    log = kodal.log()
    if 'Save file to "' + kept + '"' in log:
        k.fail("the scan was not stopped: it saved its image")


k.run("signal", body)
