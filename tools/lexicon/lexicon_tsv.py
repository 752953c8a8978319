#!/usr/bin/env python3
"""Turns the open Udmurt lexicon (third_party/uniparser-udm) into the dictionary's entries, as the
TSV that `vrk create` reads: udm<TAB>rus<TAB>article, one entry per line, in Udmurt
alphabetical order (the order the program lists them in).

Which entries:
- every `-lexeme` of udm_lexemes_*.txt with a Russian translation, except the personal and
  family names (lexemes tagged persn, famn or patrn, wherever they are), the analyser's
  placeholders, the Russian infinitives the lexicon has for mixed text (rus_inf), the verbs made
  of a Russian infinitive and an Udmurt suffix (говоритьтыны, tagged rus), and
  the place names shortened to a capital and a hyphen (Б-кез). Place names stay, also those the
  names file (udm_lexemes_N_persn.txt) holds, and so do its other proper names that name no
  person: organisations, abbreviations. Records of one headword and part of speech (inflected
  forms, misspelt stems, duplicates) make one entry, their distinct translations its senses; a
  native word and a Russian loan of one spelling that share no translation are two entries,
  and so are a noun and the postpositional noun (rel_n) of one spelling;
- the derived nouns of udm_lexrules_N.txt (lex2, trans_ru2) where no lexeme has that headword
  as a noun;
- with the forms lexicon-grammar wrote (--grammar): the derived verbs of udm_lexrules_V.txt,
  whose headwords the grammar makes of the base verb and the derivation the rule names (a
  translation of a derived verb that is a lexeme already joins that entry), and reference
  entries for the case forms of the pronouns and the postpositional nouns, each leading to its
  lemma.

An entry's article is laid out like a printed dictionary's: the headword, the part of speech and
the labels the tags give, a line of grammar in brackets (oblique stems, a verb's conjugation,
principal forms and government, a postpositional noun's case forms, what a derived word is
derived from), then the senses, numbered when there are several. `rus` holds the Russian words
of the senses, comma-separated, without labels, remarks and examples.

The output depends on the input files only: the same files give the same bytes.

Usage: lexicon_tsv.py LEXICON_DIR OUTPUT_TSV [--grammar FACTS] [--summary]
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
# A Russian infinitive with an Udmurt verb suffix (говоритьтыны, кусатьсяськыны is none).
HYBRID_VERB = re.compile(r"(?:ть|ти|чь)(?:ся|сь)?т?ыны$")
DERIVED_NOUNS_FILE = "udm_lexrules_N.txt"
DERIVED_VERBS_FILE = "udm_lexrules_V.txt"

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
POSTPOSITIONAL = "послелог."
# The obscene Russian words (мат) the lexicon has as loans: their roots.
OBSCENE = re.compile(r"^(?:бля[дт]|.*пизд|(?:до|о|по|на|за)?ху[йеёя]|(?:по|на|за|вы|до|у)?[её]ба)")

GOVERNMENT = ["with_ill", "with_el", "with_dat", "with_abl", "with_instr", "with_inf"]
CASE_ORDER = ["nom", "gen", "acc", "abl", "dat", "ins", "car", "adv", "loc", "ill", "el", "egr",
              "prol", "term", "app"]
SPATIAL_CASES = ["ill", "loc", "el", "egr", "prol", "term", "app"]
PERSONS = ["1sg", "2sg", "3sg", "1pl", "2pl", "3pl"]

# Latin letters that stand for Cyrillic look-alikes inside Cyrillic words of the source.
LOOK_ALIKES = str.maketrans("aceopxyACEHKMOPTXB", "асеорхуАСЕНКМОРТХВ")

CYRILLIC = re.compile(r"[\u0400-\u04FF]")
LATIN = re.compile(r"[A-Za-z]")
WORD = re.compile(r"\S+")


class LexiconError(Exception):
    pass


# ---- reading --------------------------------------------------------------------------------

def read_blocks(path, opener):
    """The blocks of a lexicon file that start with the line `opener`, as (line of the opener,
    [(key, value, line number)]); nested `-search`/`-add` lines of rules are skipped."""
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
            blocks.append((number, block))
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


def field(block, key, path, required=True, where=None):
    for k, v, _ in block:
        if k == key:
            return v
    if required:
        where = f"{path}:{where or (block[0][2] if block else '')}"
        raise LexiconError(f"{where}: a block without '{key}'")
    return None


def read_grammar(path):
    """The facts lexicon-grammar wrote: the tags' short terms, principal forms, derived verbs and
    case forms, keyed by "file:line" of the lexicon's records and rules."""
    facts = {"tag": {}, "verb": {}, "derived": {}, "form": {}}
    try:
        lines = pathlib.Path(path).read_text(encoding="utf-8").splitlines()
    except (OSError, UnicodeDecodeError) as e:
        raise LexiconError(f"{path}: cannot read: {e}")
    sizes = {"tag": 3, "verb": 4, "derived": 7, "form": 4}
    for number, line in enumerate(lines, 1):
        parts = line.split("\t")
        if parts[0] not in sizes or len(parts) != sizes[parts[0]]:
            raise LexiconError(f"{path}:{number}: not a line of lexicon-grammar: {line!r}")
        kind, key = parts[0], parts[1]
        if kind in ("tag", "verb"):
            facts[kind][key] = parts[2:] if kind == "verb" else parts[2]
        else:
            facts[kind].setdefault(key, []).append(parts[2:])
    return facts


