// SPDX-License-Identifier: AGPL-3.0-or-later
// vantorel-cli --help, COMMAND --help and --complete as real processes: the help answers on
// stdout with exit 0, documents every option of the command-line contract and of each command's
// own usage line, and completion offers the words a shop's terminal should see.
#include "tests/support/cli_run.h"
#include "tests/support/fixtures.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

using namespace vantorel;

namespace {

// The words an option or sub-command is typed as, in the "Options:" part of a command's help.
QSet<QString> documented_words(const QString& help)
{
    QSet<QString> words;
    const QString options = help.section("\nOptions:\n", 1);
    static const QRegularExpression entry(R"(^  ([^ ]+))", QRegularExpression::MultilineOption);
    for (auto it = entry.globalMatch(options); it.hasNext();)
        words.insert(it.next().captured(1));
    return words;
}

QStringList option_tokens(const QString& synopsis)
{
    QStringList tokens;
    static const QRegularExpression option(R"((?<![\w-])(--?[a-z][a-z-]*))");
    for (auto it = option.globalMatch(synopsis); it.hasNext();)
        tokens << it.next().captured(1);
    tokens.removeDuplicates();
    return tokens;
}

QStringList listed_commands()
{
    const CliRun r = run_cli({"--help"});
    QStringList commands;
    static const QRegularExpression line(R"(^  ([a-z]+) )", QRegularExpression::MultilineOption);
    for (auto it = line.globalMatch(r.out.section("\nCommands:\n", 1).section("\n\n", 0, 0));
         it.hasNext();)
        commands << it.next().captured(1);
    return commands;
}

}  // namespace

