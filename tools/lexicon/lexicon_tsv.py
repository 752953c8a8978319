#!/usr/bin/env python3
"""Turns the open Udmurt lexicon (third_party/uniparser-udm) into the dictionary's entries, as the
TSV that `vrk create` reads: udm<TAB>rus<TAB>article, one entry per line, in Udmurt
alphabetical order (the order the program lists them in).

Which lexemes: every `-lexeme` of udm_lexemes_*.txt with a Russian translation, except the
personal and family names (lexemes tagged persn, famn or patrn, wherever they are) and the
analyser's placeholders. Place names stay, also those the names file (udm_lexemes_N_persn.txt)
holds, and so do its other proper names that name no person: organisations, abbreviations. Records of one headword and part of speech
(inflected forms, misspelt stems, duplicates) make one entry, their distinct translations its
senses. The derived nouns of udm_lexrules_N.txt (lex2, trans_ru2) join where no lexeme has
that headword as a noun. The verb rules name no headword of their own (they translate a derived
form of their base verb), so they make no entries.

An entry's article is laid out like a printed dictionary's: the headword, the part of speech
and the labels the tags give, then the senses, numbered when there are several. `rus` holds
the Russian words of the senses, comma-separated, without labels, remarks and examples.

The output depends on the input files only: the same files give the same bytes.

Usage: lexicon_tsv.py LEXICON_DIR OUTPUT_TSV [--summary]
"""

import argparse
import os
import pathlib
import re
import sys
import tempfile
import unicodedata

ALPHABET = "абвгдеёжӝзӟиӥйклмноӧпрстуфхцчӵшщъыьэюя"
RANK = {c: i for i, c in enumerate(ALPHABET)}
UDMURT_LETTERS = set("ӝӟӥӧӵӜӞӤӦӴ")
# Characters of headwords that are no letters, in the order they sort in among themselves.
MARKS = " ()-0123456789"

NAME_TAGS = {"persn", "famn", "patrn"}
DERIVED_NOUNS_FILE = "udm_lexrules_N.txt"

# Part of speech (the first gramm tag) → its abbreviation in the article; the order here is the
# order of homonyms (same headword) in the dictionary.
PARTS_OF_SPEECH = {
    "N": "сущ.",
    "ADJ": "прил.",
    "NUM": "числ.",
    "PRO": "мест.",
    "ADJPRO": "мест. прил.",
    "ADVPRO": "мест. нареч.",
    "V": "гл.",
    "ADV": "нареч.",
    "PREDIC": "предик.",
    "POST": "послел.",
    "PREP": "предл.",
    "CNJ": "союз",
    "PART": "част.",
    "PARENTH": "вводн. сл.",
    "INTRJ": "межд.",
    "IMIT": "подраж.",
}
# Other spellings of those tags in the source.
POS_ALIASES = {"CONJ": "CNJ", "V_inf": "V"}
POS_ORDER = {tag: i for i, tag in enumerate(PARTS_OF_SPEECH)}

# Latin letters that stand for Cyrillic look-alikes inside Cyrillic words of the source.
LOOK_ALIKES = str.maketrans("aceopxyACEHKMOPTXB", "асеорхуАСЕНКМОРТХВ")

CYRILLIC = re.compile(r"[\u0400-\u04FF]")
LATIN = re.compile(r"[A-Za-z]")
WORD = re.compile(r"\S+")


class LexiconError(Exception):
    pass


# ---- reading --------------------------------------------------------------------------------

def read_blocks(path, opener):
    """The blocks of a lexicon file that start with the line `opener`, as lists of
    (key, value, line number); nested `-search`/`-add` lines of rules are skipped."""
    try:
        text = path.read_text(encoding="utf-8-sig")
    except (OSError, UnicodeDecodeError) as e:
        raise LexiconError(f"{path}: cannot read: {e}")
    blocks, block = [], None
    for number, line in enumerate(text.splitlines(), 1):
        if not line.strip():
            continue
        if line.rstrip() == opener:
            block = []
            blocks.append(block)
            continue
        if block is None:
            raise LexiconError(f"{path}:{number}: text before the first '{opener}'")
        stripped = line.strip()
        if stripped.startswith("-"):
            continue
        key, colon, value = stripped.partition(":")
        if not colon or not re.fullmatch(r"[a-z_0-9]+", key):
            raise LexiconError(f"{path}:{number}: not a 'key: value' line: {line!r}")
        block.append((key, value.strip(), number))
    return blocks