# ---- text clean-up --------------------------------------------------------------------------

def clean(text):
    """Normal form, one blank between words, Latin look-alikes inside Cyrillic words made
    Cyrillic, a blank after each comma and after a label glued to its word (перен.принудить)."""
    text = unicodedata.normalize("NFC", text).replace("\u00ad", "")
    text = " ".join(text.split())

    def word(m):
        w = m.group(0)
        return w.translate(LOOK_ALIKES) if CYRILLIC.search(w) else w

    text = WORD.sub(word, text)
    text = re.sub(r"\s+([,;])", r"\1", text)
    text = re.sub(r"([,;])(?=[^\s\d,;)\]])", r"\1 ", text)
    text = re.sub(r"(?<![А-Яа-яЁё.])([а-яё]{2,8})\.(?=[а-яё]{3,})", r"\1. ", text)
    # A stray number after the last word (плотина,2).
    text = re.sub(r"(?<=[^\W\d]),\s*\d+$", "", text)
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
    """A word with an Udmurt letter, or an Udmurt infinitive (Russian has no words in -ыны)."""
    return (any(c in UDMURT_LETTERS for c in word) or
            re.search(r"[а-яё]ыны\W*$", word.lower()) is not None)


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
    """The senses of a translation numbered `1. … 2. …` or `1) … 2) …`, and the text before
    the first number (a phrase or labels the senses share, or a sense of its own before a `;`).
    None when there are no numbers or they go down."""
    marks = [(m.start(), m.end(), int(m.group(1) or m.group(2))) for m in NUMBER.finditer(text)]
    if not marks:
        return None
    for (_, _, a), (_, _, b) in zip(marks, marks[1:]):
        if b < a:
            return None
    senses = []
    for k, (_, end, _) in enumerate(marks):
        stop = marks[k + 1][0] if k + 1 < len(marks) else len(text)
        senses.append(text[end:stop])
    return text[: marks[0][0]], senses


# ` – о пузырях`: what a sense is said of. It runs to the next comma, and over the single nouns
# after it (о пузыре, волдыре), up to a verb.
REMARK = re.compile(r"\s+–\s+(об?о?\s[^,;()]+)")
VERB_ENDING = re.compile(r"(?:ть|ться|ти|тись|чь|чься)$")


def mark_remarks(text):
    out, at = [], 0
    for m in REMARK.finditer(text):
        if m.start() < at:
            continue
        depth = text[: m.start()].count("(") - text[: m.start()].count(")")
        end = m.end()
        while True:
            nxt = re.match(r",\s*([а-яё]+)(?=\s*(?:[,;]|$))", text[end:])
            if not nxt or VERB_ENDING.search(nxt.group(1)):
                break
            end += nxt.end()
        remark = text[m.start(1): end]
        out.append(text[at: m.start()])
        out.append(f", {remark}" if depth > 0 else f" ({remark})")
        at = end
    out.append(text[at:])
    return "".join(out)


EXAMPLE_SEPARATOR = re.compile(r"\s+(?:--|-|—|–)\s+")


def is_udmurt_phrase(text, headword):
    """Udmurt text before an example's translation: `~`, an Udmurt word, or the headword."""
    if "~" in text or any(is_udmurt_word(w) for w in text.split()):
        return True
    stem = headword.lower()[: max(3, len(headword) - 1)]
    return any(w.lower().startswith(stem) for w in re.findall(r"[^\W\d]+", text))


