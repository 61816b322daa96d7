#!/usr/bin/python3
"""Checks a report.html that orrindale-host wrote, as a reader's browser would see it.

    check_report.py REPORT [--chromium PROGRAM] [--screenshot PNG] [--tidy PROGRAM]
                    [--expect TEXT]... [--expect-file FILE]...
                    [--summary summary.txt] [--images N] [--frames SECTION=F,F,...]
                    [--cells SECTION:HEADING=TEXT,TEXT,...]
                    [--serious N] [--section ID]... [--no-section ID]...

The page must parse with every element closed in order, load nothing from anywhere (no script,
no external style, image or font), and every picture must be a data URI that decodes to a whole
PNG, and HTML Tidy must find nothing to warn about. Each --expect text (and each line of each
--expect-file) must be in the page's text, as text. With
--summary, every number of the summary must be in the text too. --frames: the frame numbers
that the tables of a section list; --cells: the texts of a table's column of that heading, row by
row; --serious: how many warnings, errors and host problems the
log lists first. The spike table's values are rounded as the summary rounds them: a rate to
whole deg/s, an acceleration to a tenth of a m/s² (and with --summary, each spike the summary
names shows its value there as the summary does). With --chromium, headless Chromium renders the
page 1280 pixels wide: a copy with a probe script appended reports whether each picture loaded,
whether a word of the log's tables was broken inside where it would have fitted its cell, whether
a number or a key (a name with an underscore) in any table, or a word of the spike table (but
after a hyphen), was broken across lines, whether a cell of library calls takes more lines than it holds calls, and
whether anything makes the page wider than the window (--dump-dom); a screenshot must not be
blank, and the page must print to PDF.
"""

import argparse
import base64
import html.parser
import io
import os
import re
import shutil
import subprocess
import sys
import zlib

from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from scratch import scratch_folder  # noqa: E402

VOID = {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "source",
        "track", "wbr"}

failures = []


def fail(text):
    failures.append(text)


