#!/usr/bin/env python3
"""A program's page as one file, which runs from the file system and can be
mailed: PROGRAM.html beside the page's index.html, with everything inside.

    single_page.py [--readme TEXT_FILE] SITE PROGRAM [DATA_FILE...]

SITE is the folder of the page (index.html, its scripts, PROGRAM.js,
PROGRAM.wasm, favicon.png, the DATA_FILEs). The scripts are put into the
page, the icon becomes a data: URL, and the module's code and the data files
go in as base64, each in a <script type="application/octet-stream"
data-file="NAME"> before the scripts, where page.js takes them from instead
of fetching them. The web app manifest, which a page from the file system
cannot load, is left out. With --readme, the text of the README that the
title line links to goes in as well (<script type="application/octet-stream"
data-help>, base64), and the link shows that copy: alone, the page has no
README beside it.
"""
import base64
import html
import os
import re
import sys


def fail(why):
    sys.exit("single_page.py: " + why)


def read(site, name):
    try:
        with open(os.path.join(site, name), "rb") as f:
            return f.read()
    except OSError as e:
        fail("%s: %s" % (name, e.strerror))


def inline_script(site, match):
    """<script src="NAME"></script> of a file of the site as the script itself."""
    name = match.group(1)
    if re.match(r"[a-z][a-z0-9+.-]*:|/", name, re.I):
        return match.group(0)  # not a file of the site
    code = read(site, name).decode("utf-8")
    # Inside <script>, the HTML parser ends the script at "</script" and
    # treats "<!--" specially: the one is written so that JavaScript reads it
    # the same, the other cannot be.
    code = re.sub(r"</(script)", r"<\\/\1", code, flags=re.I)
    if "<!--" in code:
        fail(name + ": has <!--, which cannot go inside a <script> unchanged")
    return "<script>" + code + "</script>"


def file_element(name, data):
    return '<script type="application/octet-stream" data-file="%s">%s</script>\n' % (
        html.escape(name), base64.b64encode(data).decode("ascii"))


def main(argv):
    readme = None
    if len(argv) > 2 and argv[1] == "--readme":
        readme, argv = argv[2], argv[:1] + argv[3:]
    if len(argv) < 3:
        fail("usage: single_page.py [--readme TEXT_FILE] SITE PROGRAM [DATA_FILE...]")
    site, program, data_files = argv[1], argv[2], argv[3:]
    page = read(site, "index.html").decode("utf-8")

    def icon(match):
        data = base64.b64encode(read(site, match.group(2))).decode("ascii")
        return match.group(1) + "data:image/png;base64," + data + match.group(3)

    page = re.sub(r'(<link rel="icon"[^>]*href=")([^":]+)(")', icon, page)
    page = re.sub(r'<meta name="mapwalk-app"[^>]*>\n?', "", page)
    page = re.sub(r'<script src="([^"]+)"></script>', lambda m: inline_script(site, m), page)
    files = "".join(file_element(name, read(site, name)) for name in [program + ".wasm"] + data_files)
    if readme:
        files += '<script type="application/octet-stream" data-help>%s</script>\n' % base64.b64encode(
            read(os.path.dirname(readme) or ".", os.path.basename(readme))).decode("ascii")
    first = page.find("<script>")
    if first < 0:
        fail("index.html has no scripts")
    page = page[:first] + files + page[first:]
    out = os.path.join(site, program + ".html")
    with open(out + ".part", "w", encoding="utf-8") as f:
        f.write(page)
    os.replace(out + ".part", out)


if __name__ == "__main__":
    main(sys.argv)
