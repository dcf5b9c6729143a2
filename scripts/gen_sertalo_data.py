#!/usr/bin/env python3
"""Generates the collation library's embedded data from Debian's Unicode packages.

Inputs (read only, nothing is downloaded):
  unicode-cldr-core: common/uca/FractionalUCA.txt and common/collation/*.xml
  unicode-data:      CaseFolding.txt and PropertyValueAliases.txt

Outputs, into the given folder: base.bin, fold.bin, one tailoring file per locale
(text form "<tag>.txt" or JSON form "<tag>.json"), and embedded.cpp, which embeds them
all with .incbin and holds the registry.  Two runs over the same inputs write the same bytes.

Usage: gen_sertalo_data.py OUTDIR [--cldr DIR] [--ucd DIR]
"""

import argparse
import bisect
import hashlib
import json
import os
import re
import struct
import sys
import unicodedata
import xml.etree.ElementTree as ET

GEN_VERSION = "0.1.0"

TEXT_OR_JSON_LOCALES = [
    "aa", "af", "am", "as", "be", "bg", "bn", "chr", "el", "eo", "es", "fr-CA", "gl", "haw", "he",
    "ka", "kn", "ky", "ln", "mk", "mn", "ne", "ru", "ru-x-icu", "si", "sr", "ta", "te", "uk", "wo",
    "ar", "az", "bal", "bal-Latn", "blo", "br", "ca", "ceb", "cs", "cu", "cy", "da", "dsb", "ee",
    "et", "fa", "fa-AF", "fi", "fil", "fo", "fy", "gu", "ha", "hi", "hsb", "hu", "hy", "ig", "is",
    "kk", "kk-Arab", "kl", "km", "kok", "ku", "lkt", "lt", "lv", "ml", "mr", "mt", "no", "nso", "om",
    "or", "pa", "pl", "ps", "ro", "sa", "se", "sgs", "sh", "sk", "sl", "smn", "sq", "sv", "tk", "tn",
    "to", "tr", "ug", "ur", "uz", "vi", "vo", "wae", "yi", "yo",
]
# The CLDR file each tailoring is made from, where it is not the tag's own.
SOURCE_OF = {"sh": "hr"}
# Aliases, declared in the tailoring and listed in the registry (when the target exists).
# Bokmål and Nynorsk sort as Norwegian: their parent locale is "no".
ALIASES = {"sh": ["bs", "hr", "sr-Latn"], "sr": ["bs-Cyrl"], "aa": ["ssy"], "no": ["nb", "nn"]}
# Traditional Chinese sorts as the root: its Han characters in the root's radical-stroke order
# (the order of the common Han block). CLDR's default for it, by stroke count, is not built.
ROOT_TAGS = ["de", "de-AT", "en", "en-US", "ff", "fr", "ga", "id", "it", "lb", "lij", "ms", "nl", "pt",
             "st", "sw", "xh", "zh-Hant", "zu"]
UNSUPPORTED_TAGS = ["bo", "dz", "en-US-POSIX", "ff-Adlm", "ja", "ko", "lo", "my", "th", "zh"]
SPECIAL_GROUPS = {"SPACE": "space", "PUNCTUATION": "punct", "SYMBOL": "symbol",
                  "CURRENCY": "currency", "DIGIT": "digit"}


# ---------------------------------------------------------------- inputs

def sha_of_inputs(paths):
    h = hashlib.sha256()
    for p in paths:
        with open(p, "rb") as f:
            h.update(os.path.basename(p).encode() + b"\0")
            h.update(f.read())
    return h.hexdigest()[:12]


