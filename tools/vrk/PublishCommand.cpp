// vrk publish: the dictionary table as StarDict, DSL or dictd files, for the programs that read
// those formats. Articles are streamed to the output as the rows are read; only the headwords
// and the article positions stay in memory, to be sorted into the index at the end. Here are the
// command's arguments, the reading of the rows and the summary; each format's writer is in a
// file of its own (PublishStarDict.cpp, PublishDsl.cpp, PublishDictd.cpp), behind PublishWriter.h.

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dictionary/Schema.h"
#include "jet/Database.h"
#include "jet/Error.h"
#include "text/Utf8.h"
#include "tools/vrk/Commands.h"
#include "tools/vrk/Progress.h"
#include "tools/vrk/PublishForms.h"
#include "tools/vrk/PublishStaging.h"
#include "tools/vrk/PublishText.h"
#include "tools/vrk/PublishWriter.h"

namespace vrk {

namespace {

using namespace publishing;
namespace fs = std::filesystem;

// %s in order: the table's name, then its headword, article and Russian columns.
const char kUsage[] =
    "vrk publish FILE --format stardict|dsl|dictd|hunspell --out DIR\n"
    "                   [--direction udm-rus|rus-udm|both] [--name TITLE] [--grammar GRAMMAR]\n"
    "                   [--force]";
const char kHelp[] =
    "Writes the dictionary table \"%s\" of FILE as a dictionary for other programs:\n"
    "  stardict  NAME-udm-rus.ifo/.idx/.dict.dz, NAME-rus-udm.ifo/.idx/.dict.dz\n"
    "            (sdcv, GoldenDict, StarDict apps); entries of one headword are one\n"
    "            article there, their articles in table order, a blank line between\n"
    "  dsl       NAME-udm-rus.dsl, NAME-rus-udm.dsl: UTF-16 text with a byte order mark\n"
    "            (GoldenDict, Lingvo)\n"
    "  dictd     NAME-udm-rus.index/.dict.dz, NAME-rus-udm.index/.dict.dz for the dictd\n"
    "            server (run it with --locale C.UTF-8)\n"
    "  hunspell  udm_RU.aff, udm_RU.dic: the spelling dictionary of Hunspell (LibreOffice,\n"
    "            Firefox, GoldenDict's morphology), made from the grammar (--grammar, which\n"
    "            it needs) and the headwords it does not read; stems name their lemma (st:)\n"
    "NAME is FILE's name without its extension. Udmurt-Russian: one entry per row, the\n"
    "headword from %s and the article from %s; rows without either are left out and\n"
    "counted. Russian-Udmurt: the words and phrases of %s, split at commas and semicolons,\n"
    "each leading to the Udmurt headwords and articles of the entries that carry it.\n"
    "With --grammar, the Udmurt-Russian entries are also found by their headword typed\n"
    "without diacritics (и о ж з ч е for ӥ ӧ ӝ ӟ ӵ ё) and by the inflected forms the grammar\n"
    "gives in the most frequent categories (гуртъёсазы, зеч): StarDict lists them in a .syn\n"
    "file, DSL as further headword lines, dictd as further index entries.\n"
    "The same FILE always gives the same bytes. DIR is written whole or not at all.\n"
    "\n"
    "Options:\n"
    "  --format F      stardict, dsl, dictd or hunspell\n"
    "  --out DIR       the folder to create\n"
    "  --direction D   udm-rus, rus-udm or both (the default)\n"
    "  --name TITLE    the dictionary's title (default: NAME)\n"
    "  --grammar GRAMMAR  the compiled Udmurt grammar (udm.morph) whose forms to list\n"
    "  --force         replace DIR if it exists\n"
    "  --password PW   the database password, if the file has one\n";

enum class Format { StarDict, Dsl, Dictd, Hunspell };

struct Options {
    std::string file, out, title, password, grammar;
    bool havePassword = false;
    Format format = Format::StarDict;
    bool udmRus = true, rusUdm = true;
    bool force = false;
};

int usage(const std::string& message) {
    return fail(message + " (see vrk publish --help)", 2);
}

void help() {
    using text::toUtf8;
    std::printf(kHelp, toUtf8(dictionary::kTable).c_str(), toUtf8(dictionary::kUdm).c_str(),
                toUtf8(dictionary::kMemo).c_str(), toUtf8(dictionary::kRus).c_str());
}

int publish(Options o) {
    // "out/" names the folder out: the temporary folder goes beside it, not into it.
    while (o.out.size() > 1 && o.out.back() == '/')
        o.out.pop_back();
    if (!o.force && fs::symlink_status(o.out).type() != fs::file_type::not_found)
        return fail("'" + o.out + "' exists (use --force to replace it)");

    jet::OpenOptions open;
    open.readOnly = true;
    if (o.havePassword) {
        auto pw = text::toUtf16(o.password);
        if (!pw) return fail("the password is not valid UTF-8");
        open.password = *pw;
    }
    auto db = jet::Database::open(o.file, open);
    const std::string table = text::toUtf8(dictionary::kTable);
    const jet::Table def = dictionaryTable(*db, o.file);
    const int udm = def.columnIndex(dictionary::kUdm), rus = def.columnIndex(dictionary::kRus),
              memo = def.columnIndex(dictionary::kMemo);
    for (auto [index, name] :
         {std::pair{udm, dictionary::kUdm}, {rus, dictionary::kRus}, {memo, dictionary::kMemo}})
        if (index < 0)
            return fail("the table \"" + table + "\" of '" + o.file + "' has no column " +
                        text::toUtf8(name));

    Names names;
    names.source = fs::path(o.file).filename().string();
    names.base = fs::path(o.file).stem().string();
    if (names.base.empty() || names.base.starts_with(".")) names.base = "dictionary";
    names.title = o.title.empty() ? names.base : o.title;
    for (char& c : names.title)
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';

    std::unique_ptr<morph::Analyzer> analyzer;
    std::unique_ptr<FormLister> forms;
    if (o.format == Format::Hunspell && o.grammar.empty())
        return usage("the hunspell format needs --grammar");
    if (!o.grammar.empty() && (o.udmRus || o.format == Format::Hunspell)) {
        try {
            analyzer = std::make_unique<morph::Analyzer>(morph::Analyzer::open(o.grammar));
        } catch (const std::exception& e) {
            return fail("cannot read the grammar: " + std::string(e.what()));
        }
        if (o.format != Format::Hunspell) forms = std::make_unique<FormLister>(*analyzer);
    }

    Staging staging{fs::path(o.out)};
    Summary summary;
    std::unique_ptr<Writer> writer;
    switch (o.format) {
        case Format::StarDict:
            writer = makeStarDictWriter(staging.dir(), names, o.udmRus, o.rusUdm, summary);
            break;
        case Format::Dsl:
            writer = makeDslWriter(staging.dir(), names, o.udmRus, o.rusUdm, summary);
            break;
        case Format::Dictd:
            writer = makeDictdWriter(staging.dir(), names, o.udmRus, o.rusUdm, summary);
            break;
        case Format::Hunspell:
            writer = makeHunspellWriter(staging.dir(), *analyzer, summary);
            break;
    }

    Progress progress("publish", def.rowCount);
    auto text = [](const jet::Value& v) -> const std::u16string* {
        return std::get_if<std::u16string>(&v);
    };
    Entry entry;
    db->scan(def, [&](jet::RowId, std::vector<jet::Value>& row) {
        progress.update(++summary.rows);
        const std::u16string* headword = text(row[size_t(udm)]);
        const std::u16string* article = text(row[size_t(memo)]);
        entry.headword = headword ? oneLine(*headword) : std::u16string();
        if (entry.headword.empty()) {
            ++summary.noHeadword;
            return true;
        }
        if (!article || blank(*article)) {
            ++summary.noArticle;
            return true;
        }
        entry.article = article;
        const std::u16string* russian = text(row[size_t(rus)]);
        entry.russian =
            russian && o.rusUdm ? russianWords(*russian) : std::vector<std::u16string>();
        if (forms) entry.forms = forms->forms(entry.headword, *article);
        writer->add(entry);
        ++summary.entries;
        return true;
    });
    writer->finish();
    writer.reset();
    progress.done();
    staging.commit(o.force);

    if (o.format == Format::Hunspell) {
        std::printf(
            "Published a Hunspell dictionary of %s words and %s affix classes from the "
            "grammar and %s entries to '%s'.\n",
            grouped(summary.forms).c_str(), grouped(summary.affixClasses).c_str(),
            grouped(summary.entries).c_str(), o.out.c_str());
        return 0;
    }
    uint64_t published = summary.entries - summary.tooLong;
    std::string line = "Published " + grouped(published) + " entries";
    if (forms) line += " with " + grouped(summary.forms) + " other forms";
    if (o.rusUdm) line += " and " + grouped(summary.russianWords) + " Russian words";
    line += " to '" + o.out + "'";
    std::vector<std::string> left;
    if (summary.noHeadword) left.push_back(grouped(summary.noHeadword) + " without a headword");
    if (summary.noArticle) left.push_back(grouped(summary.noArticle) + " without an article");
    if (summary.tooLong)
        left.push_back(grouped(summary.tooLong) + " with a headword over 255 bytes");
    if (!left.empty()) {
        line += "; left out:";
        for (size_t i = 0; i < left.size(); ++i)
            line += (i ? ", " : " ") + left[i];
    }
    std::printf("%s.\n", line.c_str());
    return 0;
}

int runPublish(const Args& args) {
    Options o;
    if (globalOptions().havePassword) {
        o.password = globalOptions().password;
        o.havePassword = true;
    }
    if (args.positional.size() > 1)
        return usage("unexpected argument '" + args.positional[1] + "'");
    if (!args.positional.empty()) o.file = args.positional[0];
    o.force = args.flag("force");
    bool haveFormat = false;
    for (const auto& [name, value] : args.values) {
        if (name == "format") {
            haveFormat = true;
            if (value == "stardict")
                o.format = Format::StarDict;
            else if (value == "dsl")
                o.format = Format::Dsl;
            else if (value == "dictd")
                o.format = Format::Dictd;
            else if (value == "hunspell")
                o.format = Format::Hunspell;
            else
                return usage("unknown format '" + value + "' (stardict, dsl, dictd or hunspell)");
        } else if (name == "out") {
            o.out = value;
        } else if (name == "direction") {
            if (value == "udm-rus")
                o.rusUdm = false;
            else if (value == "rus-udm")
                o.udmRus = false;
            else if (value != "both")
                return usage("unknown direction '" + value + "' (udm-rus, rus-udm or both)");
        } else if (name == "name") {
            o.title = value;
        } else if (name == "grammar") {
            o.grammar = value;
        }
    }
    if (o.file.empty() || !haveFormat || o.out.empty())
        return usage("publish needs FILE, --format and --out");
    if (text::toUtf16(o.title) == std::nullopt) return usage("the title is not valid UTF-8");
    try {
        return publish(o);
    } catch (const jet::Error& e) {
        return fail(e.what());
    }
}

}  // namespace

const Command kPublishCommand{"publish",
                              kUsage,
                              {{"format", "a value"},
                               {"out", "a value"},
                               {"direction", "a value"},
                               {"name", "a value"},
                               {"grammar", "a file"},
                               {"force"}},
                              help,
                              runPublish};

}  // namespace vrk