def field(block, key, path, required=True):
    for k, v, _ in block:
        if k == key:
            return v
    if required:
        where = f"{path}:{block[0][2]}" if block else str(path)
        raise LexiconError(f"{where}: a block without '{key}'")
    return None


# ---- text clean-up --------------------------------------------------------------------------

def clean(text):
    """Normal form, one blank between words, Latin look-alikes inside Cyrillic words made
    Cyrillic, a blank after each comma."""
    text = unicodedata.normalize("NFC", text).replace("\u00ad", "")
    text = " ".join(text.split())

    def word(m):
        w = m.group(0)
        return w.translate(LOOK_ALIKES) if CYRILLIC.search(w) else w

    text = WORD.sub(word, text)
    text = re.sub(r"\s+([,;])", r"\1", text)
    text = re.sub(r"([,;])(?=[^\s\d,;)\]])", r"\1 ", text)
    return text


def clean_headword(lex):
    lex = clean(lex).rstrip(".").strip()
    # A stray Latin tail on a Cyrillic word (`нюняqh`) is a typing slip.
    if CYRILLIC.search(lex):
        lex = LATIN.sub("", lex)
    return lex


def has_letters(text):
    return any(c.isalpha() for c in text)


def has_cyrillic(text):
    return CYRILLIC.search(text) is not None


def is_udmurt_word(word):
    return any(c in UDMURT_LETTERS for c in word)


# ---- senses ---------------------------------------------------------------------------------

def top_level_split(text, separator):
    """Splits at `separator` outside brackets."""
    parts, depth, start = [], 0, 0
    for i, c in enumerate(text):
        if c in "([":
            depth += 1
        elif c in ")]":
            depth = max(0, depth - 1)
        elif c == separator and depth == 0:
            parts.append(text[start:i])
            start = i + 1
    parts.append(text[start:])
    return parts


# `2.` or `2)` after a blank or punctuation; `3.` glued to the word before it (`катать3. …`).
NUMBER = re.compile(r"(?<!\w)(\d{1,2})[.)](?!\d)|(?<=[^\W\d])(\d)\.(?=\s)")


def numbered_senses(text):
    """The senses of a translation numbered `1. … 2. …` or `1) … 2) …`; text before the first
    number is a sense of its own. None when there are no numbers or they go down."""
    marks = [(m.start(), m.end(), int(m.group(1) or m.group(2))) for m in NUMBER.finditer(text)]
    if not marks:
        return None
    for (_, _, a), (_, _, b) in zip(marks, marks[1:]):
        if b < a:
            return None
    senses = [text[: marks[0][0]]]
    for k, (_, end, _) in enumerate(marks):
        stop = marks[k + 1][0] if k + 1 < len(marks) else len(text)
        senses.append(text[end:stop])
    return senses


EXAMPLE_SEPARATOR = re.compile(r"\s+(?:--|-|—)\s+")


def mark_example(sense, pos):
    """A sense that is an Udmurt phrase with its Russian translation (the source writes `~`
    for the headword) gets ` — ` between the two; returns (sense, where the Russian starts)."""
    m = EXAMPLE_SEPARATOR.search(sense)
    if m and ("~" in sense[: m.start()] or is_udmurt_word(sense[: m.start()])):
        return sense[: m.start()] + " — " + sense[m.end():], m.start() + 3
    if "~" not in sense:
        return sense, 0
    words = list(WORD.finditer(sense))
    tilde = next(k for k, w in enumerate(words) if "~" in w.group(0))
    end = tilde
    if tilde + 1 < len(words):
        after = words[tilde + 1].group(0)
        # After `~` a verb or an imitative's verb belongs to the phrase; a noun's phrase ends
        # with the headword.
        if pos in ("IMIT", "ADV") or is_udmurt_word(after) or after.endswith("ны"):
            end = tilde + 1
    if end + 1 >= len(words):
        return sense, 0
    cut = words[end].end()
    return sense[:cut] + " — " + sense[cut:].lstrip(), cut + 3


def senses_of(translation, pos):
    """The senses of one translation, each as (article text, Russian part)."""
    senses = numbered_senses(translation)
    if senses is None:
        senses = top_level_split(translation, ";")
    out = []
    for s in senses:
        s = s.strip().strip(",;:").strip()
        if not has_letters(s):
            continue
        s, russian_from = mark_example(s, pos)
        out.append((s, s[russian_from:]))
    return out


# ---- Russian words --------------------------------------------------------------------------