def split_examples(sense, headword):
    """A sense of several examples (`пыдйыл адями -- бродяга, пыдйылэ султыны -- встать на
    ноги`), one per part; otherwise the sense alone."""
    seps = [m for m in EXAMPLE_SEPARATOR.finditer(sense)]
    if len(seps) < 2:
        return [sense]
    parts, start = [], 0
    for m in seps[1:]:
        cut = max(sense.rfind(",", start, m.start()), sense.rfind(";", start, m.start()))
        if cut <= start or not is_udmurt_phrase(sense[cut + 1: m.start()], headword):
            return [sense]
        parts.append(sense[start:cut])
        start = cut + 1
    parts.append(sense[start:])
    return [p.strip() for p in parts]


def mark_example(sense, pos, headword):
    """A sense that is an Udmurt phrase with its Russian translation (the source writes `~`
    for the headword, or leaves it out before a verb: `кельыны удивляться`) gets ` — `
    between the two; returns (sense, where the Russian starts)."""
    m = EXAMPLE_SEPARATOR.search(sense)
    if m and is_udmurt_phrase(sense[: m.start()], headword):
        return sense[: m.start()] + " — " + sense[m.end():], m.start() + 3
    if m and m.group(0).strip() in ("--", "–"):
        sense = sense[: m.start()] + " — " + sense[m.end():]
    words = list(WORD.finditer(sense))
    if "~" not in sense:
        # The headword's verb first, then the dialects' sigla: `карыны кр. ж. м. покаяться`.
        if (pos not in ("V",) and len(words) > 1 and is_udmurt_word(words[0].group(0))
                and not is_udmurt_word(words[1].group(0))
                and re.search(r"ыны$", words[0].group(0))):
            end = 0
            while end + 1 < len(words) and re.fullmatch(r"[а-яё]{1,3}\.", words[end + 1].group(0)):
                end += 1
            if end + 1 < len(words):
                cut = words[end].end()
                head = "~ " + sense[:cut]
                return head + " — " + sense[cut:].lstrip(), len(head) + 3
        return sense, 0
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


def is_labels(text):
    words = text.split()
    return bool(words) and all(is_label(w) for w in words)


def senses_of(translation, pos, headword):
    """The senses of one translation, each as (article text, Russian part), and what stands
    before its numbered senses: labels they share (`страд.`) and a phrase they continue (`кӧл
    ~`)."""
    translation = mark_remarks(translation)
    numbered = numbered_senses(translation)
    labels, lead = [], ""
    if numbered is None:
        senses = top_level_split(translation, ";")
    else:
        before, senses = numbered
        before = before.strip()
        if before.endswith(";"):
            senses = top_level_split(before, ";") + senses
        elif is_labels(before.rstrip(":")):
            labels = before.rstrip(":").split()
        elif has_letters(before):
            lead = before.rstrip(":,").strip()
    out = []
    for s in senses:
        texts, russians = [], []
        for part in split_examples(s.strip().strip(",;:").strip(), headword):
            part = part.strip().strip(",;:").strip()
            if not has_letters(part):
                continue
            part, russian_from = mark_example(part, pos, headword)
            texts.append(part)
            russians.append(part[russian_from:])
        if texts:
            out.append(("; ".join(texts), "; ".join(russians)))
    return out, labels, lead


# ---- Russian words --------------------------------------------------------------------------

LABEL = re.compile(r"[А-ЯЁа-яё][а-яё]*(?:\.?-?[а-яё]+)*\.")
NOT_LABELS = re.compile(r".*-л\.")
REMARKS = re.compile(r"\b(?:в разн\.(?:\s?знач\.)?|и т\.\s?[пд]\.|т\.\s?[пд]\.|и прочем)")
# `в знач. усил. частицы же`: the word after it is the translation.
MEANING = re.compile(r"\bв знач\.(?:\s+[а-яё]+\.)*\s+(?:частицы|союза|предлога|послелога)\s+")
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
    text = MEANING.sub(" ", text)
    text = re.sub(r"\bсм\.(?:\s?тж\.)?[^,;]*", " ", text)  # cross-references
    text = re.sub(r"\s+-\s+о\s.*", "", text)               # `кричать - о выпи`
    if ":" in text:
        text = text.rsplit(":", 1)[1]
    words = []
    for item in re.split(r"[,;]", text):
        item = SUBSENSE.sub("", item.strip())
        tokens = item.split()
        # An Udmurt phrase first, then the dialects' sigla: `карыны кр. ж. м. покаяться`.
        while tokens and (is_udmurt_word(tokens[0]) or "~" in tokens[0]):
            tokens.pop(0)
        tokens = [t for t in tokens if not is_udmurt_word(t) and "~" not in t]
        # `перен. …`, `вопр. и воскл. …`
        while tokens and (is_label(tokens[0]) or tokens[0] == "и" and len(tokens) > 1
                          and is_label(tokens[1])):
            tokens.pop(0)
        while tokens and is_label(tokens[-1]):
            tokens.pop()
        item = " ".join(t for t in tokens if not LATIN.search(t)).strip(" .?!—")
        # A trailing hyphen is a dash left over; a leading one marks an affix (-то, -дневный).
        item = item.rstrip("-").strip()
        if item.startswith("-") and not re.match(r"-[^\W\d]", item):
            item = item.lstrip("-").strip()
        for left, right in ("«»", '""'):
            if item.count(left) + item.count(right) == 1:
                item = item.strip(left + right).strip()
        if has_cyrillic(item):
            words.append(item)
    return words


