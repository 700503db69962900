"""Create an image from the create dialog and answer the done box with the
mouse: the box's button is pressed with the pointer drifting over it, as a
hand does, and Kodal must still be there after the hint delay has passed."""

import os
import time

import x11kit as k


def body(s):
    disc = s.folder("disc1", {"CD1/track01.mp3": "tune"})
    source = s.folder("info", {"a.txt": "alpha", "pages/b.txt": "beta"})
    s.kodal.scan(disc, "Music/disc1")
    s.kodal.start()
    s.kodal.window("Kodal Wizard*")
    k.key("Escape")
    main = s.kodal.window("Kodal 0.93*")

    k.click(main.find("push button", "Create new image"))
    dialog = s.kodal.window("Create image")
    k.click(dialog.find("combo box", "Source").find("text"))
    k.type_text(source)
    k.click(dialog.find("text", "Base name"))
    k.type_text("Info")
    for box in ("Eject CD", "Close window", "Report"):
        if not dialog.find("check box", box).checked():
            k.fail("%s is not ticked by default" % box)
    k.click(dialog.find("link", "Start scan"))

    done = s.kodal.message_box("Scan is done.")
    k.click(done.find("push button", "OK"))
    # The hint delay is half a second: a hint kept for the deleted button
    # would fire here.
    time.sleep(2)
    s.kodal.check_alive()
    s.kodal.window_gone("Create image")
    image = os.path.join(s.kodal.images, "Info.fsi.kvs")
    if not os.path.exists(image):
        k.fail("the new image was not saved: " + str(os.listdir(s.kodal.images)))
    tree = main.find("tree", "Images tree")
    tree.find(None, "Info")
    if s.kodal.stop() != 0:
        k.fail("Kodal did not end cleanly after SIGTERM")


k.run("create_flow", body)
