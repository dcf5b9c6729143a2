"""Small office packages for the document reader tests.

`package` writes a zip of the given members (texts are UTF-8 unless given
as bytes); `docx` wraps body XML and optional parts into a WordprocessingML
package. The ODT, HWPX and UOF tests build on `package` too.
"""
import io
import zipfile

W = "http://schemas.openxmlformats.org/wordprocessingml/2006/main"
R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
BIB = "http://schemas.openxmlformats.org/officeDocument/2006/bibliography"


FIXED_TIME = (2024, 1, 1, 0, 0, 0)


def package(members, compression=zipfile.ZIP_DEFLATED):
    """The bytes of a zip holding `members`, a mapping or list of (name, content)."""
    out = io.BytesIO()
    items = members.items() if isinstance(members, dict) else members
    with zipfile.ZipFile(out, "w", compression) as z:
        for name, content in items:
            # A fixed time, so that every collection of the tests (one per pytest-xdist worker)
            # makes the same bytes and so the same test ids.
            info = zipfile.ZipInfo(name, date_time=FIXED_TIME)
            info.compress_type = compression
            info.external_attr = (0o40775 << 16) | 0x10 if name.endswith("/") else 0o600 << 16
            z.writestr(info, content.encode() if isinstance(content, str) else content)
    return out.getvalue()


def document_xml(body):
    return (f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
            f'<w:document xmlns:w="{W}" xmlns:r="{R}"><w:body>{body}</w:body></w:document>')


def para(text="", props="", inner=""):
    """One paragraph: optional properties XML, one run of `text`, then `inner` XML."""
    ppr = f"<w:pPr>{props}</w:pPr>" if props else ""
    run = f'<w:r><w:t xml:space="preserve">{text}</w:t></w:r>' if text else ""
    return f"<w:p>{ppr}{run}{inner}</w:p>"


def styled(style, text):
    return para(text, f'<w:pStyle w:val="{style}"/>')


def numbered(num_id, level, text):
    return para(text, f'<w:numPr><w:ilvl w:val="{level}"/><w:numId w:val="{num_id}"/></w:numPr>')


def styles_xml(styles):
    """`styles`: list of XML fragments placed inside w:styles."""
    return f'<w:styles xmlns:w="{W}">{"".join(styles)}</w:styles>'


def style(style_id, based_on=None, outline=None):
    inner = f'<w:basedOn w:val="{based_on}"/>' if based_on else ""
    if outline is not None:
        inner += f'<w:pPr><w:outlineLvl w:val="{outline}"/></w:pPr>'
    return f'<w:style w:type="paragraph" w:styleId="{style_id}">{inner}</w:style>'


def numbering_xml(formats, nums):
    """`formats`: {abstract id: [format of level 0, level 1, ...]}; `nums`: {num id: abstract id}."""
    parts = []
    for abstract, levels in formats.items():
        lvls = "".join(f'<w:lvl w:ilvl="{i}"><w:numFmt w:val="{f}"/></w:lvl>' for i, f in enumerate(levels))
        parts.append(f'<w:abstractNum w:abstractNumId="{abstract}">{lvls}</w:abstractNum>')
    for num, abstract in nums.items():
        parts.append(f'<w:num w:numId="{num}"><w:abstractNumId w:val="{abstract}"/></w:num>')
    return f'<w:numbering xmlns:w="{W}">{"".join(parts)}</w:numbering>'


def notes_xml(kind, notes):
    """`kind` "footnote" or "endnote"; `notes`: {id: text}, with the two separators first."""
    body = "".join(f'<w:{kind} w:type="{t}" w:id="{i}"><w:p><w:r><w:t>-</w:t></w:r></w:p></w:{kind}>'
                   for i, t in (("-1", "separator"), ("0", "continuationSeparator")))
    body += "".join(f'<w:{kind} w:id="{i}">{para(t)}</w:{kind}>' for i, t in notes.items())
    return f'<w:{kind}s xmlns:w="{W}">{body}</w:{kind}s>'


def rels_xml(targets):
    """`targets`: {relationship id: target}."""
    rows = "".join(f'<Relationship Id="{i}" Type="x" Target="{t}" TargetMode="External"/>'
                   for i, t in targets.items())
    return f'<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">{rows}</Relationships>'


def core_xml(fields):
    """`fields`: list of (qualified element name, text)."""
    inner = "".join(f"<{name}>{text}</{name}>" for name, text in fields)
    return ('<cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties"'
            ' xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:dcterms="http://purl.org/dc/terms/">'
            f"{inner}</cp:coreProperties>")


def sources_xml(sources):
    """`sources`: list of inner XML of b:Source elements."""
    inner = "".join(f"<b:Source>{s}</b:Source>" for s in sources)
    return f'<b:Sources xmlns:b="{BIB}">{inner}</b:Sources>'


def docx(body, **parts):
    """A package with document.xml made of `body` and the other parts by keyword:
    styles, numbering, footnotes, endnotes, rels, core, and extra (a dict of more members)."""
    names = {"styles": "word/styles.xml", "numbering": "word/numbering.xml", "footnotes": "word/footnotes.xml",
             "endnotes": "word/endnotes.xml", "rels": "word/_rels/document.xml.rels", "core": "docProps/core.xml"}
    members = [("[Content_Types].xml", "<Types/>")]
    members.append(("word/document.xml", body if isinstance(body, bytes) else document_xml(body)))
    for key, name in names.items():
        if key in parts:
            members.append((name, parts[key]))
    members.extend(parts.get("extra", {}).items())
    return package(members)