def rus_field(senses, limit=255, headword=None):
    """The Russian words of the senses, each once, as many as fit; a name the lexicon gives
    no other spelling of is its own Russian word."""
    words, seen = [], set()
    for _, russian in senses:
        for w in russian_words(russian) or ([russian] if russian == headword else []):
            if w.casefold() not in seen:
                seen.add(w.casefold())
                words.append(w)
    return limited(words, limit)


def limited(words, limit=255):
    out = ""
    for w in words:
        candidate = w if not out else out + ", " + w
        if len(candidate) > limit:
            break
        out = candidate
    return out


def is_translated(translation, headword):
    """Whether a translation says anything in Russian: not only Udmurt words (кивалтӥс), a
    short label (терм.) or a stray letter (д.)."""
    if not has_cyrillic(translation):
        return False
    if clean_headword(translation) == headword:
        return True
    if "см." in translation or "(" in translation:
        return True
    words = [w for w in translation.split() if not is_udmurt_word(w)]
    if not any(has_cyrillic(w) for w in words):
        return False
    return not all(is_label(w) and len(w) <= 6 for w in words)


# ---- entries --------------------------------------------------------------------------------

def items_of(sense):
    """The comma-separated items of a plain sense (no example, no phrase), in lower case."""
    if "~" in sense or " — " in sense:
        return None
    return [i.strip().rstrip(".").strip().casefold() for i in top_level_split(sense, ",")
            if i.strip()]