TEST(HelpCli, ProgramHelpListsEveryCommandOnStdout)
{
    const CliRun r = run_cli({"--help"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(r.out.startsWith("usage: vantorel-cli COMMAND")) << r.out.toStdString();
    for (const char* section : {"\nExit status:\n", "\nEnvironment:\n", "\nFiles:\n"})
        EXPECT_TRUE(r.out.contains(section)) << section;
    const QStringList commands = listed_commands();
    for (const char* name : {"canvas", "split", "gang", "nup", "poster", "prompt", "presets",
                             "maintenance", "printers"})
        EXPECT_TRUE(commands.contains(name)) << name;

    const CliRun version = run_cli({"--version"});
    EXPECT_EQ(version.exit_code, 0);
    EXPECT_TRUE(QRegularExpression(R"(^vantorel-cli \d+\.\d+(\.\d+)?\n$)").match(version.out).hasMatch())
        << version.out.toStdString();
}

// Each command's synopsis as the command-line contract gives it; every option in it must have an
// entry in that command's --help. The general options (--print and --printer with -o, --dpi, and
// --progress for jobs of several pages) are written out where they apply.
TEST(HelpCli, EveryOptionOfTheContractIsDocumented)
{
    struct Case { const char* command; const char* synopsis; };
    const Case contract[] = {
        {"canvas", "IMAGE --size SIZE [--flexible] [--no-mirror] [--dpi N] (-o OUT | --print "
                   "[--printer NAME])"},
        {"split", "IMAGE_A IMAGE_B --size SIZE [--ratio R] [--direction vertical|horizontal] "
                  "[--zoom-a Z] [--pan-a X,Y] [--zoom-b Z] [--pan-b X,Y] [--no-mirror] [--dpi N] "
                  "(-o OUT | --print [--printer NAME])"},
        {"gang", "JOB.json [--roll] [--no-guides] [--dpi N] [--layout-json] (-o OUT.pdf | --print "
                 "[--printer NAME]) [--progress]"},
        {"nup", "DOC.pdf --per-sheet N --sheet SIZE [--pages LIST] [--no-guides] [--mirror] [--dpi N] "
                "(-o OUT.pdf | --print [--printer NAME]) [--progress]"},
        {"poster", "IMAGE --sheet SIZE --grid COLSxROWS [--overlap-mm MM] [--marks] [--no-mirror] "
                   "[--preview PREVIEW.png] (-o OUT.pdf | --print [--printer NAME]) [--progress]"},
        {"prompt", "[--name TEXT] [--layout K] [--font K] [--texture K] [--style K] [--background K] "
                   "[--engine K] [--product PRESET_KEY]"},
        {"presets", "[add NAME (--width W | --diameter D) --height H [--flexible] [--sheet] | "
                    "remove KEY]"},
        {"maintenance", "nozzle|purge|calibration (-o OUT | --print [--printer NAME])"},
        {"printers", ""},
    };
    // Options of the contract whose work is not in this tree yet; their help comes with them.
    const QSet<QString> not_built = {};

    for (const Case& c : contract) {
        SCOPED_TRACE(c.command);
        const CliRun r = run_cli({c.command, "--help"});
        ASSERT_EQ(r.exit_code, 0) << r.err.toStdString();
        EXPECT_EQ(r.err, "");
        EXPECT_TRUE(r.out.startsWith(QString("usage: vantorel-cli ") + c.command)) << r.out.toStdString();
        const QSet<QString> words = documented_words(r.out);
        for (const QString& option : option_tokens(c.synopsis)) {
            if (not_built.contains(QString(c.command) + " " + option))
                continue;
            EXPECT_TRUE(words.contains(option)) << option.toStdString() << " in\n" << r.out.toStdString();
        }
        if (QString(c.command) == "presets") {
            EXPECT_TRUE(words.contains("add") && words.contains("remove"));
        }
    }
}

// A command added later brings its help with it: whatever its own usage line names is documented.
TEST(HelpCli, EveryCommandDocumentsItsOwnUsageLine)
{
    const QStringList commands = listed_commands();
    ASSERT_FALSE(commands.isEmpty());
    for (const QString& command : commands) {
        SCOPED_TRACE(command.toStdString());
        const CliRun r = run_cli({command, "--help"});
        ASSERT_EQ(r.exit_code, 0);
        const QString usage = r.out.section('\n', 0, 0);
        const QSet<QString> words = documented_words(r.out);
        for (const QString& option : option_tokens(usage))
            EXPECT_TRUE(words.contains(option)) << option.toStdString() << " in\n" << r.out.toStdString();
        EXPECT_FALSE(r.out.contains("No further help")) << "registered without help";
    }
}

TEST(HelpCli, CompletionOffersCommandsOptionsKeysAndFiles)
{
    TempDir app_data;
    const QByteArray template_before = read_all(source_dir() + "/presets.json");
    struct Case {
        const char* name;
        QStringList words;       // after "vantorel-cli", the last one being typed
        QStringList offered;     // all of these
        QStringList not_offered;
    };
    const Case cases[] = {
        {"a command", {""}, {"canvas", "presets", "--help", "--version"}, {}},
        {"options and the image file", {"canvas", ""}, {"--size", "--no-mirror", "-o", ":files"}, {}},
        {"any preset for a product size", {"canvas", "a.png", "--size", ""}, {"mug_11oz", "a4"}, {"--size"}},
        {"sheets only for a sheet", {"nup", "doc.pdf", "--sheet", ""}, {"a4", "a3"}, {"mug_11oz"}},
        {"products only for the prompt", {"prompt", "--product", ""}, {"mug_11oz"}, {"a4"}},
        {"a value list", {"split", "a.png", "b.png", "--direction", ""}, {"vertical", "horizontal"}, {}},
        {"a number takes no suggestion", {"canvas", "a.png", "--dpi", ""}, {}, {"--size", ":files"}},
        {"sub-commands, then keys to remove", {"presets", "remove", ""}, {"mug_11oz", "a4"}, {"add"}},
        {"a page name", {"maintenance", ""}, {"nozzle", "purge", "calibration", "--print"}, {}},
        {"an unknown command", {"colour", ""}, {}, {"--size"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CliRun r = run_cli(QStringList{"--complete"} + c.words, app_data.path());
        ASSERT_EQ(r.exit_code, 0) << r.err.toStdString();
        const QStringList offered = r.out.split('\n', Qt::SkipEmptyParts);
        for (const QString& w : c.offered)
            EXPECT_TRUE(offered.contains(w)) << w.toStdString() << " not in " << r.out.toStdString();
        for (const QString& w : c.not_offered)
            EXPECT_FALSE(offered.contains(w)) << w.toStdString();
    }
    // Keys come from the user's own list once there is one; asking never writes anything, not
    // the user's list and not the template it would be seeded from.
    EXPECT_FALSE(QFileInfo::exists(app_data.file("Vantorel")));
    EXPECT_EQ(read_all(source_dir() + "/presets.json"), template_before);
    ASSERT_EQ(run_cli({"presets", "add", "Shop Mug", "--width", "20", "--height", "9"},
                      app_data.path()).exit_code, 0);
    const CliRun r = run_cli({"--complete", "canvas", "a.png", "--size", ""}, app_data.path());
    EXPECT_TRUE(r.out.split('\n').contains("shop_mug")) << r.out.toStdString();
}
