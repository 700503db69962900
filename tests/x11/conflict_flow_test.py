"""Two writers on one Images folder, on a real display: Kodal has an image
open and changed, kodal-cli (another process, as another computer's Kodal
would) writes the same file meanwhile; File › Save keeps both versions, tells
the user, and the tree shows the conflict copy beside the image."""

import os
import time

import x11kit as k


def body(s):
    kodal = s.kodal
    image = kodal.scan(s.folder("a", {"song.mp3": "tune", "notes.txt": "n"}), "Music/disc1")

    kodal.start()
    kodal.window("Kodal Wizard*")
    k.key("Escape")
    main = kodal.window("Kodal 0.93 - disc1")
    k.click(main.find("text", "Comment"))
    k.type_text("typed in the window")
    k.click(main.find("tree", "Images tree").find(None, "disc1"))
    main = kodal.window("Kodal 0.93 - disc1 *")

    kodal.cli("comment", image, "notes.txt", "written by the other Kodal")
    kodal.choose(main, "File", "Save")
    box = kodal.message_box('"%s" was changed on disk' % image)
    s.shot("conflict")
    k.key("Return")
    kodal.window_gone(box.name)

    day = time.strftime("%Y-%m-%d")
    copy = os.path.join(kodal.images, "Music", "disc1 (conflict %s).fsi.kvs" % day)
    if not os.path.exists(copy):
        k.fail("no conflict copy: %s" % os.listdir(os.path.dirname(image)))
    if "typed in the window" not in kodal.cli("info", copy):
        k.fail("the copy does not hold the window's change")
    if kodal.cli("comment", image, "notes.txt").strip() != "written by the other Kodal":
        k.fail("the other writer's version was written over")
    tree = main.find("tree", "Images tree")
    tree.find(None, "disc1 (conflict %s)" % day)
    tree.find(None, "disc1")


k.run("conflict_flow", body)