class Entry:
    LEXEME, DERIVED_NOUN, DERIVED_VERB, REFERENCE = range(4)

    def __init__(self, lex, pos, loan=False, postpositional=False, kind=LEXEME):
        self.lex, self.pos, self.loan, self.postpositional = lex, pos, loan, postpositional
        self.kind = kind
        self.records = []  # (translation, tags, misspelt stem, record)
        self.rule_translations = []  # of derived verbs joined to the entry
        self.derivations = []  # (derivation, base lemma) of a derived verb or noun
        self.forms = {}  # principal forms (present, past) of a verb
        self.cases = {}  # case → forms, of a postpositional noun
        self.readings = {}  # of a reference entry: lemma entry → [tags]
        self.grammar = None

    def add(self, translation, tags, record=None):
        self.records.append((translation, tags, "missp" in tags, record))

    def tags(self):
        """The tags the entry's labels come from: those of its records with a proper stem,
        or of all when every stem is misspelt."""
        return ([t for _, t, missp, _ in self.records if not missp] or
                [t for _, t, _, _ in self.records])

    def proper_records(self):
        return ([r for _, _, missp, r in self.records if not missp and r] or
                [r for _, _, _, r in self.records if r])

    def labels(self):
        tags = self.tags()

        def every(tag):
            return bool(tags) and all(tag in t for t in tags)

        labels = [PARTS_OF_SPEECH[self.pos]]
        if self.postpositional:
            labels.append(POSTPOSITIONAL)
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
        if self.loan and OBSCENE.match(self.lex.lower()):
            labels.append("обсц.")
        return labels

    def senses(self):
        """The distinct senses of the records' translations, in the order they come.

        A sense another sense holds all the words of (`сон` beside `сон, сновидение`) is left
        out; a word that an earlier sense of the same translation has is left out of the later
        one (дышетон: учение three times); records of one word whose senses share a word make
        one sense of them (амезь: лемех, сошник and ральник, сошник); a proper name's sense
        that only repeats the headword goes when there are others."""
        groups, translations, labels, leads = [], [], [], []
        for translation in [t for t, _, _, _ in self.records] + self.rule_translations:
            if translation not in translations:
                translations.append(translation)
                senses, shared, lead = senses_of(translation, self.pos, self.lex)
                labels += [l for l in shared if l not in labels]
                if lead and not leads:
                    leads.append((len(groups), lead))
                groups.append(senses)
        out = []  # [article text, Russian part, items, group]
        for g, senses in enumerate(groups):
            seen_in_group = set()
            for text, russian in senses:
                items = items_of(text)
                if items is not None and len(senses) > 1:
                    kept = [i for i in top_level_split(text, ",") if i.strip()
                            and i.strip().rstrip(".").strip().casefold() not in seen_in_group]
                    seen_in_group.update(items)
                    if not kept:
                        continue
                    if len(kept) < len(items):
                        text = ", ".join(i.strip() for i in kept)
                        russian, items = text, items_of(text)
                elif items is not None:
                    seen_in_group.update(items)
                merged = False
                if items is not None and g > 0:
                    for other in out:
                        if other[3] != g and other[2] is not None and set(other[2]) & set(items):
                            add = []
                            for i in top_level_split(text, ","):
                                key = i.strip().rstrip(".").strip().casefold()
                                if not key or key in other[2]:
                                    continue
                                # `прелюбодеяние блудодеяние`: a comma missing after a word the
                                # other sense has.
                                first, _, rest = key.partition(" ")
                                if rest and first in other[2] and " " not in rest:
                                    i = i.strip()[len(first):]
                                    key = rest
                                add.append(i.strip())
                                other[2].append(key)
                            if add:
                                other[0] = other[0] + ", " + ", ".join(add)
                                other[1] = other[0]
                            merged = True
                            break
                if not merged:
                    out.append([text, russian, items, g])
        keys = [frozenset(s[2]) if s[2] is not None else frozenset([s[0].casefold()])
                for s in out]
        kept = [s for k, s in enumerate(out)
                if not any(keys[k] < keys[j] or (keys[k] == keys[j] and j < k)
                           for j in range(len(out)) if j != k)]
        if len(kept) > 1:
            kept = [s for s in kept if s[0] != self.lex] or kept
        starts = {}
        for g, lead in leads:
            for k, s in enumerate(kept):
                if s[3] == g:
                    starts[k] = lead
                    break
        return [(s[0], s[1]) for s in kept], labels, starts

    def article(self):
        if self.kind == Entry.REFERENCE:
            return self.reference_line()
        senses, shared, leads = self.senses()
        lines = [" ".join([self.lex] + self.labels() + shared)]
        if self.grammar:
            lines.append(f"[{self.grammar}]")
        numbered = len(senses) > 1
        for n, (s, _) in enumerate(senses, 1):
            if n - 1 in leads:
                lines.append(leads[n - 1] + ":")
            lines.append(f"{n}) {s}" if numbered else s)
        return "\n".join(lines), rus_field(senses, headword=self.lex)

    def reference_line(self):
        parts = []
        for lemma, readings in self.readings.items():
            pos = POSTPOSITIONAL if lemma.postpositional else PARTS_OF_SPEECH[lemma.pos]
            words = russian_words(lemma.first_sense())[:3]
            meaning = ", ".join(words)
            if lemma.postpositional:
                tail = f": {meaning}" if meaning else ""
            else:
                tail = f" ({meaning})" if meaning else ""
            parts.append(f"{pos} {'; '.join(readings)} от {lemma.lex}{tail}")
        return f"{self.lex} " + "; ".join(parts), ""

    def first_sense(self):
        senses, _, _ = self.senses()
        return senses[0][1] if senses else ""

    def row(self):
        article, rus = self.article()
        return self.lex, rus, article


def sort_key(entry):
    """Udmurt alphabetical order: letters first, without regard to case, hyphens, blanks and
    the digits and brackets of a few names and abbreviations (ВКП(б)); then those marks (a word
    without them first); then lower case before capitals; then the words of the lexicon before
    the reference entries, native words before Russian loans, by part of speech, a noun before
    the postpositional noun."""
    folded = entry.lex.lower()
    for c in folded:
        if c not in RANK and c not in MARKS:
            raise LexiconError(f"the headword {entry.lex!r} has a character outside the "
                               f"Udmurt alphabet: {c!r} (U+{ord(c):04X})")
    letters = tuple(RANK[c] for c in folded if c in RANK)
    with_marks = tuple(RANK[c] if c in RANK else MARKS.index(c) - len(MARKS) for c in folded)
    case = tuple(0 if c.islower() else 1 for c in entry.lex if c.isalpha())
    reference = entry.kind == Entry.REFERENCE
    lemma = min((sort_lemma(l) for l in entry.readings), default=())
    return (letters, with_marks, case, reference, entry.loan, POS_ORDER[entry.pos],
            entry.postpositional, lemma)