def read_fold(ucd):
    pairs = {}
    with open(os.path.join(ucd, "CaseFolding.txt"), encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            code, status, mapping = [x.strip() for x in line.split(";")[:3]]
            if status in ("C", "S"):
                pairs[int(code, 16)] = int(mapping, 16)
    return pairs


def read_script_codes(ucd):
    codes = {}
    with open(os.path.join(ucd, "PropertyValueAliases.txt"), encoding="utf-8") as f:
        for line in f:
            parts = [x.strip() for x in line.split("#", 1)[0].split(";")]
            if len(parts) >= 3 and parts[0] == "sc":
                for name in parts[2:]:
                    codes[norm_name(name)] = parts[1]
                codes[norm_name(parts[1])] = parts[1]
    return codes


def norm_name(name):
    return re.sub(r"[\s_\-]+", "_", name.strip()).lower()


def parse_weight_bytes(text):
    text = text.strip()
    return [int(b, 16) for b in text.split()] if text else []


def implicit_primary(cp):
    return ((0xE0 + (cp >> 19)) << 24) | ((0x02 + ((cp >> 12) & 0x7F)) << 16) | \
        ((0x02 + ((cp >> 5) & 0x7F)) << 8) | (0x02 + (cp & 0x1F))


def parse_elements(field):
    elements = []
    for m in re.finditer(r"\[([^\]]*)\]", field):
        parts = [x.strip() for x in m.group(1).split(",")]
        primary = 0
        if parts[0].startswith("U+"):
            # The implicit primary of a Han character, as the comparison computes it; the
            # weights after it are the secondary and tertiary, common when left out.
            primary = implicit_primary(int(parts[0][2:], 16))
            rest = parts[1:]
            parts = [""] + (rest if len(rest) == 2 else ["05"] + rest if len(rest) == 1 else ["05", "05"])
        if len(parts) != 3:
            raise ValueError("bad element " + m.group(0))
        p, s, t = (parse_weight_bytes(x) for x in parts)
        if len(p) > 4 or len(s) > 2:
            raise ValueError("weight too long " + m.group(0))
        for i, b in enumerate(p):
            primary |= b << (24 - 8 * i)
        secondary = 0
        for i, b in enumerate(s):
            secondary |= b << (8 - 8 * i)
        tertiary = t[0] if t else 0
        elements.append((primary << 32) | (secondary << 16) | (tertiary << 8))
    return elements


def read_fractional(path, script_codes):
    entries = {}
    groups = []
    implicit_base = None
    uca = None
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.startswith("[UCA version"):
                uca = line.split("=")[1].strip(" ]\n")
            if line.startswith("[first implicit"):
                implicit_base = parse_elements(line[len("[first implicit"):].split("]]")[0] + "]")[0] >> 32
            if not line[:1].isalnum() or ";" not in line:
                continue
            head, rest = line.split(";", 1)
            if "|" in head:
                continue
            cps = head.split()
            body = rest.split("#", 1)[0]
            comment = rest.split("#", 1)[1] if "#" in rest else ""
            if cps[0] == "FDD1" and len(cps) == 2:
                name = comment.strip().split(" first primary")[0]
                if name == "unassigned":
                    continue
                code = SPECIAL_GROUPS.get(name) or script_codes.get(norm_name(name))
                if code is None:
                    raise ValueError("no script code for " + name)
                first = parse_elements(body)[0] >> 32
                groups.append((code, first, "starts new lead byte" in comment))
                continue
            if len(cps) != 1:
                continue
            entries[int(cps[0], 16)] = parse_elements(body)
    if implicit_base is None or uca is None:
        raise ValueError("FractionalUCA.txt lacks its implicit base or UCA version")
    return entries, groups, implicit_base, uca


# ---------------------------------------------------------------- base.bin and fold.bin

def write_base(entries, groups, implicit_base, pins):
    elements = [0]
    shared = {(0,): 0}
    words = {}
    for cp in sorted(entries):
        seq = tuple(entries[cp])
        if not seq:
            seq = (0,)
        if len(seq) > 31:
            raise ValueError("U+%04X has more than 31 elements" % cp)
        if seq not in shared:
            shared[seq] = len(elements)
            elements.extend(seq)
        words[cp] = (shared[seq] << 5) | len(seq)
    pages = []
    index = [0xFFFF] * 4096
    for k in range(4096):
        block = [words.get(k * 64 + i, 0xFFFFFFFF) for i in range(64)]
        if any(w != 0xFFFFFFFF for w in block):
            index[k] = len(pages)
            pages.append(block)
    supplement = sorted((cp, w) for cp, w in words.items() if cp > 0x3FFFF)
    fffd = entries[0xFFFD][0] >> 32
    out = bytearray()
    out += b"SRTB" + struct.pack("<I", 1) + pins.encode("ascii")
    out += struct.pack("<IIIIIII", len(pages), len(elements), len(supplement), len(groups),
                       implicit_base, fffd, 0)
    out += struct.pack("<4096H", *index)
    for block in pages:
        out += struct.pack("<64I", *block)
    out += struct.pack("<%dQ" % len(elements), *elements)
    for cp, w in supplement:
        out += struct.pack("<II", cp, w)
    for name, first, flag in groups:
        raw = name.encode("utf-8")
        out += struct.pack("<IBB", first, 1 if flag else 0, len(raw)) + raw
    return bytes(out)


def write_fold(pairs):
    out = bytearray(b"SRTF" + struct.pack("<II", 1, len(pairs)))
    for cp in sorted(pairs):
        out += struct.pack("<II", cp, pairs[cp])
    return bytes(out)


# ---------------------------------------------------------------- rules

class Relation:
    def __init__(self, level, text, prefix, extension):
        self.level, self.text, self.prefix, self.extension = level, text, prefix, extension


class Chain:
    def __init__(self, before, reset, special):
        self.before, self.reset, self.special = before, reset, special
        self.relations = []


def is_rule_space(c):
    # Pattern_White_Space: the ASCII spaces, NEL and the two direction marks.
    return c.isspace() or c in "\u200e\u200f"


LEVELS = {"<": 1, "<<": 2, "<<<": 3, "<<<<": 4, "=": 0}


def tokenize_rules(rules):
    """Splits ICU-style rules into options, chains of a reset and its relations."""
    options, chains = [], []
    i, n = 0, len(rules)
    chain = None
    pending = None          # operator waiting for its text
    prefix_mode = None      # '|' or '/'
    current = None

    def read_text():
        nonlocal i
        out = []
        while i < n:
            c = rules[i]
            if c == "'":
                j = rules.find("'", i + 1)
                if j == i + 1:
                    out.append("'")
                    i += 2
                    continue
                if j < 0:
                    raise ValueError("unterminated quote")
                out.append(rules[i + 1:j])
                i = j + 1
                continue
            if c == "\\":
                if rules[i + 1] == "u":
                    out.append(chr(int(rules[i + 2:i + 6], 16)))
                    i += 6
                elif rules[i + 1] == "U":
                    out.append(chr(int(rules[i + 2:i + 10], 16)))
                    i += 10
                elif rules[i + 1] == "x" and rules[i + 2] == "{":
                    j = rules.index("}", i)
                    out.append(chr(int(rules[i + 3:j], 16)))
                    i = j + 1
                else:
                    out.append(rules[i + 1])
                    i += 2
                continue
            if is_rule_space(c) or c in "&<=|/#[]*":
                break
            out.append(c)
            i += 1
        # The Debian files write letters decomposed; the tailorings name them precomposed.
        return unicodedata.normalize("NFC", "".join(out))

    while i < n:
        c = rules[i]
        if is_rule_space(c):
            i += 1
            continue
        if c == "#":
            j = rules.find("\n", i)
            i = n if j < 0 else j
            continue
        if c == "[":
            depth, j = 0, i
            while j < n:
                if rules[j] == "[":
                    depth += 1
                elif rules[j] == "]":
                    depth -= 1
                    if depth == 0:
                        break
                j += 1
            options.append(rules[i + 1:j])
            i = j + 1
            continue
        if c == "&":
            i += 1
            chain = Chain(None, None, None)
            chains.append(chain)
            while i < n and is_rule_space(rules[i]):
                i += 1
            m = re.match(r"\[before ([123])\]", rules[i:])
            if m:
                chain.before = int(m.group(1))
                i += m.end()
                while i < n and is_rule_space(rules[i]):
                    i += 1
            if rules[i] == "[":
                j = rules.index("]", i)
                chain.special = rules[i + 1:j]
                i = j + 1
            else:
                chain.reset = read_text()
            current = None
            continue
        if c in "<=":
            j = i
            while j < n and rules[j] == "<":
                j += 1
            op = rules[i:j] if j > i else "="
            i = j if j > i else i + 1
            star = i < n and rules[i] == "*"
            if star:
                i += 1
            while i < n and is_rule_space(rules[i]):
                i += 1
            text = read_text()
            if chain is None:
                raise ValueError("relation before any reset")
            if star:
                chars = expand_star(text)
                for ch in chars:
                    chain.relations.append(Relation(LEVELS[op], ch, None, None))
                current = chain.relations[-1]
            else:
                current = Relation(LEVELS[op], text, None, None)
                chain.relations.append(current)
            continue
        if c in "|/":
            i += 1
            while i < n and is_rule_space(rules[i]):
                i += 1
            text = read_text()
            if current is None:
                raise ValueError("context or extension without a relation")
            if c == "|":
                # "a|b": the text before the bar is the prefix.
                current.prefix = current.text
                current.text = text
            else:
                current.extension = text
            continue
        raise ValueError("unexpected %r in rules" % c)
    return options, chains


def expand_star(text):
    out = []
    k = 0
    while k < len(text):
        if k + 2 < len(text) and text[k + 1] == "-":
            for cp in range(ord(text[k]), ord(text[k + 2]) + 1):
                out.append(chr(cp))
            k += 3
        else:
            out.append(text[k])
            k += 1
    return out


def collation_rules(cldr, name, kind="standard", depth=0):
    path = os.path.join(cldr, "common", "collation", name + ".xml")
    if depth > 8 or not os.path.exists(path):
        return None
    root = ET.parse(path).getroot()
    for col in root.iter("collation"):
        if col.get("type") == kind and col.get("alt") is None:
            cr = col.find("cr")
            return cr.text if cr is not None and cr.text else ""
    return None


def default_collation(cldr, name):
    """The collation type a locale sorts by when none is asked for: the one its file states as
    its default, else the one a parent locale's file states, else "standard"."""
    while name:
        path = os.path.join(cldr, "common", "collation", name + ".xml")
        if os.path.exists(path):
            stated = ET.parse(path).getroot().find("collations/defaultCollation")
            if stated is not None and stated.text and stated.text.strip():
                return stated.text.strip()
        name = name.rpartition("_")[0]
    return "standard"


def proposed_rules(cldr, name):
    """The rules of a locale whose only standard collation is a proposed one (ca, sa)."""
    path = os.path.join(cldr, "common", "collation", name + ".xml")
    if not os.path.exists(path):
        return None
    for col in ET.parse(path).getroot().iter("collation"):
        if col.get("type") == "standard" and col.get("alt") == "proposed":
            cr = col.find("cr")
            return cr.text if cr is not None and cr.text else ""
    return None


def expand_imports(cldr, name, rules, divergences, depth=0):
    def repl(m):
        spec = m.group(1).strip()
        parts = spec.split("-u-co-")
        src = parts[0].replace("-", "_")
        kind = parts[1] if len(parts) > 1 else "standard"
        if src in ("und", "root"):
            src = "root"
        if kind == "trad":
            kind = "traditional"
        if kind == "phonebk":
            kind = "phonebook"
        text = collation_rules(cldr, src, kind)
        if text is None or kind.startswith("private"):
            divergences.append(note("unresolved-import", "vs-icu", "the import of " + spec + " is not followed", []))
            return ""
        return expand_imports(cldr, src, text, divergences, depth + 1)
    return re.sub(r"\[import ([^\]]+)\]", repl, rules)


def note(kind, axis, pattern, examples, digraph=None):
    d = {"kind": kind, "axis": axis, "pattern": pattern, "examples": examples,
         "severity": "unknown", "generated": True}
    if digraph is not None:
        d["digraph"] = digraph
    return d


# ---------------------------------------------------------------- alphabet building

class RootIndex:
    """What every tailoring asks of the root table and the case folds, worked out once: each
    locale's builder asks it of tens of thousands of code points."""

    def __init__(self, entries, fold_map):
        self.fold_map = fold_map
        self.folds = {}
        self.primary = {}
        for cp, seq in entries.items():
            if seq and len(seq) == 1 and seq[0] >> 32:
                self.primary[cp] = seq[0] >> 32
        # (primary, code point) of the letters a skipped place may be given: their own fold,
        # no decomposition, a letter or mark.
        self.lettered = sorted((p, cp) for cp, p in self.primary.items()
                               if chr(cp) == self.fold(chr(cp)) and not unicodedata.decomposition(chr(cp))
                               and unicodedata.category(chr(cp))[0] in "LM")
        self.lettered_keys = [p for p, _ in self.lettered]
        # The lowest code point of each primary held by a letter that is its own fold, and those
        # primaries in order.
        lowest = {}
        for cp, p in self.primary.items():
            if chr(cp) == self.fold(chr(cp)) and (p not in lowest or cp < lowest[p]):
                lowest[p] = cp
        self.own_fold_lowest = lowest
        self.own_fold_primaries = sorted(lowest)
        self.steps = {}
        self.entries = entries

    def fold(self, ch):
        f = self.folds.get(ch)
        if f is None:
            f = self.folds[ch] = chr(self.fold_map.get(ord(ch), ord(ch)))
        return f

    def accent_step(self, ch):
        """(base, mark) where ch decomposes canonically into a base and one mark that weighs
        only at the secondary level, else None."""
        if ch in self.steps:
            return self.steps[ch]
        step = None
        decomposition = unicodedata.decomposition(ch)
        if decomposition and not decomposition.startswith("<") and len(decomposition.split()) == 2:
            base, mark = (chr(int(x, 16)) for x in decomposition.split())
            elements = self.entries.get(ord(mark))
            if elements and not elements[0] >> 32 and (elements[0] >> 16) & 0xFFFF:
                step = (base, mark)
        self.steps[ch] = step
        return step


_root_indexes = {}


def root_index(entries, fold_map):
    key = (id(entries), id(fold_map))
    if key not in _root_indexes:
        _root_indexes[key] = (entries, fold_map, RootIndex(entries, fold_map))
    return _root_indexes[key][2]


class Builder:
    def __init__(self, entries, fold, groups=()):
        self.entries = entries
        self.fold_map = fold
        self.root = root_index(entries, fold)
        self.group_starts = sorted(first for _, first, _ in groups)
        self.buckets = []          # each: {"members": [...], "anchor": bool, "before": bool}
        self.precomposed = {}      # member -> [cp text]
        self.equivalents = {}
        self.shapes = {}           # two-code-point member -> set of shapes
        self.divergences = []
        self.suppressed = set()    # letters whose root contractions the rules suppress
        self.unexpressed = set()   # texts whose relations the alphabet does not hold

    def suppress(self, spec):
        """Suppressed contractions: "[suppressContractions [Ии]]" makes Serbian "й" the letter
        "и" with a breve rather than a letter of its own.  Each such letter joins the alphabet
        at its root place and its accented forms become derived letters."""
        inner = spec.strip()[1:-1]
        if "\\" in inner or not spec.strip().startswith("["):
            self.divergences.append(note("setting", "vs-icu", "the setting [suppressContractions " + spec +
                                         "] is not expressed", []))
            return
        for ch in expand_star(inner.replace(" ", "")):
            base = self.fold(ch)
            if base not in self.suppressed and self.single_primary(ord(base)) is not None:
                self.suppressed.add(base)
                if self.find(base) is None:
                    self.add_anchor(base)

    def group_of(self, primary):
        """The index of the reorder group a primary lies in."""
        return bisect.bisect_right(self.group_starts, primary)

    def fold(self, text):
        if len(text) == 1:
            return self.root.fold(text)
        return "".join(self.root.fold(c) for c in text)

    def root_key(self, text):
        key = []
        for c in text:
            for e in self.entries.get(ord(c), []):
                if e >> 32:
                    key.append(e >> 32)
        return tuple(key)

    def single_primary(self, cp):
        return self.root.primary.get(cp)

    def find(self, text):
        f = self.fold(text)
        for b in self.buckets:
            for m in b["members"]:
                if m == f:
                    return b, m
        for m, cps in list(self.precomposed.items()) + list(self.equivalents.items()):
            if text in cps or f in cps:
                for b in self.buckets:
                    if m in b["members"]:
                        return b, m
        return None

    def remove(self, text):
        f = self.fold(text)
        for b in list(self.buckets):
            if f in b["members"]:
                b["members"].remove(f)
                if not b["members"]:
                    self.buckets.remove(b)
        for lists in (self.precomposed, self.equivalents):
            for cps in lists.values():
                if text in cps:
                    cps.remove(text)

    def add_anchor(self, text):
        key = self.root_key(text)
        pos = len(self.buckets)
        for j, b in enumerate(self.buckets):
            if b["anchor"] and self.root_key(b["members"][0]) > key:
                pos = j
                while pos > 0 and self.buckets[pos - 1]["before"]:
                    pos -= 1
                break
        bucket = {"members": [self.fold(text)], "anchor": True, "before": False}
        self.buckets.insert(pos, bucket)
        return bucket

    def true_anchor(self, member):
        return len(member) == 1 and self.single_primary(ord(member)) is not None

    def drop_idle_anchors(self):
        """Removes reset letters that anchor nothing: a letter with several root elements would
        otherwise be moved off its root place. An alphabet left without any anchor is dropped."""
        def idle(bk):
            m = bk["members"][0]
            return (bk["anchor"] and len(bk["members"]) == 1 and not self.true_anchor(m)
                    and not self.precomposed.get(m) and not self.equivalents.get(m))
        self.buckets = [bk for bk in self.buckets if not idle(bk)]
        if self.buckets and not any(self.true_anchor(bk["members"][0]) for bk in self.buckets):
            self.divergences.append(note("unanchored", "vs-icu",
                                         "no letter of the tailoring keeps its root place, so none is expressed",
                                         [bk["members"][0] for bk in self.buckets[:3]]))
            self.buckets = []
            self.precomposed.clear()
            self.equivalents.clear()

    def chain(self):
        """The indices of the buckets that keep their root weights, chosen as the weighting
        chooses them: the longest run of single-element letters whose root primaries rise, the
        earliest one on ties."""
        marks = [self.single_primary(ord(bk["members"][0])) if len(bk["members"][0]) == 1 else None
                 for bk in self.buckets]
        length, pred, best = [0] * len(marks), [-1] * len(marks), -1
        for i, p in enumerate(marks):
            if p is None:
                continue
            length[i] = 1
            for j in range(i):
                if marks[j] is not None and marks[j] < p and length[j] + 1 > length[i]:
                    length[i], pred[i] = length[j] + 1, j
            if best < 0 or length[i] > length[best]:
                best = i
        found = []
        while best >= 0:
            found.append(best)
            best = pred[best]
        return found[::-1]

    def chain_firsts(self):
        """The first members of the buckets on the anchor chain."""
        return {self.buckets[i]["members"][0] for i in self.chain()}

    def pin_moved_letters(self):
        """A root letter the rules move keeps its root weight when the letters it jumps over are
        not in the alphabet: "&a<e" lists a, e and w, whose root primaries still rise, so e would
        stay after d.  The root letters between such a letter and the anchor before it join the
        alphabet at their root places until the chain passes the moved letter by.  Letters with
        a decomposition of their own follow their base letter and are left out; vowel signs
        with a primary weight of their own count as letters."""
        for _ in range(64):
            chain = self.chain()
            held = {self.single_primary(ord(m)) for bk in self.buckets for m in bk["members"] if len(m) == 1}
            skipped = []
            for k, i in enumerate(chain):
                if self.buckets[i]["anchor"]:
                    continue
                low = self.single_primary(ord(self.buckets[chain[k - 1]]["members"][0])) if k else None
                high = self.single_primary(ord(self.buckets[i]["members"][0]))
                lettered = self.root.lettered
                first = 0 if low is None else bisect.bisect_right(self.root.lettered_keys, low)
                end = bisect.bisect_left(self.root.lettered_keys, high)
                skipped = [(p, cp) for p, cp in lettered[first:end]
                           if p not in held and self.group_of(p) == self.group_of(high)]
                if skipped:
                    break
            if not skipped:
                return
            seen = set()
            for p, cp in skipped:
                if p not in seen:
                    seen.add(p)
                    self.add_anchor(chr(cp))
        self.divergences.append(note("moved-letter", "vs-icu", "a letter the rules move keeps its root place",
                                     [self.buckets[i]["members"][0] for i in self.chain()
                                      if not self.buckets[i]["anchor"]]))

    def member_of(self, ch, members=None):
        """The single-letter member a character sorts as, found as the comparison finds it: the
        character itself, a letter it is listed under, then its case fold."""
        if members is None:
            members = {m for bk in self.buckets for m in bk["members"] if len(m) == 1}
        if ch in members:
            return ch
        for m, cps in list(self.precomposed.items()) + list(self.equivalents.items()):
            if ch in cps and m in members:
                return m
        f = self.fold(ch)
        return f if f in members else None

    def accent_of(self, ch, members=None):
        """(member, mark) for a letter that is a member's letter with one accent more: its
        canonical decomposition, taken one step at a time until the base is a member. Of a
        letter with several accents only the one nearest the member is kept."""
        while True:
            step = self.root.accent_step(ch)
            if step is None:
                return None
            base, mark = step
            member = self.member_of(base, members)
            if member is not None:
                return member, mark, base
            ch = base

    def derived_letters(self):
        """The accented forms of the letters the tailoring moves, which would otherwise keep the
        root weights of their base letter: "î" in Turkish sorts as the moved "i" with a
        circumflex. A letter the alphabet lists keeps its own place; an uppercase letter whose
        fold is derived the same way is left to the fold."""
        listed = {m for bk in self.buckets for m in bk["members"]}
        for cps in list(self.precomposed.values()) + list(self.equivalents.values()):
            listed.update(cps)
        kept = self.chain_firsts()
        members = {m for bk in self.buckets for m in bk["members"] if len(m) == 1}
        found = {}
        for cp in sorted(self.entries):
            ch = chr(cp)
            if self.root.accent_step(ch) is None or ch in listed or self.fold(ch) in listed:
                continue
            accent = self.accent_of(ch, members)
            if accent is None:
                continue
            member, mark, base = accent
            if self.fold(base) in self.suppressed and self.root_key(ch)[:1] != self.root_key(base)[:1]:
                found[ch] = [member, mark]
                continue
            if member in kept and self.root_key(base)[:1] == self.root_key(member)[:1]:
                continue
            if self.root_key(ch)[:1] != self.root_key(base)[:1]:
                # The root gives the letter a primary of its own (Arabic yeh with hamza above
                # is no yeh with an accent), so it keeps that place.
                continue
            found[ch] = [member, mark]
        derived = {ch: d for ch, d in found.items() if ch == self.fold(ch) or found.get(self.fold(ch)) != d}
        # The accent's secondary replaces the member's own, so an accent on a tie-group member
        # sorts after the members that follow it, not right after its member.
        followed = {m for bk in self.buckets for m in bk["members"][:-1]}
        ties = [ch for ch, (member, _) in derived.items() if member in followed]
        flattened = [ch for ch, (member, _) in derived.items() if member in self.suppressed]
        if flattened:
            self.divergences.append(note("expansion-flattening", "vs-icu", "a letter whose contraction is "
                                         "suppressed weighs its accent alone, so it sorts after its base letter "
                                         "with any other accent", flattened))
        if ties:
            self.divergences.append(note("tie-accent", "vs-icu", "a letter with an accent on a member of a tie "
                                         "group sorts after the group's later members", ties))
        return derived

    def predecessor(self, text):
        """The root letter whose primary is the greatest one below text's: a letter placed
        before text at the primary level sorts right after it.  None when that letter is in
        another reorder group, or leaves no room after its primary for a new one."""
        key = self.root_key(text)
        if not key:
            return None
        below = bisect.bisect_left(self.root.own_fold_primaries, key[0])
        best = None
        if below:
            p = self.root.own_fold_primaries[below - 1]
            best = (p, self.root.own_fold_lowest[p])
        if best is None or self.group_of(best[0]) != self.group_of(key[0]):
            return None
        sig = [(best[0] >> s) & 0xFF for s in (24, 16, 8, 0)]
        while sig and sig[-1] == 0:
            sig.pop()
        if len(sig) == 4 or sig[-1] == 0xFF:
            return None
        return chr(best[1])

    def apply(self, chains):
        for chain in chains:
            if chain.special is not None:
                self.divergences.append(note("special-reset", "vs-icu",
                                             "the reset [" + chain.special + "] is not expressed",
                                             [r.text for r in chain.relations]))
                continue
            reset = chain.reset
            if not self.root_key(reset):
                # A mark without a primary weight: its relations are secondary orders among
                # marks, which an alphabet of letters cannot hold.
                self.divergences.append(note("secondary-ignorable", "vs-icu",
                                             "the relations after the mark " + reset + " are not expressed",
                                             [reset] + [r.text for r in chain.relations]))
                continue
            if reset in self.unexpressed:
                # The rules moved this text with a relation the alphabet does not hold, so the
                # letters tied to it here stay at its root place too.
                self.divergences.append(note("expansion-flattening", "vs-icu", "the relations after " + reset +
                                             " follow its root place", [r.text for r in chain.relations]))
                self.unexpressed.update(r.text for r in chain.relations)
            found = self.find(reset)
            if found is None:
                if len(reset) != 1 or ord(reset) not in self.entries:
                    self.divergences.append(note("expansion-flattening", "vs-icu",
                                                 "the reset on " + reset + " is not expressed",
                                                 [r.text for r in chain.relations]))
                    self.unexpressed.update(r.text for r in chain.relations)
                    continue
                found = (self.add_anchor(reset), self.fold(reset))
            bucket, member = found
            before = chain.before
            for rel in chain.relations:
                result = self.relate(bucket, member, rel, before)
                before = None
                if result is not None:
                    bucket, member = result

    def relate(self, bucket, member, rel, before):
        text = rel.text
        if rel.prefix or rel.extension:
            self.divergences.append(note("expansion-flattening" if rel.extension else "context",
                                         "vs-icu", "the relation to " + text + " with " +
                                         ("extension " + rel.extension if rel.extension else "prefix " + rel.prefix) +
                                         " is not expressed", [text]))
            return None
        if len(text) > 2:
            self.divergences.append(note("expansion-flattening", "vs-icu",
                                         text + " has more than two code points", [text]))
            return None
        f = self.fold(text)
        level = rel.level
        if level >= 3 or level == 0:
            if before:
                self.divergences.append(note("tertiary-collapse", "vs-icu",
                                             "a tertiary insertion before " + member + " is not expressed", [text]))
                return None
            if f == member:
                if len(member) == 2:
                    self.shapes.setdefault(member, set()).add(shape_of(text))
                return None
            if f in bucket["members"] and level == 3:
                # The other case of an earlier member of this bucket ("&Y<ƴ<<<ʼy<<<Ƴ"): it
                # sorts with that member, which the fold already gives it.
                return None
            if len(text) == 1:
                self.remove(text)
                target = self.equivalents if level == 0 else self.precomposed
                target.setdefault(member, []).append(text)
                return None
            if level == 3 and len(f) == 2:
                self.remove(text)
                idx = bucket["members"].index(member)
                bucket["members"].insert(idx + 1, f)
                self.shapes.setdefault(f, set()).add(shape_of(text))
                self.divergences.append(note("tertiary-collapse", "vs-icu",
                                             f + " differs from " + member + " at the secondary level here", [text]))
                return bucket, f
            self.divergences.append(note("tertiary-collapse", "vs-icu", text + " is not expressed", [text]))
            return None
        self.remove(text)
        if level == 2:
            if bucket not in self.buckets:
                return None
            idx = bucket["members"].index(member) if member in bucket["members"] else len(bucket["members"]) - 1
            bucket["members"].insert(idx if before else idx + 1, f)
            if len(f) == 2:
                self.shapes.setdefault(f, set()).add(shape_of(text))
            return bucket, f
        new = {"members": [f], "anchor": False, "before": bool(before)}
        if len(f) == 2:
            self.shapes.setdefault(f, set()).add(shape_of(text))
        if bucket not in self.buckets:
            self.buckets.append(new)
            return new, f
        idx = self.buckets.index(bucket)
        if before:
            # Just before the reset letter means right after the root letter that precedes
            # it, which the alphabet therefore holds as an anchor of its own.
            pred = self.predecessor(member)
            if pred is None:
                self.divergences.append(note("before-reset", "vs-icu", "no root letter before " + member +
                                             " leaves room for " + text, [text]))
            elif self.find(pred) is None:
                self.add_anchor(pred)
                idx = self.buckets.index(bucket)
            self.buckets.insert(idx, new)
        else:
            self.buckets.insert(idx + 1, new)
        return new, f


def shape_of(text):
    # Lowercase as the comparison reads it, by the Unicode property: a letter or mark without
    # case (Hebrew kaf and dagesh, the okina) is not lowercase.
    low = [c.islower() for c in text]
    a, b = low[0], low[1] if len(low) > 1 else True
    if a and b:
        return "ll"
    if a:
        return "lU"
    if b:
        return "Ul"
    return "UU"


# ---------------------------------------------------------------- tailoring files

def make_tailoring(tag, cldr, entries, fold, groups, pins, uca):
    source = SOURCE_OF.get(tag, tag).replace("-", "_")
    rules = collation_rules(cldr, source, default_collation(cldr, source))
    b = Builder(entries, fold, groups)
    group_names = {g[0] for g in groups}
    if rules is None:
        rules = proposed_rules(cldr, source)
        if rules is None:
            return None
        b.divergences.append(note("proposed-rules", "vs-icu",
                                  "CLDR gives these rules as a proposal only; ICU sorts the locale as the root", []))
    rules = expand_imports(cldr, source, rules, b.divergences)
    options, chains = tokenize_rules(rules)
    reorder = []
    case_first = None
    for opt in options:
        words = opt.split()
        if words[0] == "reorder":
            for code in words[1:]:
                if code == "others" or (code in group_names and code not in ("Hani", "Hang")):
                    reorder.append(code)
                else:
                    b.divergences.append(note("reorder-group", "vs-icu",
                                              "the reorder code " + code + " is not expressed", []))
        elif words[0] == "caseFirst":
            case_first = words[1]
        elif words[0] == "suppressContractions":
            b.suppress(opt[len(words[0]):].strip())
        elif words[0] in ("normalization", "optimize"):
            pass
        else:
            b.divergences.append(note("setting", "vs-icu", "the setting [" + opt + "] is not expressed", []))
    b.apply(chains)
    b.pin_moved_letters()
    b.drop_idle_anchors()

    digraphs = []
    firsts_seconds = []
    for bucket in b.buckets:
        for m in bucket["members"]:
            if len(m) == 2:
                firsts_seconds.append(m)
    for m in firsts_seconds:
        if any(o[1] == m[0] for o in firsts_seconds):
            b.divergences.append(note("digraph-overlap", "vs-icu",
                                      "the digraph " + m + " overlaps another and is dropped", [m], digraph=m))
            continue
        shapes = b.shapes.get(m, {"ll"})
        order = [s for s in ("ll", "lU", "Ul", "UU") if s in shapes]
        digraphs.append([m[0], m[1], "|".join(order)])

    # No decomposition entries: a letter with an accent does not start the digraph of its
    # base letter ("ñj" sorts as "ñ" and "j", not as "nj" with a tilde).
    derived = b.derived_letters()
    tier = "approximate" if b.divergences else "perfect"
    aliases = ALIASES.get(tag, [])
    single = (not digraphs and not derived and not b.precomposed and not b.equivalents
              and all(len(bk["members"]) == 1 and len(bk["members"][0]) == 1 for bk in b.buckets))
    cldr_name = source
    if single and tier == "perfect":
        lines = ["#! locale " + tag]
        if aliases:
            lines.append("#! aliases " + " ".join(aliases))
        lines.append("#! tier " + tier)
        if reorder:
            lines.append("#! reorder " + " ".join(reorder))
        lines.append("#! cldr 41")
        lines.append("#! gen cldr 41 | uca " + uca + " | sertalo-gen " + GEN_VERSION + " | pins " + pins)
        lines.append("#")
        lines.append("# Generated by sertalo-gen from " + cldr_name + ". One bucket per line;")
        lines.append("# codepoints on a line share a primary position, uppercase")
        lines.append("# first. Do not edit by hand.")
        for bk in b.buckets:
            m = bk["members"][0]
            up = m.upper()
            lines.append((up if len(up) == 1 and up != m else "") + m)
        return "txt", "\n".join(lines) + "\n"

    doc = {"locale": tag}
    if aliases:
        doc["aliases"] = aliases
    doc["tier"] = tier
    doc["alphabet"] = [bk["members"][0] if len(bk["members"]) == 1 else list(bk["members"]) for bk in b.buckets]
    if digraphs:
        doc["digraphs"] = [d if d[2] != "ll|Ul|UU" else d[:2] for d in digraphs]
    pre = {m: cps for m, cps in b.precomposed.items() if cps}
    if pre:
        doc["precomposed"] = pre
    eq = {m: cps for m, cps in b.equivalents.items() if cps and len(m) == 1}
    if eq:
        doc["equivalents"] = eq
    if derived:
        doc["derived"] = derived
    if reorder:
        doc["reorder"] = reorder
    if case_first:
        doc["caseFirst"] = case_first
    doc["provenance"] = {"generator": "sertalo-gen", "generatorVersion": GEN_VERSION, "cldr": "41",
                         "uca": uca, "source": "common/collation/" + cldr_name + ".xml", "pins": pins}
    if b.divergences:
        doc["divergences"] = b.divergences
    return "json", json.dumps(doc, ensure_ascii=False, indent=2) + "\n"


# ---------------------------------------------------------------- embedding

def c_symbol(name):
    return "sertalo_data_" + re.sub(r"[^A-Za-z0-9]", "_", name)


def write_embedded(outdir, files, registry):
    """embedded.cpp: every data file by .incbin, and the registry rows."""
    lines = ["// Generated by scripts/gen_sertalo_data.py. Do not edit.",
             "// The digests make this text change whenever a data file does, so that no",
             "// compiler cache hands back an object built over older data.",
             '#include "libs/sertalo/embedded.h"', "", "#include <cstddef>", ""]
    asm = []
    for name, data in files:
        sym = c_symbol(name)
        digest = hashlib.sha256(data).hexdigest()[:16]
        lines.append("// %s %s" % (name, digest))
        path = os.path.abspath(os.path.join(outdir, name)).replace("\\", "\\\\").replace('"', '\\"')
        asm.append('    ".balign 8\\n%s:\\n.incbin \\"%s\\"\\n%s_end:\\n.byte 0\\n"' % (sym, path, sym))
    lines.append("")
    lines.append('__asm__(".section .rodata\\n"')
    lines.extend(asm)
    lines.append('    ".previous\\n");')
    lines.append("")
    lines.append('extern "C" {')
    for name, _ in files:
        sym = c_symbol(name)
        lines.append("extern const unsigned char %s[];" % sym)
        lines.append("extern const unsigned char %s_end[];" % sym)
    lines.append("}")
    lines.append("")
    lines.append("namespace tolvo::sertalo {")
    lines.append("")
    lines.append("namespace {")
    lines.append("std::span<const unsigned char> span_of(const unsigned char* a, const unsigned char* b) {")
    lines.append("    return {a, static_cast<std::size_t>(b - a)};")
    lines.append("}")
    lines.append("}  // namespace")
    lines.append("")
    for fn, name in (("embedded_base_bytes", "base.bin"), ("embedded_fold_bytes", "fold.bin")):
        sym = c_symbol(name)
        lines.append("std::span<const unsigned char> %s() { return span_of(%s, %s_end); }" % (fn, sym, sym))
    lines.append("")
    lines.append("std::span<const EmbeddedFile> embedded_files() {")
    lines.append("    static const EmbeddedFile files[] = {")
    for name, _ in files:
        if name in ("base.bin", "fold.bin"):
            continue
        sym = c_symbol(name)
        lines.append('        {"%s", %s, %s_end},' % (name, sym, sym))
    lines.append("    };")
    lines.append("    return files;")
    lines.append("}")
    lines.append("")
    lines.append("std::span<const RegistryRow> embedded_registry() {")
    lines.append("    static const RegistryRow rows[] = {")
    for tag, target in registry:
        lines.append('        {"%s", "%s"},' % (tag, target))
    lines.append("    };")
    lines.append("    return rows;")
    lines.append("}")
    lines.append("")
    lines.append("}  // namespace tolvo::sertalo")
    return "\n".join(lines) + "\n"


def write_if_changed(path, data):
    if isinstance(data, str):
        data = data.encode("utf-8")
    try:
        with open(path, "rb") as f:
            if f.read() == data:
                return
    except OSError:
        pass
    with open(path, "wb") as f:
        f.write(data)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("outdir")
    ap.add_argument("--cldr", default="/usr/share/unicode/cldr")
    ap.add_argument("--ucd", default="/usr/share/unicode")
    args = ap.parse_args()
    frac = os.path.join(args.cldr, "common", "uca", "FractionalUCA.txt")
    coll_dir = os.path.join(args.cldr, "common", "collation")
    inputs = [frac, os.path.join(args.ucd, "CaseFolding.txt"), os.path.join(args.ucd, "PropertyValueAliases.txt")]
    inputs += sorted(os.path.join(coll_dir, f) for f in os.listdir(coll_dir) if f.endswith(".xml"))
    pins = sha_of_inputs(inputs)

    script_codes = read_script_codes(args.ucd)
    entries, groups, implicit_base, uca = read_fractional(frac, script_codes)
    fold = read_fold(args.ucd)

    os.makedirs(args.outdir, exist_ok=True)
    files = [("base.bin", write_base(entries, groups, implicit_base, pins)), ("fold.bin", write_fold(fold))]
    targets = {}
    for tag in TEXT_OR_JSON_LOCALES:
        made = make_tailoring(tag, args.cldr, entries, fold, groups, pins, uca)
        if made is None:
            continue
        form, text = made
        name = tag + "." + form
        files.append((name, text.encode("utf-8")))
        targets[tag] = name
    rows = dict(targets)
    for tag, aliases in ALIASES.items():
        if tag in targets:
            for alias in aliases:
                rows[alias] = targets[tag]
    for tag in ROOT_TAGS:
        rows[tag] = ""
    for tag in UNSUPPORTED_TAGS:
        rows[tag] = "!"
    registry = sorted(rows.items(), key=lambda kv: kv[0].encode("utf-8"))
    for name, data in files:
        write_if_changed(os.path.join(args.outdir, name), data)
    write_if_changed(os.path.join(args.outdir, "embedded.cpp"), write_embedded(args.outdir, files, registry))
    return 0


if __name__ == "__main__":
    sys.exit(main())
