"""Inside an archive, on a real display: a disc holding a zip is scanned by
the installed kodal-cli (its listing helper found in libexec), the search
finds the entry inside the zip with the path through it, Go to enters the
archive and selects the entry, the path label and the info pane say where
one is, Backspace leaves to the archive's row, which says it can be entered,
and Return enters it again."""

import io
import zipfile

import x11kit as k


def zip_bytes(files):
    data = io.BytesIO()
    with zipfile.ZipFile(data, "w") as z:
        for name, text in files.items():
            z.writestr(name, text)
    return data.getvalue()


def body(s):
    kodal = s.kodal
    disc = s.folder("disc17", {
        "backup-2009.zip": zip_bytes({"inner/report.doc": "the report", "b.txt": "b"}),
        "readme.txt": "plain",
    })
    kodal.scan(disc, "Backups/disc17")
    kodal.start()
    kodal.window("Kodal Wizard*")
    k.key("Escape")
    main = kodal.window("Kodal 0.93 - disc17*")

    k.click(main.find("list", "Image window"))
    k.key("ctrl+f")
    search = kodal.window("Search")
    k.click(search.find("combo box", "Search").find("text"))
    k.type_text("report.doc")
    k.key("Return")
    table = search.find(None, "Results")
    cell = table.find("table cell", "/backup-2009.zip/inner/report.doc")

    # Go to enters the archive and selects the entry.
    k.click(cell, repeat=2)
    kodal.window_gone("Search")
    main = kodal.window("Kodal 0.93 - disc17*")
    grid = main.find("list", "Image window")
    hit = grid.find("list item", "report.doc")
    k.wait_for("the entry selected", hit.selected)
    main.find("label", "/backup-2009.zip › inner/")
    k.click(hit)
    main.find("table cell", "backup-2009.zip › inner")
    s.shot("entry")

    # Backspace leaves to the zip's row; Return enters it again.
    k.key("BackSpace")
    main.find("label", "/backup-2009.zip › ")
    k.key("BackSpace")
    main.find("label", "/")
    row = grid.find("list item", "backup-2009.zip, archive: Enter shows what it holds")
    k.click(row)
    k.key("Return")
    main.find("label", "/backup-2009.zip › ")
    grid.find("list item", "inner")
    grid.find("list item", "b.txt")


k.run("archive_flow", body)