def sort_lemma(lemma):
    return lemma.lex, POS_ORDER[lemma.pos], lemma.postpositional


class Record:
    def __init__(self, path, line, block):
        self.file, self.line = path.name, line
        self.key = f"{path.name}:{line}"
        self.lex = field(block, "lex", path, where=line + 1)
        self.gramm = field(block, "gramm", path, where=line + 1).split(",")
        self.stem = field(block, "stem", path, required=False) or ""
        self.translation = clean(field(block, "trans_ru", path, required=False) or "")
        self.tags = set(self.gramm[1:])
        self.pos = POS_ALIASES.get(self.gramm[0], self.gramm[0])
        self.headword = None


def oblique_stems(entry):
    """The oblique stems of a noun's records: its stem with a consonant more (синм-, ареск-) or
    with its last vowel dropped (котр- of котыр)."""
    out = []
    for r in entry.proper_records():
        variants = [v.replace("&", "").split(".")[0] for part in r.stem.split("|")
                    for v in part.split("//")]
        base = r.lex.lower()
        for v in variants:
            extra = v[len(base):] if v.startswith(base) else None
            syncope = (len(v) == len(base) - 1 and len(base) >= 4 and
                       any(base[:k] + base[k + 1:] == v and base[k] in "аэоыеиӥу"
                           for k in range(len(base) - 3, len(base) - 1)))
            if ((extra and len(extra) <= 2 and re.fullmatch(r"ь?[бвгджзйклмнпрстфхцчшщ]", extra))
                    or syncope) and v + "-" not in out:
                out.append(v + "-")
    return out


def build(lexicon_dir, grammar_path=None):
    lexicon_dir = pathlib.Path(lexicon_dir)
    files = sorted(lexicon_dir.glob("udm_lexemes_*.txt"))
    if not files:
        raise LexiconError(f"{lexicon_dir}: no udm_lexemes_*.txt files")
    facts = read_grammar(grammar_path) if grammar_path else None
    counts = {"lexemes": 0, "names": 0, "placeholders": 0, "Russian infinitives": 0,
              "hybrid verbs": 0, "abbreviation stubs": 0, "untranslated": 0, "kept": 0,
              "derived nouns": 0, "derived nouns already lexemes": 0}
    entries = {}
    records = {}  # every record read, by "file:line"
    for path in files:
        for line, block in read_blocks(path, "-lexeme"):
            counts["lexemes"] += 1
            r = Record(path, line, block)
            records[r.key] = r
            if r.lex.startswith("PLACEHOLDER_"):
                counts["placeholders"] += 1
                continue
            if NAME_TAGS.intersection(r.gramm):
                counts["names"] += 1
                continue
            if r.pos not in PARTS_OF_SPEECH:
                raise LexiconError(f"{path}:{line + 1}: unknown part of speech {r.gramm[0]!r}")
            headword = clean_headword(r.lex)
            if not headword:
                raise LexiconError(f"{path}:{line + 1}: an empty headword")
            if "rus_inf" in r.tags:
                counts["Russian infinitives"] += 1
                continue
            if r.pos == "V" and "rus" in r.tags and HYBRID_VERB.search(headword):
                counts["hybrid verbs"] += 1
                continue
            if ({"PN", "topn"} & r.tags and
                    re.match(r"[А-ЯЁӜӞӤӦӴ]-[^\W\d]", headword)):
                counts["abbreviation stubs"] += 1
                continue
            if not is_translated(r.translation, headword):
                counts["untranslated"] += 1
                continue
            counts["kept"] += 1
            r.headword = headword
            group = (headword, r.pos, "rel_n" in r.tags)
            entries.setdefault(group, []).append(r)
    entries = split_loans(entries)
    lexemes = set((e.lex, e.pos) for e in entries.values())
    of_record = {r.key: e for e in entries.values() for _, _, _, r in e.records}

    def entry_of(lex, pos, kind):
        key = (lex, pos, False, False)
        return entries.setdefault(key, Entry(lex, pos, kind=kind))

    rules = lexicon_dir / DERIVED_NOUNS_FILE
    if rules.exists():
        for line, block in read_blocks(rules, "-lex_rule"):
            lex2 = field(block, "lex2", rules, required=False)
            translation = clean(field(block, "trans_ru2", rules, required=False) or "")
            if not lex2 or not is_translated(translation, clean_headword(lex2)):
                continue
            headword = clean_headword(lex2)
            if (headword, "N") in lexemes:
                counts["derived nouns already lexemes"] += 1
                continue
            counts["derived nouns"] += 1
            e = entry_of(headword, "N", Entry.DERIVED_NOUN)
            e.add(translation, set())
            base = field(block, "lex", rules, required=False)
            made = (facts or {}).get("derived", {}).get(f"{rules.name}:{line}")
            if made:
                e.derivations.append(("vn", made[0][2]))
            elif base:
                e.derivations.append(("vn", clean_headword(base)))
    if facts:
        add_derived_verbs(lexicon_dir, facts, records, entries, counts)
        add_grammar(facts, entries)
        add_references(facts, records, of_record, entries, counts)
    rows = [e.row() for e in sorted(entries.values(), key=sort_key)]
    counts["entries"] = len(rows)
    for name, kind in (("lexemes", Entry.LEXEME), ("derived nouns", Entry.DERIVED_NOUN),
                       ("derived verbs", Entry.DERIVED_VERB), ("references", Entry.REFERENCE)):
        counts[f"entries of {name}"] = sum(1 for e in entries.values() if e.kind == kind)
    counts["homonyms"] = len(entries) - len({e.lex for e in entries.values()})
    return rows, counts


