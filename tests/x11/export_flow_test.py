"""The export wizard run from the main window, on a real display: a category
chosen, the site written to the folder typed, the browser (a stand-in)
opened on its first page; then every image as a CSV table, which Python's
csv module reads."""

import csv
import os

import x11kit as k


def body(s):
    kodal = s.kodal
    s.stand_ins("xdg-open")
    kodal.scan(s.folder("a", {"song.mp3": "tune", "docs/report.doc": "r"}), "Music/discA")
    kodal.scan(s.folder("b", {"other.txt": "o"}), "discB")
    kodal.start()
    kodal.window("Kodal Wizard*")
    k.key("Escape")
    main = kodal.window("Kodal 0.93*")
    k.click(main.find("push button", "Show Wizard"))
    wizard = kodal.window("Kodal Wizard")
    k.click(wizard.find("link", "Image export"))
    k.click(kodal.window("Kodal Wizard").find("push button", "Next >>"))
    page = kodal.window("Kodal Wizard")
    k.click(page.find("radio button", "Folder export"))
    k.click(page.find("push button", "Next >>"))
    page = kodal.window("Kodal Wizard")
    page.find("label", '" /Music "')
    target = os.path.join(s.work, "site")
    field = page.find("text", "Path to export")
    k.click(field)
    k.key("ctrl+a")
    k.type_text(target)
    k.click(page.find("push button", "Next >>"))
    # The site goes into an "Export" folder of the place chosen.
    site = os.path.join(target, "Export")
    index = os.path.join(site, "index.htm")
    k.wait_for("the site", lambda: os.path.exists(index), 30)
    k.wait_for("the browser", lambda: any(
        c.startswith("xdg-open ") and c.endswith("/site/Export/index.htm") for c in s.calls()), 30)
    page = kodal.window("Kodal Wizard")
    page.find(None, "Progress")
    written = sorted(os.listdir(os.path.join(site, "Files")))
    pages = " ".join(written)
    if "discA" not in pages or "discB" in pages:
        k.fail("the export did not hold the category alone: %s" % written)
    k.click(kodal.window("Kodal Wizard").find("push button", "Close"))
    kodal.window_gone("Kodal Wizard")

    k.click(main.find("push button", "Show Wizard"))
    wizard = kodal.window("Kodal Wizard")
    k.click(wizard.find("link", "Image export"))
    k.click(kodal.window("Kodal Wizard").find("push button", "Next >>"))
    k.click(kodal.window("Kodal Wizard").find("push button", "Next >>"))
    page = kodal.window("Kodal Wizard")
    field = page.find("text", "Path to export")
    k.click(field)
    k.key("ctrl+a")
    k.type_text(target)
    # A combo box reads as its current choice; the label "Format:" names it.
    k.click(page.find("combo box", "HTML pages"))
    k.key("Down")
    k.key("Return")
    k.wait_for("the one-page choice switched off",
               lambda: not page.find("check box", "Each folder in separate file").enabled())
    s.shot("export-csv")
    k.click(page.find("push button", "Next >>"))
    table = os.path.join(target, "Images.csv")
    k.wait_for("the table", lambda: os.path.exists(table), 30)
    k.wait_for("the table opened", lambda: any(
        c.startswith("xdg-open ") and c.endswith("/site/Images.csv") for c in s.calls()), 30)
    with open(table, newline="", encoding="utf-8") as f:
        rows = list(csv.DictReader(f))
    paths = sorted((r["image"], r["path"]) for r in rows)
    if paths != [("discA", "docs"), ("discA", "docs/report.doc"), ("discA", "song.mp3"),
                 ("discB", "other.txt")]:
        k.fail("the table does not list every object: %s" % paths)
    kodal.window("Kodal Wizard").find("text", "Progress")
    k.click(kodal.window("Kodal Wizard").find("push button", "Close"))
    kodal.window_gone("Kodal Wizard")


k.run("export_flow", body)
