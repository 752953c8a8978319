#pragma once

// The compiled grammar file (udm.morph), written down once for the compiler and the reader.
//
// All integers are little-endian. The file starts with a Header, then a table of SectionEntry
// records, then the sections, each starting at a multiple of 8. A section is an array of one
// record type (its size a multiple of the record's) or a blob of bytes. References between
// sections are indexes into such arrays; a "list" is an offset and a count into a blob. The
// reader checks every index and list against its section before it touches the bytes. The
// header's checksum covers the whole file (Checksum.h): damage is found when the file opens,
// not by a wrong answer later.
//
// Letters: every character of the grammar's stems and flexions has a letter number (1..255) in
// the alphabet; strings to match are arrays of letter numbers. Stems and flexions are found
// through tries keyed by the letters folded to their diacritic-free form (ӥ→и ...), so that one
// trie serves both spellings; the strict spelling is then checked against the unfolded letters.

#include <bit>
#include <cstdint>

namespace morph::format {

static_assert(std::endian::native == std::endian::little, "the file format assumes little-endian");

inline constexpr char kMagic[8] = {'T', 'L', 'V', 'M', 'O', 'R', 'P', 'H'};
inline constexpr uint32_t kVersion = 2;
inline constexpr uint32_t kMaxSections = 64;
inline constexpr uint64_t kMaxFileSize = uint64_t(1) << 30;  // the Udmurt grammar has 14 MB
// Limits the compiler checks and the reader relies on.
inline constexpr uint32_t kMaxLetters = 255;
inline constexpr uint32_t kMaxStems = 8;  // stem numbers live in an 8-bit mask

struct Header {
    char magic[8];
    uint32_t version;
    uint32_t sectionCount;
    uint64_t fileSize;
    uint32_t predicateWords;  // 64-bit words in one predicate set
    uint32_t reserved0;
    uint64_t checksum;  // of the whole file, this field taken as zero
    uint32_t reserved[6];
};
static_assert(sizeof(Header) == 64);

struct SectionEntry {
    uint32_t id;
    uint32_t recordSize;  // 1 for blobs
    uint64_t offset;
    uint64_t size;
};
static_assert(sizeof(SectionEntry) == 24);

enum SectionId : uint32_t {
    kStringIndex = 1,  // uint32 offsets into kStringData, one per string and one past the last
    kStringData,       // UTF-8 bytes
    kAlphabet,         // uint32 code point of letter n+1
    kFold,             // uint8: the folded letter of letter n (index 0 unused)
    kLetters,          // uint8 letters of stems and flexions
    kTags,             // uint32 string of tag n (tag 0 is the empty tag)
    kU16,              // uint16 lists: tags, links, predicates, regexes, templates, rules
    kLexemes,          // Lexeme
    kSublexemes,       // Sublexeme, ordered by trie node
    kStemNodes,        // Node of the stem trie; node 0 is the root
    kStemEdges,        // Edge
    kParadigms,        // Paradigm
    kFlexNodes,        // Node of the flexion tries, one trie per paradigm
    kFlexEdges,        // Edge
    kFlexes,           // Flex, ordered by paradigm and trie node
    kPieces,           // Piece
    kPredicates,       // Predicate
    kPredicateSets,    // uint64 words, predicateWords per set
    kRegexes,          // uint32 string of the pattern
    kTemplates,        // Template (bad analyses)
    kConditions,       // Condition (of templates and rules)
    kRules,            // Rule (lexical rules)
    kGlobalTemplates,  // uint16 templates that apply to every lexeme
};

struct Node {
    uint32_t firstEdge;
    uint32_t edgeCount;
    uint32_t firstItem;  // first Sublexeme / Flex ending here
    uint32_t itemCount;
};
static_assert(sizeof(Node) == 16);

struct Edge {
    uint32_t target;
    uint8_t letter;  // folded
    uint8_t pad[3];
};
static_assert(sizeof(Edge) == 8);

enum LexemeFlags : uint8_t {
    kProperName = 1,  // tagged PN, a first, family or patronymic name or a place name
};

struct Lexeme {
    uint32_t lemma;      // string: lex as written
    uint32_t templates;  // uint16 list of Template indexes (bad analyses on this lemma)
    uint16_t templateCount;
    uint8_t stemCount;  // stems separated by '|'
    uint8_t flags;
    uint32_t source;  // string: the file it comes from
    uint32_t line;
};
static_assert(sizeof(Lexeme) == 20);

struct Sublexeme {
    uint32_t lexeme;
    uint32_t head;  // letters of the stem before its '.'
    uint32_t tail;  // letters after it (an inflexion can sit inside a stem)
    uint8_t headLength;
    uint8_t tailLength;
    uint8_t stemMask;  // the stem numbers it stands for
    uint8_t pad;
    uint16_t paradigm;
    uint16_t tagCount;
    uint32_t tags;         // uint16 list: the lexeme's tags (POS first)
    uint32_t predicates;   // index of its predicate set
    uint32_t stem;         // string: the stem as written, with its dots (lexical rules name it)
    uint32_t gloss;        // string: the stem's gloss ("STEM" unless the lexeme gives one)
    uint32_t glossedHead;  // string: head as glossed (its '&' breaks as '-')
    uint32_t glossedTail;  // string
    uint32_t rules;        // uint16 list of Rule indexes
    uint16_t ruleCount;
    uint16_t pad2;
};
static_assert(sizeof(Sublexeme) == 52);

enum ParadigmFlags : uint8_t {
    // Some flexion has a condition: a stem gets its own copy of the paradigm's flexions, so one
    // that follows the stem counts apart from the same flexion deeper in the word.
    kConditional = 1,
};

struct Paradigm {
    uint32_t name;  // string
    uint32_t root;  // its trie's root in kFlexNodes
    uint8_t flags;
    uint8_t pad[7];
};
static_assert(sizeof(Paradigm) == 16);

enum FlexFlags : uint8_t {
    kContinues = 1,    // ends with <.>: another flexion must follow
    kCannotStart = 2,  // has a condition on a preceding flexion, so it cannot follow the stem
};

struct Flex {
    uint32_t letters;  // unfolded
    uint8_t letterCount;
    uint8_t flags;
    uint8_t stemMask;  // 0: any stem
    uint8_t pieceCount;
    uint32_t pieces;  // first Piece
    uint32_t links;   // uint16 list of Paradigm indexes
    uint16_t linkCount;
    uint16_t tagCount;
    uint32_t tags;            // uint16 list: its tags, as joined (0 is the empty tag)
    uint32_t prevPredicates;  // uint16 list: predicates on what precedes it, as stem conditions
    uint32_t prevRegexes;     // uint16 list, parallel: the same conditions as regexes
    uint16_t prevCount;
    uint16_t predicateCount;
    uint32_t predicates;  // uint16 list: conditions on the lexeme (stem, lemma, tags...)
    uint32_t prevGramm;   // uint16 list of regexes on the preceding flexions' tags
    uint16_t prevGrammCount;
    uint16_t pad;
};
static_assert(sizeof(Flex) == 48);

enum PieceKind : uint8_t {
    kText = 0,     // an affix
    kBracket = 1,  // letters written [x]: they belong to the stem
    kNull = 2,     // 0: an empty affix with a gloss
};

struct Piece {
    uint8_t length;
    uint8_t kind;
    uint8_t pad[2];
    uint32_t gloss;  // string
};
static_assert(sizeof(Piece) == 8);

enum PredicateField : uint8_t {
    kStemField = 0,  // the stem with its dots
    kLemmaField,
    kGrammField,  // the lexeme's tags as written
    kGlossField,  // the lexeme's gloss
    kDataField,   // another field of the lexeme, named by the predicate
    kNeverField,  // a field no lexeme has
};

struct Predicate {
    uint16_t regex;
    uint8_t field;
    uint8_t pad;
    uint32_t name;  // string: the field name of kDataField
};
static_assert(sizeof(Predicate) == 8);

enum ConditionField : uint8_t {
    kWordForm = 0,
    kWordLemma,
    kWordGramm,
    kWordGloss,
    kWordGlossed,
    kWordNever,  // a field an analysis does not have: the template or rule never applies
};

struct Condition {
    uint16_t regex;
    uint8_t field;
    uint8_t pad;
};
static_assert(sizeof(Condition) == 4);

struct Template {
    uint32_t conditions;  // first Condition
    uint16_t conditionCount;
    uint8_t conditional;  // 1: remove only when another analysis meets the next template
    uint8_t pad;
};
static_assert(sizeof(Template) == 8);

struct Rule {
    uint32_t lemma;        // string: lex2, the derived lexeme (may be empty)
    uint32_t translation;  // string: trans_ru2
    uint32_t pos;          // string: the derived lexeme's part of speech, from the file name
    uint32_t conditions;   // first Condition
    uint16_t conditionCount;
    uint16_t pad;
    uint32_t index;  // its place among all rules, in file order
};
static_assert(sizeof(Rule) == 24);

}  // namespace morph::format