def split_loans(groups):
    """The entries of the records of each headword and part of speech: one, or a native word
    and a Russian loan of the same spelling when they share no word of their translations."""
    entries = {}
    for (headword, pos, postpositional), recs in groups.items():
        loans = [r for r in recs if "rus" in r.tags]
        native = [r for r in recs if "rus" not in r.tags]

        def words(rs):
            return {i.strip().casefold() for r in rs for i in re.split(r"[,;]", r.translation)}

        if loans and native and not words(loans) & words(native):
            parts = [(native, False), (loans, True)]
        else:
            parts = [(recs, bool(loans) and not native)]
        for rs, loan in parts:
            e = Entry(headword, pos, loan, postpositional)
            for r in rs:
                e.add(r.translation, r.tags, r)
            entries[(headword, pos, loan, postpositional)] = e
    return entries


DERIVATION_GLOSS = re.compile(r"^STEM((?:-(?:PASS|ITER|CAUS))*)")


def add_derived_verbs(lexicon_dir, facts, records, entries, counts):
    """The derived verbs the rules of udm_lexrules_V.txt name, made by the grammar."""
    rules = lexicon_dir / DERIVED_VERBS_FILE
    counts.update({"verb rules": 0, "derived verbs": 0, "derived verbs already lexemes": 0,
                   "verb rules not made": 0})
    if not rules.exists():
        return
    by_headword = {}
    for e in entries.values():
        if e.pos == "V" and e.kind == Entry.LEXEME:
            by_headword.setdefault(e.lex, e)
    for line, block in read_blocks(rules, "-lex_rule"):
        counts["verb rules"] += 1
        translation = clean(field(block, "trans_ru2", rules, required=False) or "")
        made = []
        for base_key, derivation, infinitive, present, past in facts["derived"].get(
                f"{rules.name}:{line}", []):
            base = records.get(base_key)
            if (not base or "missp" in base.tags or "rus_inf" in base.tags or
                    (infinitive, derivation) in [(m[1], m[2]) for m in made]):
                continue
            made.append((base, infinitive, derivation, present, past))
        if not made or not is_translated(translation, made[0][1]):
            counts["verb rules not made"] += 1
            continue
        for base, infinitive, derivation, present, past in made:
            known = by_headword.get(infinitive)
            if known is not None:
                if translation not in known.rule_translations:
                    known.rule_translations.append(translation)
                counts["derived verbs already lexemes"] += 1
                continue
            key = (infinitive, "V", False, False)
            e = entries.get(key)
            if e is None:
                e = entries[key] = Entry(infinitive, "V", kind=Entry.DERIVED_VERB)
                counts["derived verbs"] += 1
                e.forms = {"present": present, "past": past}
            e.add(translation, set())
            d = (derivation, clean_headword(base.lex))
            if d not in e.derivations:
                e.derivations.append(d)


