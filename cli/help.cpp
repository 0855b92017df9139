// SPDX-License-Identifier: AGPL-3.0-or-later
#include "cli/help.h"

#include "core/store/paths.h"
#include "core/store/presets.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace vantorel {

namespace {

// Renders the registered commands as plain help text, as a roff manual page and as completion
// words. The plain text is laid out here in fixed columns by wrap and add_item, while the manual's
// text is escaped by roff and its line filling left to the formatter. Both take their general
// sections from program_sections. Completion works on the same CliOption entries and reads an
// entry's kind from its spelling: a leading hyphen is an option, a leading capital a positional,
// anything else a sub-command word, and a space means that a value follows.
constexpr int TEXT_WIDTH = 100;      // columns of the --help text
constexpr int TERM_COLUMN = 24;      // where an entry's text starts

// Holds plain text. The manual escapes it when writing it out, so no roff belongs in here.
struct Item
{
    QString term;
    QString text;
};

// A section of the program's help: a paragraph, a list of terms, or both.
struct Section
{
    QString title;
    QString text;
    std::vector<Item> items;
};

std::vector<Section> program_sections(const CommandMap& commands)
{
    // manual_page_roff recognises this section by its title in order to leave it out, so the title
    // must change in both places or in neither. The items follow the map's key order, and a
    // command without a help function is listed with an empty summary.
    Section list{"Commands", {}, {}};
    for (const auto& [name, command] : commands)
        list.items.push_back({QString::fromUtf8(name.c_str()),
                              command.help ? command.help().summary : QString()});
    return {
        list,
        {"Sizes",
         "A size is WxH in centimetres with a \".\" decimal point (21x29.7, 8x8), or a preset key "
         "(a4, mug_11oz, ...) from the user's product list, which `vantorel-cli presets` shows.",
         {}},
        {"Results",
         "-o OUT writes the result; its type follows the extension: .pdf (every page exactly the "
         "physical size, images lossless) or .png (single-image results: 8-bit RGB with the "
         "resolution tag). An existing OUT is replaced only once the whole result is written. "
         "--print sends the result through the same silent print path as the program, at 100 % "
         "scale, to the default printer or to --printer NAME. Nothing but a command's own result "
         "goes to stdout.",
         {}},
        {"Exit status",
         {},
         {{"0", "success"},
          {"1", "the work failed (an unreadable image or PDF, a printer failure, a write failure); "
                "one line on stderr says why"},
          {"2", "the command line is wrong; a usage hint on stderr"}}},
        {"Environment",
         {},
         {{"APPDATA", "the user data folder is $APPDATA/Vantorel, or $HOME/Vantorel when APPDATA "
                      "is unset or empty"},
          {"QT_QPA_PLATFORM", "kept when set; otherwise offscreen, so that no display is needed"}}},
        {"Files",
         {},
         {{"USERDATA/presets.json",
           "the product and sheet sizes, shared with the program; seeded from the template "
           "presets.json in the program folder on first use"}}},
    };
}

// Breaks text into lines of at most width columns (a longer word stands alone).
QStringList wrap(const QString& text, int width)
{
    QStringList lines;
    QString line;
    // Runs of spaces collapse, since empty parts are skipped. Only spaces separate words, so a
    // line break inside the text would stay within a word.
    for (const QString& word : text.split(' ', Qt::SkipEmptyParts)) {
        // The 1 is the space that would join the word on: at width 100, a line of 95 still takes a
        // word of 4 but not one of 5. The empty-line test keeps an overlong first word from
        // putting out a blank line before it.
        if (!line.isEmpty() && line.size() + 1 + word.size() > width) {
            lines << line;
            line.clear();
        }
        line += (line.isEmpty() ? "" : " ") + word;
    }
    // Empty text therefore gives an empty list rather than one empty line, and callers rely on
    // that for entries and sections without text.
    if (!line.isEmpty())
        lines << line;
    return lines;
}

// Each paragraph ends with an empty line that separates it from what comes next. When nothing
// does, command_help_text cuts the surplus line break.
void add_paragraphs(QString& out, const QString& text)
{
    for (const QString& paragraph : text.split("\n\n", Qt::SkipEmptyParts))
        out += wrap(paragraph, TEXT_WIDTH).join('\n') + "\n\n";
}

// "  TERM                  text", the text wrapped with a hanging indent; a term too long for
// its column puts the text on the next line.
void add_item(QString& out, const QString& term, const QString& text)
{
    const QString indent(TERM_COLUMN, ' ');
    QString head = "  " + term;
    // The text column is 100 - 24 = 76 wide, so an indented line still ends within TEXT_WIDTH.
    const QStringList lines = wrap(text, TEXT_WIDTH - TERM_COLUMN);
    // Keeps at least two spaces between term and text. "  --ratio R" is 11 long and is padded to
    // 24. A term of 20 characters makes a head of 22 and still fits, while one of 21 gets a line
    // of its own.
    if (head.size() > TERM_COLUMN - 2 && !lines.isEmpty()) {
        out += head + '\n';
        head = indent;
    }
    // value(0) yields an empty string when there is no text, where indexing would go out of range.
    // After the branch above, head is already the full indent and the padding adds nothing.
    out += head.leftJustified(TERM_COLUMN, ' ') + lines.value(0) + '\n';
    for (qsizetype i = 1; i < lines.size(); ++i)
        out += indent + lines[i] + '\n';
}

// Text for roff: backslashes and hyphens escaped, a control character at a line start defused.
QString roff(const QString& text)
{
    QString out;
    for (const QChar c : text) {
        // Working character by character into a new string keeps the added backslashes from being
        // escaped in turn. The multiplication sign becomes a roff escape, so it does not depend on
        // the encoding the formatter expects.
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else if (c == QChar(0x00D7))
            out += "\\[mu]";
        else
            out += c;
    }
    // A line that starts with a dot or an apostrophe would be taken as a roff request and its text
    // lost; the prefix is a zero-width character that prevents it. Only the start of the whole
    // text is examined, so a text should arrive as a single line.
    if (out.startsWith('.') || out.startsWith('\''))
        out.prepend("\\&");
    return out;
}

// "--size SIZE" in a manual: the option in bold, its value in italics.
QString roff_term(const QString& syntax)
{
    // Only the first space divides the term: "--pan-a X,Y" becomes a bold "--pan-a" and an italic
    // "X,Y", and anything after a second space stays in the italic part.
    const qsizetype space = syntax.indexOf(' ');
    // Without a value, the first letter decides: IMAGE_A is a placeholder and goes in italics, a
    // literal word in bold. The syntax must not be empty, as its first character is read
    // unchecked.
    if (space < 0)
        return syntax.at(0).isUpper() ? "\\fI" + roff(syntax) + "\\fR" : "\\fB" + roff(syntax) + "\\fR";
    return "\\fB" + roff(syntax.left(space)) + "\\fR \\fI" + roff(syntax.mid(space + 1)) + "\\fR";
}

void add_roff_paragraphs(QString& out, const QString& text)
{
    // simplified() folds line breaks and repeated spaces into single spaces, which makes each
    // paragraph the single line that roff() can guard.
    for (const QString& paragraph : text.split("\n\n", Qt::SkipEmptyParts))
        out += ".PP\n" + roff(paragraph.simplified()) + '\n';
}

// The word an entry is typed as: "--size" of "--size SIZE", "remove" of "remove KEY"; a
// positional ("IMAGE") has none.
QString entry_word(const CliOption& entry)
{
    // The capital is the only mark of a positional, so a sub-command word has to start in lower
    // case or it would be taken for one. The syntax must not be empty here either.
    const QString first = entry.syntax.section(' ', 0, 0);
    return first.at(0).isUpper() ? QString() : first;
}

bool entry_takes_value(const CliOption& entry) { return entry.syntax.contains(' '); }

// The list as the commands would see it, read only: the user's list when there is one,
// otherwise the template it will be seeded from; a completion never seeds anything.
PresetMap presets_for_completion()
{
    const QString path = QFileInfo::exists(presets_path()) ? presets_path() : template_presets_path();
    return load_presets(path);
}

QStringList preset_keys(CliValues kind)
{
    QStringList keys;
    try {
        const PresetMap presets = presets_for_completion();
        // For any other kind pick stays empty. PresetKeys needs no selection and walks the whole
        // map below.
        const auto pick = kind == CliValues::SheetKeys     ? sheet_presets(presets)
                          : kind == CliValues::ProductKeys ? product_presets(presets)
                                                           : std::vector<std::pair<QString, Preset>>();
        if (kind == CliValues::PresetKeys) {
            for (const auto& [key, preset] : presets)
                keys << key;
        } else {
            for (const auto& [key, preset] : pick)
                keys << key;
        }
    } catch (const std::exception&) {
        // A damaged or missing list offers no keys; the command itself reports it.
    }
    return keys;
}

QStringList values_of(const CliOption& entry)
{
    switch (entry.values) {
    case CliValues::None:
        return {};
    case CliValues::Files:
        return {":files"};
    case CliValues::Words:
        return entry.words;
    case CliValues::PresetKeys:
    case CliValues::SheetKeys:
    case CliValues::ProductKeys:
        return preset_keys(entry.values);
    }
    // The switch has no default label, so a compiler that warns about unhandled enumerators points
    // here when CliValues grows.
    return {};
}

}  // namespace

