# Small DjVu documents for the DjVu text tests, made with djvulibre's tools:
# blank pages from cjb2, bundled by djvm, with hidden text, bookmarks and
# metadata set by djvused.
import subprocess


def blank_page(path, width=64, height=48):
    """A one-page DjVu of the given size, 300 dpi."""
    pbm = path.with_suffix(".pbm")
    row = (width + 7) // 8
    pbm.write_bytes(b"P4\n%d %d\n" % (width, height) + b"\x00" * (row * height))
    subprocess.run(["cjb2", "-dpi", "300", str(pbm), str(path)], check=True)
    pbm.unlink()
    return path


def quoted(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def bookmarks(*items):
    """An outline: each item is (title, url, child items...)."""
    def one(item):
        title, url, *children = item
        return "(" + " ".join([quoted(title), quoted(url)] + [one(child) for child in children]) + ")"
    return "(bookmarks " + " ".join(one(item) for item in items) + ")"


def djvu_document(folder, pages=1, texts=None, outline=None, meta=None, sizes=None):
    """A bundled document of `pages` blank pages (component ids p0001, p0002,
    ...; sizes by page number, else 64 x 48), with page texts (page number ->
    s-expression), an outline s-expression and document metadata (a list of
    pairs, kept in that order)."""
    folder.mkdir(parents=True, exist_ok=True)
    ids = ["p%04d" % (k + 1) for k in range(pages)]
    sizes = sizes or {}
    parts = [str(blank_page(folder / ident, *sizes.get(k + 1, (64, 48)))) for k, ident in enumerate(ids)]
    path = folder / "doc.djvu"
    subprocess.run(["djvm", "-c", str(path)] + parts, check=True)
    script = []
    for number, text in sorted((texts or {}).items()):
        text_file = folder / ("text%d.txt" % number)
        text_file.write_text(text, encoding="utf-8")
        script += ["select %d" % number, "set-txt %s" % text_file]
    script.append("select")
    if outline is not None:
        outline_file = folder / "outline.txt"
        outline_file.write_text(outline, encoding="utf-8")
        script.append("set-outline %s" % outline_file)
    if meta is not None:
        # set-meta makes the shared annotation chunk (in an order of its
        # own); set-ant then writes the pairs in the order given.
        meta_file = folder / "meta.txt"
        meta_file.write_text('title "-"\n', encoding="utf-8")
        ant_file = folder / "ant.txt"
        pairs = " ".join("(%s %s)" % (key, quoted(value)) for key, value in meta)
        ant_file.write_text("(metadata %s)\n" % pairs, encoding="utf-8")
        script += ["set-meta %s" % meta_file, "select shared_anno.iff", "set-ant %s" % ant_file]
    subprocess.run(["djvused", str(path), "-e", "; ".join(script), "-s"], check=True)
    return path