def add_grammar(facts, entries):
    terms = facts["tag"]

    def term(tag):
        return terms.get(tag, "")

    def principal(present, past):
        forms = [f"{term('prs')} {present}" if present else "",
                 f"{term('pst')} {past}" if past else ""]
        forms = [f for f in forms if f]
        return f"{term('3sg')}: " + ", ".join(forms) if forms else ""

    def conjugation(infinitive):
        return term("II") if re.search(r"[ая]ны$", infinitive) else term("I")

    for e in entries.values():
        parts = []
        if e.kind == Entry.DERIVED_VERB:
            for derivation, base in e.derivations:
                kinds = ", ".join(term(d.lower()) for d in derivation.split("-"))
                parts.append(f"{kinds} от {base}")
            parts.append(conjugation(e.lex))
            parts.append(principal(e.forms.get("present"), e.forms.get("past")))
        elif e.kind == Entry.DERIVED_NOUN:
            parts += [f"{term(d)} от {base}" for d, base in e.derivations]
        elif e.pos == "V":
            recs = e.proper_records()
            tags = set().union(*(r.tags for r in recs)) if recs else set()
            conj = [term(c) for c in ("I", "II") if any(c in r.tags for r in recs)]
            parts.append(" / ".join(conj))
            forms = next((facts["verb"][r.key] for r in recs if r.key in facts["verb"]), None)
            if forms:
                parts.append(principal(*forms))
            government = [term(t) for t in GOVERNMENT if t in tags]
            if government:
                first = government[0]
                parts.append(", ".join([first] + [g.removeprefix("упр. ")
                                                  for g in government[1:]]))
        elif e.pos == "N" and e.postpositional:
            cases = {}
            for r in e.proper_records():
                for form, tags in facts["form"].get(r.key, []):
                    t = tags.split(",")
                    if len(t) == 2 and t[0] == "sg" and form not in cases.setdefault(t[1], []):
                        cases[t[1]].append(form)
            parts += [f"{term(c)} {', '.join(cases[c])}" for c in SPATIAL_CASES if c in cases]
        elif e.pos in ("N", "NUM") and e.kind == Entry.LEXEME:
            stems = oblique_stems(e)
            if stems:
                parts.append(("косв. основы " if len(stems) > 1 else "косв. основа ")
                             + ", ".join(stems))
        parts = [p for p in parts if p]
        e.grammar = "; ".join(parts) if parts else None


def add_references(facts, records, of_record, entries, counts):
    """Reference entries: each case form of a pronoun and of a postpositional noun that is no
    word of the lexicon of that spelling and part of speech."""
    terms = facts["tag"]
    words = {(e.lex.lower(), e.pos) for e in entries.values()}
    made = {}
    for key, forms in facts["form"].items():
        lemma = of_record.get(key)
        record = records.get(key)
        if lemma is None or record is None:
            continue
        own_case = any(t in CASE_ORDER for t in record.tags)
        for form, tags in forms:
            headword = clean_headword(form)
            if (headword.lower(), lemma.pos) in words and not lemma.postpositional:
                continue
            t = tags.split(",")
            said = []
            if "pl" in t and not own_case:
                said.append(terms.get("pl", ""))
            said += [terms.get(c, "") for c in CASE_ORDER if c in t]
            for p in PERSONS:
                # A pronoun's own person (асьме: 1pl), or the possessor the form adds (палыз,
                # ваньмыз).
                own = p in record.tags and not lemma.postpositional
                if p in t or own:
                    person = terms.get(p, "")
                    said.append(person if own else f"притяж. {person}")
            reading = ", ".join(s for s in said if s)
            e = made.get((headword, id(lemma)))
            if e is None:
                e = made[(headword, id(lemma))] = Entry(headword, lemma.pos, kind=Entry.REFERENCE)
            e.readings.setdefault(lemma, [])
            if reading not in e.readings[lemma]:
                e.readings[lemma].append(reading)
    for (headword, _), e in made.items():
        entries[(headword, e.pos, "reference", sort_lemma(next(iter(e.readings))))] = e
    counts["reference entries"] = len(made)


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
    parser.add_argument("--grammar", help="the forms lexicon-grammar wrote")
    parser.add_argument("--summary", action="store_true", help="print the counts")
    args = parser.parse_args(argv)
    try:
        rows, counts = build(args.lexicon_dir, args.grammar)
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