LABEL = re.compile(r"[А-ЯЁа-яё][а-яё]*(?:\.?-?[а-яё]+)*\.")
NOT_LABELS = re.compile(r".*-л\.")
REMARKS = re.compile(r"\b(?:в разн\. знач\.|и т\.\s?[пд]\.|т\.\s?[пд]\.|и прочем)")
SUBSENSE = re.compile(r"^[а-я]\)\s*")


def is_label(word):
    return len(word) <= 11 and LABEL.fullmatch(word) and not NOT_LABELS.fullmatch(word)


def without_brackets(text):
    out, depth = [], 0
    for c in text:
        if c in "([":
            depth += 1
        elif c in ")]":
            depth = max(0, depth - 1)
        elif depth == 0:
            out.append(c)
    return "".join(out)


def russian_words(part):
    """The Russian words and phrases of one sense's Russian part."""
    text = without_brackets(part)
    text = REMARKS.sub(" ", text)
    text = re.sub(r"\bсм\.(?:\s?тж\.)?[^,;]*", " ", text)  # cross-references
    text = re.sub(r"\s+-\s+о\s.*", "", text)               # `кричать - о выпи`
    if ":" in text:
        text = text.rsplit(":", 1)[1]
    words = []
    for item in re.split(r"[,;]", text):
        item = SUBSENSE.sub("", item.strip())
        tokens = [t for t in item.split() if not is_udmurt_word(t) and "~" not in t]
        # `перен. …`, `вопр. и воскл. …`
        while tokens and (is_label(tokens[0]) or tokens[0] == "и" and len(tokens) > 1
                          and is_label(tokens[1])):
            tokens.pop(0)
        while tokens and is_label(tokens[-1]):
            tokens.pop()
        item = " ".join(t for t in tokens if not LATIN.search(t)).strip(" .?!-")
        for left, right in ("«»", '""'):
            if item.count(left) + item.count(right) == 1:
                item = item.strip(left + right).strip()
        if has_cyrillic(item):
            words.append(item)
    return words


def rus_field(senses, limit=255):
    """The Russian words of the senses, each once, as many as fit."""
    words, seen = [], set()
    for _, russian in senses:
        for w in russian_words(russian):
            if w.casefold() not in seen:
                seen.add(w.casefold())
                words.append(w)
    out = ""
    for w in words:
        candidate = w if not out else out + ", " + w
        if len(candidate) > limit:
            break
        out = candidate
    return out


# ---- entries --------------------------------------------------------------------------------

class Entry:
    def __init__(self, lex, pos):
        self.lex, self.pos = lex, pos
        self.records = []  # (translation, tags, misspelt stem)

    def add(self, translation, tags):
        self.records.append((translation, tags, "missp" in tags))

    def tags(self):
        """The tags the entry's labels come from: those of its records with a proper stem,
        or of all when every stem is misspelt."""
        return ([t for _, t, missp in self.records if not missp] or
                [t for _, t, _ in self.records])

    def labels(self):
        tags = self.tags()

        def every(tag):
            return all(tag in t for t in tags)

        labels = [PARTS_OF_SPEECH[self.pos]]
        if self.pos == "V":
            if every("impers"):
                labels.append("безл.")
            elif every("tr"):
                labels.append("перех.")
            elif every("intr"):
                labels.append("неперех.")
        if every("rus"):
            labels.append("рус.")
        if every("abbr"):
            labels.append("сокр.")
        return labels

    def senses(self):
        """The distinct senses of the records' translations, in the order they come; a sense
        whose words another sense holds all of (`сон` beside `сон, сновидение`) is left out."""
        senses, translations = [], []
        for translation, _, _ in self.records:
            if translation not in translations:
                translations.append(translation)
                senses += senses_of(translation, self.pos)
        items = [frozenset(i.strip().casefold() for i in s.rstrip(".").split(","))
                 for s, _ in senses]
        return [s for k, s in enumerate(senses)
                if not any(items[k] < items[j] or (items[k] == items[j] and j < k)
                           for j in range(len(senses)) if j != k)]

    def row(self):
        senses = self.senses()
        lines = [self.lex + " " + " ".join(self.labels())]
        if len(senses) == 1:
            lines.append(senses[0][0])
        else:
            lines += [f"{n}) {s}" for n, (s, _) in enumerate(senses, 1)]
        return self.lex, rus_field(senses), "\n".join(lines)