QString program_help_text(const CommandMap& commands)
{
    QString out = "usage: vantorel-cli COMMAND [ARGUMENTS] [OPTIONS]\n"
                  "       vantorel-cli COMMAND --help\n"
                  "       vantorel-cli --version\n\n";
    add_paragraphs(out, "The command line of the Vantorel workstation for dye-sublimation print "
                        "shops: print-ready canvases of exactly the product's physical size at 300 "
                        "DPI, two-zone designs, multi-design sheets, PDF N-up and posters, saved or "
                        "printed exactly as the program would.");
    for (const Section& section : program_sections(commands)) {
        out += section.title + ":\n";
        // Two columns are held back for the indent. A section without text gives no lines, so its
        // items follow the title directly.
        for (const QString& line : wrap(section.text, TEXT_WIDTH - 2))
            out += "  " + line + '\n';
        for (const Item& item : section.items)
            add_item(out, item.term, item.text);
        out += '\n';
    }
    // Every section ends with an empty line; dropping the last line break lets the output end with
    // just one.
    out.chop(1);
    return out;
}

QString command_help_text(const CliCommand& command)
{
    QString out = QString("usage: vantorel-cli ") + command.usage + "\n\n";
    // A command may be registered without a help function, so it has to be tested before it is
    // called.
    if (!command.help)
        return out + "No further help for this command yet.\n";
    const CliHelp help = command.help();
    add_paragraphs(out, help.description);
    if (!help.options.empty()) {
        out += "Options:\n";
        for (const CliOption& entry : help.options)
            add_item(out, entry.syntax, entry.text);
        out += '\n';
    }
    // Whatever was added last, the text ends in two line breaks at this point, and one is dropped.
    out.chop(1);
    return out;
}