class StrictParser(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.stack, self.text, self.images, self.ids = [], [], [], set()
        self.doctype = False
        self.tables = {}  # id of the enclosing section -> rows of its tables
        self.section = None
        self.row = None

    def handle_decl(self, decl):
        self.doctype = self.doctype or decl.lower() == "doctype html"

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag in ("script", "iframe", "object", "embed", "link", "base", "frame"):
            fail(f"element <{tag}> in the page")
        for name, value in attrs:
            if name.startswith("on"):
                fail(f"event handler {name} on <{tag}>")
            if name in ("src", "href", "srcset", "action", "poster", "data") and value is not None \
                    and not value.startswith("data:") and not value.startswith("#"):
                fail(f"<{tag} {name}> refers outside the page: {value[:80]}")
        if tag == "img":
            self.images.append(a)
        if "id" in a:
            if a["id"] in self.ids:
                fail(f"id {a['id']} twice")
            self.ids.add(a["id"])
        if tag == "section":
            self.section = a.get("id")
        if tag == "tr":
            self.row = []
        if tag in ("td", "th") and self.row is not None:
            self.row.append("")
        if tag not in VOID:
            self.stack.append(tag)

    def handle_startendtag(self, tag, attrs):
        if tag not in VOID:
            fail(f"<{tag}/> is not a void element")
        self.handle_starttag(tag, attrs)
        if tag not in VOID:
            self.stack.pop()

    def handle_endtag(self, tag):
        if tag in VOID:
            fail(f"end tag </{tag}> of a void element")
            return
        if not self.stack or self.stack[-1] != tag:
            fail(f"</{tag}> closes <{self.stack[-1] if self.stack else 'nothing'}>")
            if tag in self.stack:
                while self.stack.pop() != tag:
                    pass
            return
        self.stack.pop()
        if tag == "tr" and self.row is not None:
            self.tables.setdefault(self.section, []).append(self.row)
            self.row = None
        if tag == "section":
            self.section = None

    def handle_data(self, data):
        if self.stack and self.stack[-1] in ("style", "title"):
            if self.stack[-1] == "style" and re.search(r"@import|url\s*\(", data):
                fail("the style sheet loads something")
            if self.stack[-1] == "style":
                return
        self.text.append(data)
        if self.row is not None and self.row:
            self.row[-1] += data


def png_size(data, where):
    """Width and height of a PNG that decodes whole; None when it does not."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        fail(f"{where}: not a PNG")
        return None
    try:
        image = Image.open(io.BytesIO(data))
        image.load()
    except Exception as e:  # any decoder fault is a broken picture
        fail(f"{where}: the PNG does not decode: {e}")
        return None
    # The compressed data itself must be whole, to the last chunk.
    chunks, pos, idat = [], 8, b""
    while pos < len(data):
        length = int.from_bytes(data[pos:pos + 4], "big")
        kind = data[pos + 4:pos + 8]
        if kind == b"IDAT":
            idat += data[pos + 8:pos + 8 + length]
        chunks.append(kind)
        pos += 12 + length
    if chunks[-1:] != [b"IEND"]:
        fail(f"{where}: the PNG has no end chunk")
    try:
        zlib.decompress(idat)
    except zlib.error as e:
        fail(f"{where}: the PNG's image data is cut: {e}")
        return None
    return image.size


def chromium(program, report, screenshot, check_dom):
    """Renders the page (a copy with a probe appended) to a screenshot; the DOM after load."""
    # The log's words, cut at blanks, after path separators (where the page lets a path break)
    # and after hyphens, that were broken across lines, but for one wider than half the table, which no
    # column can be given whole.
    split = ("const split=[];for(const td of document.querySelectorAll('#log td')){"
             "const room=td.closest('table').clientWidth/2;"
             "const w=document.createTreeWalker(td,NodeFilter.SHOW_TEXT);"
             "let n;while((n=w.nextNode())){const re=/[^\\s\\/\\\\-]+[\\/\\\\-]?/g;let m;"
             "while((m=re.exec(n.data))){const r=document.createRange();r.setStart(n,m.index);"
             "r.setEnd(n,m.index+m[0].length);const b=[...r.getClientRects()].filter(x=>x.width>0);"
             "const wide=b.reduce((a,x)=>a+x.width,0);"
             "if(new Set(b.map(x=>Math.round(x.top))).size>1&&wide<=room)split.push(m[0])}}}"
             "e.setAttribute('data-split-words',split.slice(0,20).join(' '));")
    # Numbers (standing alone: the digits of a file's name in the log are none) and keys in every
    # table, and every word of the spike table, that lie on more than one line; and the cells of library calls whose lines of text outnumber their calls (a call
    # wrapped over several lines).
    whole = ("const broken=[];const lines=n=>{const tops=new Set();"
             "const w=document.createTreeWalker(n,NodeFilter.SHOW_TEXT);let t;while((t=w.nextNode())){"
             "const r=document.createRange();r.selectNodeContents(t);for(const x of r.getClientRects())"
             "if(x.width>0)tops.add(Math.round(x.top))}return tops.size};"
             "for(const td of document.querySelectorAll('td,th')){"
             "const re=new RegExp('(?<![A-Za-z0-9_.-])[-+]?\\\\d+(?:[.,]\\\\d+)*|\"?[A-Za-z][A-Za-z0-9]*(?:_[A-Za-z0-9]+)+\"?'"
             "+(td.closest('#spikes')?'|[^\\\\s-]+-?':''),'g');"
             "const w=document.createTreeWalker(td,NodeFilter.SHOW_TEXT);let n;"
             "while((n=w.nextNode())){let m;while((m=re.exec(n.data))){"
             "const r=document.createRange();r.setStart(n,m.index);r.setEnd(n,m.index+m[0].length);"
             "const b=[...r.getClientRects()].filter(x=>x.width>0);"
             "if(new Set(b.map(x=>Math.round(x.top))).size>1)broken.push(m[0])}}}"
             "e.setAttribute('data-broken-whole',broken.slice(0,20).join(' '));"
             "const tall=[];for(const c of document.querySelectorAll('#spikes td.calls')){"
             "const calls=c.textContent.split('\\n').filter(x=>x.trim()).length;const seen=lines(c);"
             "if(seen>calls)tall.push(c.closest('tr').cells[0].textContent.trim()+':'+seen+'/'+calls)}"
             "e.setAttribute('data-tall-calls',tall.join(' '));"
             "e.setAttribute('data-calls-cells',document.querySelectorAll('#spikes td.calls').length);"
             "e.setAttribute('data-page-width',e.scrollWidth+'/'+e.clientWidth);")
    probe = ("<script>addEventListener('load',()=>{const i=[...document.images];"
             "const e=document.documentElement;e.setAttribute('data-images',i.length);"
             "e.setAttribute('data-broken',i.filter(x=>!x.complete||x.naturalWidth==0).length);"
             "e.setAttribute('data-sizes',i.map(x=>x.naturalWidth+'x'+x.naturalHeight)"
             ".join(' '));" + split + whole + "})</script>")
    with scratch_folder() as tmp:
        with open(report, encoding="utf-8") as f:
            page = f.read()
        probed = os.path.join(tmp, "probed.html")
        with open(probed, "w", encoding="utf-8") as f:
            f.write(page.replace("</body>", probe + "</body>"))
        base = [program, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                "--disable-background-networking", "--disable-component-update",
                "--disable-sync", "--hide-scrollbars", "--host-resolver-rules=MAP * ~NOTFOUND",
                "--proxy-server=127.0.0.1:9"]
        if os.geteuid() == 0:
            base.append("--no-sandbox")

        def run(profile, extra, url):
            argv = base + [f"--user-data-dir={os.path.join(tmp, profile)}"] + extra + [url]
            return subprocess.run(argv, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, timeout=120)

        # Laid out as the screenshot is, 1280 pixels wide.
        dom = run("dom", ["--window-size=1280,2000", "--dump-dom", "--virtual-time-budget=5000"],
                  "file://" + probed)
        if dom.returncode != 0:
            fail(f"chromium --dump-dom: exit {dom.returncode}: {dom.stderr.decode()[-500:]}")
        shot = run("shot", ["--window-size=1280,2000", f"--screenshot={screenshot}"],
                   "file://" + os.path.abspath(report))
        if shot.returncode != 0 or not os.path.exists(screenshot):
            fail(f"chromium --screenshot: exit {shot.returncode}: {shot.stderr.decode()[-500:]}")
        # Printed, as a reader would print it to send it on.
        pdf = os.path.join(tmp, "printed.pdf")
        printed = run("print", ["--no-pdf-header-footer", f"--print-to-pdf={pdf}"],
                      "file://" + os.path.abspath(report))
        data = open(pdf, "rb").read() if os.path.exists(pdf) else b""
        pages = len(re.findall(rb"/Type\s*/Page(?!s)", data))
        if printed.returncode != 0 or not data.startswith(b"%PDF") or pages < 1:
            fail(f"chromium --print-to-pdf: exit {printed.returncode}, {len(data)} bytes, "
                 f"{pages} pages")
    check_dom(dom.stdout.decode("utf-8", "replace"))
    if os.path.exists(screenshot):
        image = Image.open(screenshot).convert("RGB")
        colours = image.getcolors(1 << 20) or []
        # Nearly every pixel white, or a handful of colours: nothing was drawn.
        white = sum(n for n, c in colours if c == (255, 255, 255))
        total = image.size[0] * image.size[1]
        if len(colours) < 50 or white > 0.97 * total:
            fail(f"the screenshot {screenshot} is blank: {len(colours)} colours, "
                 f"{white / total:.1%} white")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("report")
    parser.add_argument("--chromium", default=None, help="the chromium program")
    parser.add_argument("--tidy", default=shutil.which("tidy"),
                        help="HTML Tidy, a second opinion on validity; default tidy on PATH")
    parser.add_argument("--screenshot", default=None)
    parser.add_argument("--expect", action="append", default=[])
    parser.add_argument("--expect-file", action="append", default=[])
    parser.add_argument("--summary", default=None)
    parser.add_argument("--images", type=int, default=None)
    parser.add_argument("--frames", action="append", default=[],
                        help="SECTION=F,F,...: the frames its tables list, in order")
    parser.add_argument("--cells", action="append", default=[],
                        help="SECTION:HEADING=TEXT,...: the cells of that column, in order")
    parser.add_argument("--serious", type=int, default=None,
                        help="the log's first table lists this many warnings, errors and problems")
    parser.add_argument("--section", action="append", default=[])
    parser.add_argument("--no-section", action="append", default=[])
    args = parser.parse_args()

    with open(args.report, "rb") as f:
        raw = f.read()
    page = raw.decode("utf-8")  # a page that is not UTF-8 fails here
    p = StrictParser()
    p.feed(page)
    p.close()
    if not p.doctype:
        fail("no <!DOCTYPE html>")
    if p.stack:
        fail(f"elements left open: {p.stack}")
    if '<meta charset="utf-8">' not in page:
        fail("no <meta charset=\"utf-8\">")
    text = "".join(p.text)
    if not args.tidy:
        fail("tidy not found (scripts/setup installs it)")
    else:
        said = subprocess.run([args.tidy, "-q", "-e", args.report], stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        for line in said.stdout.decode("utf-8", "replace").splitlines():
            fail(f"tidy: {line}")
        if said.returncode not in (0, 1, 2):
            fail(f"tidy exited {said.returncode}")

    sizes = []
    for n, image in enumerate(p.images):
        src = image.get("src", "")
        if not image.get("alt"):
            fail(f"image {n} has no alt text")
        m = re.fullmatch(r"data:image/png;base64,([A-Za-z0-9+/=]+)", src)
        if not m:
            fail(f"image {n} is not a PNG data URI: {src[:60]}")
            continue
        size = png_size(base64.b64decode(m.group(1), validate=True), f"image {n}")
        if size:
            sizes.append(f"{size[0]}x{size[1]}")
    if args.images is not None and len(p.images) != args.images:
        fail(f"{len(p.images)} images, expected {args.images}")

    for section in args.section:
        if section not in p.ids:
            fail(f"no section {section}")
    for section in args.no_section:
        if section in p.ids:
            fail(f"a section {section}, expected none")

    expected = list(args.expect)
    for name in args.expect_file:
        with open(name, encoding="utf-8", errors="replace") as f:
            expected += [line.rstrip("\n") for line in f if line.strip()]
    if args.summary:
        with open(args.summary, encoding="utf-8", errors="replace") as f:
            numbers = set(re.findall(r"-?\d+(?:\.\d+)?", f.read()))
        expected += sorted(numbers)
    for want in expected:
        if want not in text:
            fail(f"not in the page's text: {want[:120]!r}")

    for spec in args.frames:
        section, _, listed = spec.partition("=")
        frames = [row[0].strip() for row in p.tables.get(section, [])
                  if row and re.fullmatch(r"\d+", row[0].strip())]
        want = [f for f in listed.split(",") if f]
        if frames != want:
            fail(f"frames listed in {section}: {frames}, expected {want}")

    for spec in args.cells:
        where, _, listed = spec.partition("=")
        section, _, heading = where.partition(":")
        rows = p.tables.get(section, [])
        head = next((row for row in rows if heading in [c.strip() for c in row]), None)
        if head is None:
            fail(f"no column {heading!r} in the tables of {section}")
            continue
        at = [c.strip() for c in head].index(heading)
        cells = [row[at].strip() for row in rows[rows.index(head) + 1:] if len(row) == len(head)]
        if cells != [c for c in listed.split(",") if c]:
            fail(f"the column {heading!r} of {section} holds {cells}, expected {listed}")

    # The spike table's values as the summary rounds them.
    spike_rows = [row for row in p.tables.get("spikes", []) if len(row) >= 4
                  and re.fullmatch(r"\d+", row[0].strip())]
    for row in spike_rows:
        value = row[3].split()[0] if row[3].split() else ""
        places = 0 if "deg/s" in row[2] else 1 if "m/s" in row[2] else None
        if places is None or not re.fullmatch(r"-?\d+(?:\.\d+)?", value):
            continue  # a value that is not a number is shown as the record sent it
        given = len(value.partition(".")[2])
        if given != places:
            fail(f"the spike table's {row[2]} at frame {row[0]} is {value}: {given} decimals "
                 f"where the summary gives {places}")
    if args.summary:
        with open(args.summary, encoding="utf-8", errors="replace") as f:
            named = re.findall(r"^ +frame (\d+) \(t [^)]*\): (\w+)(?: \([A-Z]\))? (\S+) (deg/s|m/s\^2)",
                               f.read(), re.M)
        for frame, field, value, unit in named:
            wanted = field + "_deg" if unit == "deg/s" else field
            shown = [row[3].split()[0] for row in spike_rows
                     if row[0].strip() == frame and row[2].split()[0] == wanted and row[3].split()]
            if p.tables.get("spikes") is not None and shown != [value]:
                fail(f"the summary gives {field} {value} at frame {frame}; the spike table {shown}")

    if args.serious is not None:
        rows = p.tables.get("log", [])
        heads = [i for i, row in enumerate(rows) if row[:1] == ["where"]]
        serious = rows[heads[0] + 1:heads[1]] if len(heads) == 2 else []
        levels = [row[2] for row in serious if len(row) > 2]
        if len(levels) != args.serious or any(l not in ("WARNING", "ERROR", "PROBLEM")
                                                for l in levels):
            fail(f"the log's first table lists {levels}, expected {args.serious} warnings, "
                 "errors or problems")

    if args.chromium:
        def check_dom(dom):
            m = re.search(r'data-images="(\d+)" data-broken="(\d+)" data-sizes="([^"]*)"', dom)
            if not m:
                fail("chromium's DOM has no probe result: the page did not load")
                return
            if int(m.group(1)) != len(p.images) or m.group(2) != "0":
                fail(f"chromium loaded {m.group(1)} images, {m.group(2)} broken; the page has "
                     f"{len(p.images)}")
            if m.group(3).split() != sizes:
                fail(f"chromium's image sizes {m.group(3)} differ from the PNGs' {sizes}")
            split = re.search(r'data-split-words="([^"]*)"', dom)
            if not split:
                fail("chromium's DOM has no probe result for the log's words")
            elif split.group(1):
                fail(f"words of the log broken inside at 1280 pixels: {html.unescape(split.group(1))}")
            broken = re.search(r'data-broken-whole="([^"]*)"', dom)
            if not broken:
                fail("chromium's DOM has no probe result for the tables' numbers and keys")
            elif broken.group(1):
                fail("numbers, keys or words of the spike table broken across lines at 1280 "
                     f"pixels: {html.unescape(broken.group(1))}")
            tall = re.search(r'data-tall-calls="([^"]*)" data-calls-cells="(\d+)"', dom)
            if not tall:
                fail("chromium's DOM has no probe result for the cells of library calls")
            else:
                if tall.group(1):
                    fail("cells of library calls taller than their calls at 1280 pixels "
                         f"(frame:lines/calls): {tall.group(1)}")
                if int(tall.group(2)) != len(p.tables.get("spikes", [])) - 1 and \
                        p.tables.get("spikes"):
                    fail(f"{tall.group(2)} cells of library calls for "
                         f"{len(p.tables['spikes']) - 1} spikes")
            width = re.search(r'data-page-width="(\d+)/(\d+)"', dom)
            if not width:
                fail("chromium's DOM has no probe result for the page's width")
            elif int(width.group(1)) > int(width.group(2)):
                fail(f"the page is {width.group(1)} pixels wide in a window of {width.group(2)}: "
                     "something does not fit the width")
            # Only the probe is a script; anything the page's own text held stayed text.
            if dom.count("<script") != 1:
                fail(f"{dom.count('<script')} script elements in chromium's DOM")
            dom_text = html.unescape(re.sub(r"<[^>]*>", "", dom))
            for want in expected:
                if want not in dom_text:
                    fail(f"not in chromium's text: {want[:120]!r}")
        chromium(args.chromium, args.report, args.screenshot or args.report + ".png", check_dom)

    for line in failures:
        print(f"check_report: {args.report}: {line}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