def sort_key(entry):
    """Udmurt alphabetical order: letters first, without regard to case, hyphens, blanks and
    the digits and brackets of a few names and abbreviations (ВКП(б)); then those marks (a word
    without them first); then lower case before capitals; then the part of speech."""
    folded = entry.lex.lower()
    for c in folded:
        if c not in RANK and c not in MARKS:
            raise LexiconError(f"the headword {entry.lex!r} has a character outside the "
                               f"Udmurt alphabet: {c!r} (U+{ord(c):04X})")
    letters = tuple(RANK[c] for c in folded if c in RANK)
    with_marks = tuple(RANK[c] if c in RANK else MARKS.index(c) - len(MARKS) for c in folded)
    case = tuple(0 if c.islower() else 1 for c in entry.lex if c.isalpha())
    return letters, with_marks, case, POS_ORDER[entry.pos]


def build(lexicon_dir):
    lexicon_dir = pathlib.Path(lexicon_dir)
    files = sorted(lexicon_dir.glob("udm_lexemes_*.txt"))
    if not files:
        raise LexiconError(f"{lexicon_dir}: no udm_lexemes_*.txt files")
    entries = {}
    counts = {"lexemes": 0, "names": 0, "placeholders": 0, "untranslated": 0, "kept": 0,
              "derived": 0, "derived already lexemes": 0}
    for path in files:
        for block in read_blocks(path, "-lexeme"):
            counts["lexemes"] += 1
            lex = field(block, "lex", path)
            gramm = field(block, "gramm", path).split(",")
            translation = clean(field(block, "trans_ru", path, required=False) or "")
            if lex.startswith("PLACEHOLDER_"):
                counts["placeholders"] += 1
                continue
            if NAME_TAGS.intersection(gramm):
                counts["names"] += 1
                continue
            if not has_cyrillic(translation):
                counts["untranslated"] += 1
                continue
            pos = POS_ALIASES.get(gramm[0], gramm[0])
            if pos not in PARTS_OF_SPEECH:
                raise LexiconError(f"{path}:{block[0][2]}: unknown part of speech {gramm[0]!r}")
            headword = clean_headword(lex)
            if not headword:
                raise LexiconError(f"{path}:{block[0][2]}: an empty headword")
            counts["kept"] += 1
            entries.setdefault((headword, pos), Entry(headword, pos)).add(
                translation, set(gramm[1:]))
    lexemes = set(entries)
    rules = lexicon_dir / DERIVED_NOUNS_FILE
    if rules.exists():
        for block in read_blocks(rules, "-lex_rule"):
            lex2 = field(block, "lex2", rules, required=False)
            translation = clean(field(block, "trans_ru2", rules, required=False) or "")
            if not lex2 or not has_cyrillic(translation):
                continue
            key = (clean_headword(lex2), "N")
            if key in lexemes:
                counts["derived already lexemes"] += 1
                continue
            counts["derived"] += 1
            entries.setdefault(key, Entry(key[0], "N")).add(translation, set())
    rows = []
    for entry in sorted(entries.values(), key=sort_key):
        rows.append(entry.row())
    counts["entries"] = len(rows)
    counts["entries from lexemes"] = sum(1 for k in entries if k in lexemes)
    counts["entries from derived nouns"] = len(entries) - counts["entries from lexemes"]
    counts["homonyms"] = len(entries) - len({lex for lex, _ in entries})
    return rows, counts


def escape(field):
    return field.replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n")


def write_tsv(rows, output):
    output = pathlib.Path(output)
    text = "".join("\t".join(escape(f) for f in row) + "\n" for row in rows)
    # Written whole under another name, then renamed: a failed run leaves no half file.
    fd, temp = tempfile.mkstemp(prefix=output.name + ".", dir=output.parent or ".")
    try:
        with os.fdopen(fd, "w", encoding="utf-8", newline="\n") as f:
            f.write(text)
        os.chmod(temp, 0o644)
        os.replace(temp, output)
    except BaseException:
        os.unlink(temp)
        raise


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("lexicon_dir")
    parser.add_argument("output_tsv")
    parser.add_argument("--summary", action="store_true", help="print the counts")
    args = parser.parse_args(argv)
    try:
        rows, counts = build(args.lexicon_dir)
        write_tsv(rows, args.output_tsv)
    except (LexiconError, OSError) as e:
        print(f"lexicon_tsv: {e}", file=sys.stderr)
        return 1
    if args.summary:
        for name, n in counts.items():
            print(f"{name}: {n}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