QString manual_page_roff(const CommandMap& commands, const QString& version)
{
    // This fixed text is written with its escapes already in place, so it must not go through
    // roff() a second time; only the version does. The .nh and .ad l requests turn off hyphenation
    // and justification, so option names are not broken or spaced out.
    QString out = ".TH VANTOREL\\-CLI 1 \"\" \"Vantorel " + roff(version) + "\" \"User Commands\"\n"
                  ".nh\n.ad l\n"
                  ".SH NAME\n"
                  "vantorel\\-cli \\- print\\-ready canvases, sheets and PDFs for "
                  "dye\\-sublimation printing\n"
                  ".SH SYNOPSIS\n"
                  "\\fBvantorel\\-cli\\fR \\fICOMMAND\\fR [\\fIARGUMENTS\\fR] [\\fIOPTIONS\\fR]\n.br\n"
                  "\\fBvantorel\\-cli\\fR \\fICOMMAND\\fR \\fB\\-\\-help\\fR\n.br\n"
                  "\\fBvantorel\\-cli \\-\\-version\\fR\n"
                  ".SH DESCRIPTION\n";
    add_roff_paragraphs(out, "The command line of the Vantorel workstation for dye-sublimation "
                             "print shops: print-ready canvases of exactly the product's physical "
                             "size at 300 DPI, two-zone designs, multi-design sheets, PDF N-up and "
                             "posters, saved or printed exactly as the program would.");
    out += ".SH COMMANDS\n";
    for (const auto& [name, command] : commands) {
        out += ".SS " + roff(QString::fromUtf8(name.c_str())) + "\n";
        out += "\\fBvantorel\\-cli " + roff(command.usage) + "\\fR\n";
        // Such a command still keeps its heading and usage line.
        if (!command.help)
            continue;
        const CliHelp help = command.help();
        add_roff_paragraphs(out, help.description);
        // .TP takes the next input line as the tag and the lines after it as the indented body,
        // hence the line break between term and text.
        for (const CliOption& entry : help.options)
            out += ".TP\n" + roff_term(entry.syntax) + '\n' + roff(entry.text) + '\n';
    }
    for (const Section& section : program_sections(commands)) {
        if (section.title == "Commands")
            continue;   // the sections above say more
        // The quotes keep a title of several words, such as EXIT STATUS, together as one argument.
        out += ".SH \"" + roff(section.title.toUpper()) + "\"\n";
        if (!section.text.isEmpty())
            add_roff_paragraphs(out, section.text);
        for (const Item& item : section.items)
            out += ".TP\n\\fB" + roff(item.term) + "\\fR\n" + roff(item.text) + '\n';
    }
    return out;
}

