#!/usr/bin/env python3
"""Writes a WhereIsIt XML report or a CdCat catalogue (gzip) of N entries:
one disc of folders holding 100 files each, names and dates as those
programs print them.
  gen.py whereisit|cdcat ENTRIES FILE"""
import gzip
import sys

kind, entries, path = sys.argv[1], int(sys.argv[2]), sys.argv[3]
folders = max(1, entries // 101)
per = (entries - folders) // folders


def whereisit(out):
    out.write('<?xml version="1.0" encoding="UTF-8"?>\n<REPORT Title="bench">\n')
    out.write(' <ITEM ItemType="Disk"><NAME>Bench disc</NAME>'
              '<DESCRIPTION>generated</DESCRIPTION></ITEM>\n')
    for f in range(folders):
        out.write(' <ITEM ItemType="Folder"><NAME>folder %05d</NAME><EXT></EXT><SIZE>0</SIZE>'
                  '<DATE>12 January 2003</DATE><DISK>Bench disc</DISK><PATH>\\</PATH></ITEM>\n' % f)
        for i in range(per):
            out.write(' <ITEM ItemType="File"><NAME>track %03d</NAME><EXT>mp3</EXT>'
                      '<SIZE>%d</SIZE><DATE>%d March 2004</DATE><TIME>14:%02d</TIME>'
                      '<DISK>Bench disc</DISK><PATH>\\folder %05d\\</PATH>'
                      '<DESCRIPTION>%s</DESCRIPTION></ITEM>\n'
                      % (i, 1000 + i * 37, 1 + i % 28, i % 60, f, "a song" if i % 10 == 0 else ""))
    out.write('</REPORT>\n')


def cdcat(out):
    out.write('<?xml version="1.0" encoding="UTF-8"?>\n<!DOCTYPE HyperCDCatalogFile>\n'
              '<catalog name="bench" owner="bench" time="2007-03-01 20:00:00">\n'
              ' <media name="Bench disc" number="1" owner="bench" type="CD" '
              'time="2006-08-20 18:30:00">\n  <comment>generated</comment>\n')
    for f in range(folders):
        out.write('  <directory name="folder %05d" time="2006-08-20 18:00:00">\n' % f)
        for i in range(per):
            out.write('   <file name="track %03d.mp3" size="%d,%02d Kb" time="2004-03-%02d 14:%02d:00">'
                      % (i, 1 + i, i % 100, 1 + i % 28, i % 60))
            if i % 10 == 0:
                out.write('<comment>a song</comment>')
            out.write('</file>\n')
        out.write('  </directory>\n')
    out.write(' </media>\n</catalog>\n')


if kind == "whereisit":
    with open(path, "w", encoding="utf-8", buffering=1 << 20) as out:
        whereisit(out)
else:
    with gzip.open(path, "wt", encoding="utf-8", compresslevel=6) as out:
        cdcat(out)
