"""Exclusions and checksums on a real display: the settings' Common junk
button fills Skip names, which the create dialog's Options page shows too;
the scan leaves those folders out, the done box says how many were skipped,
and with Keep content checksums ticked the image can be verified against
the disc (a changed byte is found)."""

import os
import subprocess

import x11kit as k


def body(s):
    kodal = s.kodal
    source = s.folder("usb", {"$RECYCLE.BIN/old.txt": "x", "photos/a.jpg": "a", ".Trash-1000/b": "b"})
    kodal.start()
    kodal.window("Kodal Wizard*")
    k.key("Escape")
    main = kodal.window("Kodal 0.93*")

    kodal.choose(main, "Options", "Change settings...")
    settings = kodal.window("Settings*")
    k.click(settings.find("page tab", "Another"))
    k.click(settings.find("push button", "Common junk"))
    s.shot("settings")
    k.click(settings.find("link", "Ok"))
    kodal.window_gone(settings.name)

    k.click(main.find("push button", "Create new image"))
    dialog = kodal.window("Create image")
    k.click(dialog.find("combo box", "Source").find("text"))
    k.type_text(source)
    k.click(dialog.find("text", "Base name"))
    k.type_text("Stick")
    k.click(dialog.find("page tab", "Options"))
    skip = dialog.find("text", "Skip names")
    k.wait_for("the junk chosen in the settings", lambda: "$RECYCLE.BIN" in skip.text())
    before = skip.text()
    k.click(dialog.find("push button", "Common junk"))
    if skip.text() != before:
        k.fail("Common junk offered names twice: %r" % skip.text())
    checksums = dialog.find("check box", "Keep content checksums*")
    k.click(checksums)
    k.wait_for("checksums ticked", checksums.checked)
    s.shot("options")
    k.click(dialog.find("link", "Start scan"))

    done = kodal.message_box("Scan is done.")
    if not any("2 folders and files were skipped." in n.name for n in done.walk()):
        k.fail("the done box does not say what was skipped")
    k.click(done.find("push button", "OK"))
    kodal.window_gone("Create image")
    image = os.path.join(kodal.images, "Stick.fsi.kvs")
    listing = kodal.cli("ls", image, "-R", "--tsv")
    if "RECYCLE" in listing or "Trash" in listing or "photos/a.jpg" not in listing:
        k.fail("the image does not leave the junk out:\n" + listing)
    kodal.cli("verify", image)
    with open(os.path.join(source, "photos", "a.jpg"), "w") as f:
        f.write("b")
    verify = subprocess.run([os.path.join(kodal.prefix, "bin", "kodal-cli"), "verify", image],
                            capture_output=True, text=True)
    if verify.returncode != 1 or "a.jpg" not in verify.stdout:
        k.fail("verify does not find the changed byte: %d %r" % (verify.returncode, verify.stdout))


k.run("exclude_flow", body)