QStringList completion_words(const CommandMap& commands, const QStringList& words)
{
    // For the words split, --size and an empty last one, this leaves split and --size. The
    // unfinished word is not used to filter anything, so the caller gets the full set of
    // candidates.
    const QStringList typed = words.mid(0, words.size() - 1);   // before the word being typed
    if (typed.isEmpty()) {
        QStringList names = {"--help", "--version"};
        for (const auto& [name, command] : commands)
            names << QString::fromUtf8(name.c_str());
        return names;
    }
    const auto it = commands.find(typed.first().toStdString());
    if (it == commands.end() || !it->second.help)
        return {};
    // Held in a local for the rest of the function, because awaiting_value points into its
    // options.
    const CliHelp help = it->second.help();

    // Walk what was typed: an option or sub-command word may take the next word as its value;
    // every other word is the next positional argument.
    const CliOption* awaiting_value = nullptr;
    bool sub_command_typed = false;
    int positionals_typed = 0;
    // Starts at 1 because typed[0] is the command itself.
    for (qsizetype i = 1; i < typed.size(); ++i) {
        // A value is skipped without being looked up, so it is not counted as a positional even if
        // it is spelled like an entry.
        if (awaiting_value) {
            awaiting_value = nullptr;
            continue;
        }
        const auto entry = std::find_if(help.options.begin(), help.options.end(),
                                        [&](const CliOption& o) { return entry_word(o) == typed[i]; });
        if (entry == help.options.end()) {
            ++positionals_typed;
            continue;
        }
        if (!entry->syntax.startsWith('-'))
            sub_command_typed = true;
        if (entry_takes_value(*entry))
            awaiting_value = &*entry;
    }
    // Nothing but the value fits here: after "split --direction" the candidates are vertical and
    // horizontal, with no options among them.
    if (awaiting_value)
        return values_of(*awaiting_value);

    QStringList out;
    int positional_index = 0;
    // Options are offered every time, even those already typed, and sub-command words only until
    // one of them or a positional has been typed. The index advances only on positional entries,
    // as the other tests fail first. After "split a.png" one positional is typed, so IMAGE_A at
    // index 0 is passed over and IMAGE_B at index 1 adds ":files".
    for (const CliOption& entry : help.options) {
        const QString word = entry_word(entry);
        if (word.startsWith('-'))
            out << word;
        else if (!word.isEmpty() && !sub_command_typed && positionals_typed == 0)
            out << word;
        else if (word.isEmpty() && positional_index++ == positionals_typed)
            out << values_of(entry);
    }
    return out;
}

}  // namespace vantorel
