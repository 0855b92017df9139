// SPDX-License-Identifier: AGPL-3.0-or-later
// vantorel-cli against a hostile product list, job file, output and environment, run as real
// processes: a pipe, a device or a huge file where a file is read whole, an output that is one
// of the inputs, a store on a read-only or full disk, a user without a home, and many programs
// changing the store at once. Every failure comes at once, as one line on stderr saying what
// happened, with every input and output left as it was; no record is ever lost.
#ifndef _WIN32
#include "core/platform/platform.h"
#include "core/store/presets.h"
#include "tests/support/cli_folders.h"
#include "tests/support/cli_run.h"
#include "tests/support/fixtures.h"
#include "tests/support/print_output.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSet>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace vantorel;
namespace fs = std::filesystem;

namespace {

// The target need not exist and is stored as given, which lets the callers build dangling links
// and loops. The overload used throws when the link cannot be made, so a broken setup fails the
// test instead of weakening it.
void make_link(const QString& target, const QString& link)
{
    fs::create_symlink(fs::path(target.toStdString()), fs::path(link.toStdString()));
}

// The text holds no control character but the newline ending each line.
bool holds_raw_controls(const QString& text)
{
    // The category covers more than the ASCII codes below 0x20: DEL and the range 0x80 to 0x9F
    // count too. A tab is also reported; only the newline is let through.
    for (const QChar c : text)
        if (c.category() == QChar::Other_Control && c != '\n')
            return true;
    return false;
}

// Starts the same command line `count` times at once and waits for them all.
std::vector<CliRun> run_at_once(const QStringList& args, const QString& app_data, int count)
{
    // APPDATA is what points the program at a user data folder, so all the processes share the one
    // store below it.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("APPDATA", app_data);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    // A QProcess can be neither copied nor moved, hence the pointers.
    std::vector<std::unique_ptr<QProcess>> processes;
    // start() does not wait for the program to end, so the processes overlap. Waiting inside this
    // loop would run them one after another and no race could happen.
    for (int i = 0; i < count; ++i) {
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(env);
        p->start(build_dir() + "/vantorel-cli", args);
        processes.push_back(std::move(p));
    }
    std::vector<CliRun> runs;
    // Waiting in order is enough, as the later processes keep running meanwhile. Results keep the
    // order of the starts, not of the finishes.
    for (auto& p : processes) {
        const bool finished = p->waitForFinished(60000);
        CliRun r;
        // -1 stands for a timeout or a crash. It differs from both 0 and 1, so neither can pass
        // for a success or for an orderly refusal.
        r.exit_code = finished && p->exitStatus() == QProcess::NormalExit ? p->exitCode() : -1;
        r.out = QString::fromUtf8(p->readAllStandardOutput());
        r.err = QString::fromUtf8(p->readAllStandardError());
        runs.push_back(r);
    }
    return runs;
}

// Gives each test its own folders and a fresh design image, so that no test sees a store or an
// output left by another.
class HostileStore : public testing::Test, protected CliFolders
{
protected:
    QString design;

    void SetUp() override
    {
        design = save_image(coordinate_image(60, 40), dir.file("design.png"));
    }

    // A user data folder whose presets.json is made by `make`, which gets its path.
    QString store_folder(const QString& name, const std::function<void(const QString&)>& make)
    {
        // The folder has to exist before `make` runs, since `make` puts a pipe, a link or a file
        // inside it. The folder returned is the one to pass as user data folder, two levels above
        // presets.json.
        const QString folder = dir.file(name);
        EXPECT_TRUE(QDir().mkpath(folder + "/Vantorel"));
        make(folder + "/Vantorel/presets.json");
        return folder;
    }
};

}  // namespace

// Sets up all the bad inputs first, then runs one command per case and checks after each that
// nothing changed. The cases share the same files, which works only because every one of them must
// leave everything as it was.
TEST_F(HostileStore, RefusesAtOnceWithOneLineAndTouchesNothing)
{
    const QString out = out_dir.file("result.pdf");
    const QString out_png = out_dir.file("preview.png");
    // Both outputs exist beforehand with known contents, so a command that truncates, replaces or
    // deletes one before failing is noticed.
    const QByteArray previous = "the previous result";
    write_all(out, previous);
    write_all(out_png, previous);

    // Opening a pipe for reading normally blocks until a writer appears, and none ever does here.
    // The program has to look at the file's type before it reads.
    const QString fifo_job = dir.file("pipe.json");
    ASSERT_EQ(mkfifo(fifo_job.toUtf8(), 0644), 0);
    const QString zero_job = dir.file("zero.json");
    make_link("/dev/zero", zero_job);
    const QString huge_job = dir.file("huge.json");
    {
        QFile f(huge_job);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // One MB over the limit of 64: 65 × 1024 × 1024 = 68157440, the byte count the message of
        // the job case must show.
        ASSERT_TRUE(f.resize(65LL * 1024 * 1024));   // sparse: no disk used
    }
    const QString nul_job = dir.file("nul.json");
    // The doubled backslash leaves the escape for the JSON parser, which turns it into a real NUL.
    // Code that treats the path as a C string would stop there and quietly open design.png, which
    // exists.
    write_all(nul_job, "{\"sheet\": \"a4\", \"designs\": [{\"image_path\": \"design.png\\u0000.txt\", \"size\": \"5x5\"}]}");
    const QString tiny_job = dir.file("tiny.json");
    // 0.001 cm at 300 DPI is 0.001 / 2.54 × 300, about 0.12 of a pixel, which rounds to none.
    write_all(tiny_job, "{\"sheet\": \"a4\", \"designs\": [{\"image_path\": \"design.png\", \"size\": \"0.001x0.001\"}]}");
    const QString pdf = dir.file("doc.pdf");
    write_all(pdf, read_all(source_dir() + "/assets/logo.png"));   // never opened: refused before
    const QString design_link = dir.file("link to design.png");
    make_link(design, design_link);
    // A hard link has no target to resolve, so comparing resolved paths cannot show that it is the
    // design. Only the identity of the file itself can.
    const QString design_hard_link = out_dir.file("same design.png");
    ASSERT_EQ(::link(design.toUtf8(), design_hard_link.toUtf8()), 0);
    // This file is never created, so the command fails on reading it and has to print the path.
    // The expected message shows the escape character as the four characters \x1b.
    const QString escape_path = dir.file("a\x1b[2Jb.png");

    const QString fifo_store = store_folder("fifo store", [](const QString& p) { ASSERT_EQ(mkfifo(p.toUtf8(), 0644), 0); });
    const QString random_store = store_folder("random store", [](const QString& p) { make_link("/dev/urandom", p); });
    const QString huge_store = store_folder("huge store", [](const QString& p) {
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(65LL * 1024 * 1024));
    });
    // Each link leads to the other, so following the name never reaches a file.
    const QString loop_store = store_folder("loop store", [](const QString& p) {
        make_link(p + ".other", p);
        make_link(p, p + ".other");
    });
    // Nothing is ever created at the .gone path. The link must be reported, not taken for a
    // missing store that a first use may seed.
    const QString dangling_store = store_folder("dangling store", [](const QString& p) { make_link(p + ".gone", p); });
    const QString store_in = "/Vantorel/presets.json";

    // Declared outside the block that uses it, because the cases added below run in the loop and
    // need the disk until then.
    SmallFilesystem full_disk(64);

    struct Case {
        const char* name;
        QStringList args;
        // Matched as a part of the line, so a case may give only the beginning: the store of 65 MB
        // leaves out the byte count.
        QString says;              // stderr's one line holds this
        // Left empty, it makes the loop use the fixture's own user data folder.
        QString app_data = {};     // another user data folder
    };
    std::vector<Case> cases = {
        // Files read whole: only regular ones, and not beyond reason.
        {"job file a named pipe", {"gang", fifo_job, "--layout-json"},
         fifo_job + ": cannot read: is a named pipe, not a regular file"},
        {"job file a link to /dev/zero", {"gang", zero_job, "--layout-json"},
         zero_job + ": cannot read: is a device, not a regular file"},
        {"job file of 65 MB", {"gang", huge_job, "--layout-json"},
         huge_job + ": cannot read: is larger than 64 MB (68157440 bytes)"},
        {"store a named pipe", {"presets"},
         fifo_store + store_in + ": cannot read: is a named pipe, not a regular file", fifo_store},
        {"store a link to /dev/urandom", {"canvas", design, "--size", "mug_11oz", "-o", out},
         random_store + store_in + ": cannot read: is a device, not a regular file", random_store},
        {"store of 65 MB", {"presets"}, huge_store + store_in + ": cannot read: is larger than 64 MB", huge_store},
        // What the store's name leads to, in words.
        {"store a symbolic link loop", {"presets"},
         loop_store + store_in + ": cannot read: has too many levels of symbolic links", loop_store},
        {"store a dangling link", {"presets"},
         dangling_store + store_in + ": cannot read: is a symbolic link to nothing (" + dangling_store + store_in
             + ".gone)", dangling_store},
        // An output that is one of the inputs, by any name.
        {"poster preview over its design", {"poster", design, "--sheet", "a4", "--grid", "2x2", "--preview", design},
         design + ": cannot write: is the same file as the input " + design},
        {"canvas over its design through a link", {"canvas", design, "--size", "5x5", "-o", design_link},
         design_link + ": cannot write: is the same file as the input " + design},
        {"split over a design through a hard link", {"split", design, design_hard_link, "--size", "5x5", "-o", design_hard_link},
         design_hard_link + ": cannot write: is the same file as the input " + design},
        {"nup over its document", {"nup", pdf, "--per-sheet", "2", "--sheet", "a4", "-o", pdf},
         pdf + ": cannot write: is the same file as the input " + pdf},
        {"gang over its job", {"gang", dir.file("job.pdf"), "-o", dir.file("job.pdf")},
         dir.file("job.pdf") + ": cannot write: is the same file as the input"},
        // Jobs that would run and deliver less than they list.
        {"NUL inside an image path", {"gang", nul_job, "--layout-json"},
         nul_job + ": designs[0]: \"image_path\" holds a NUL character"},
        {"design without a pixel", {"gang", tiny_job, "--layout-json"},
         "design 0 (design.png): a canvas of 0.001 x 0.001 cm at 300 DPI has no pixels"},
        // Control characters never reach the terminal.
        {"escape sequence in a path", {"canvas", escape_path, "--size", "5x5", "-o", out},
         "cannot read image " + dir.file("a\\x1b[2Jb.png")},
    };
    // The table above holds only this path, so writing the file here is early enough, as long as
    // it comes before the loop.
    write_all(dir.file("job.pdf"), "{\"sheet\": \"a4\", \"designs\": []}");
    // Without the small disk these two cases are left out and the others still run.
    if (full_disk.ok()) {
        write_all(full_disk.file("filler"), QByteArray(64 * 1024, 'x'));   // as full as it gets
        cases.push_back({"full disk at first use", {"presets"},
                         full_disk.file("first use/Vantorel/presets.json") + ": cannot write: No space left on device",
                         full_disk.file("first use")});
        // The preview is written but keeps its old contents when the sheets cannot be written.
        cases.push_back({"poster sheets on a full disk", {"poster", design, "--sheet", "a4", "--grid", "1x1",
                                                          "--preview", out_png, "-o", full_disk.file("out.pdf")},
                         full_disk.file("out.pdf") + ": cannot write: No space left on device"});
    }

    // Both listings are taken after the last setup step. A file created later by the test itself
    // would look like a leftover of the program.
    const QStringList outputs_before = entries(out_dir.path());
    const QStringList temporary_before = entries(tmp.path());   // the test's own folders
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QElapsedTimer timer;
        timer.start();
        const CliRun r = run_cli(c.args, c.app_data.isEmpty() ? app_data.path() : c.app_data);
        EXPECT_LT(timer.elapsed(), 10000);   // at once: no wait for a writer, no endless read
        EXPECT_EQ(r.exit_code, 1) << r.err.toStdString();
        EXPECT_EQ(r.out, QString());
        EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.says)) << r.err.toStdString();
        EXPECT_FALSE(holds_raw_controls(r.err)) << r.err.toStdString();
        EXPECT_EQ(read_all(out), previous);
        EXPECT_EQ(read_all(out_png), previous);
        // The lists are joined into plain strings so that a failure prints the file names. They
        // compare names only; the contents of the two outputs are checked just above.
        EXPECT_EQ(entries(out_dir.path()).join(", ").toStdString(), outputs_before.join(", ").toStdString());
        EXPECT_EQ(entries(tmp.path()).join(", ").toStdString(), temporary_before.join(", ").toStdString());
    }
    // Both names belong to one file, so they differ only if one was replaced by a new file. A
    // write through either name would change both alike, and the size check on the next line looks
    // at the image itself.
    EXPECT_EQ(read_all(design_hard_link), read_all(design));
    EXPECT_TRUE(QImage(design).size() == QSize(60, 40));
    // The store must still be the pipe, not a regular file put in its place.
    EXPECT_TRUE(fs::is_fifo(fs::path((fifo_store + store_in).toStdString())));
}

TEST_F(HostileStore, AReadOnlyStoreIsReadAndNeverWritten)
{
    SmallFilesystem disk(256);
    if (!disk.ok())
        GTEST_SKIP() << "needs root to mount a read-only file system";
    // A store without the standard sheets, which every reader adds.
    const QByteArray body = "{\"mug_11oz\": {\"label_ar\": \"كوب\", \"width_cm\": 20, \"height_cm\": 9.5}}";
    // The parent of the Vantorel folder is the root of the small disk. It serves both as the mount
    // point to change and as the user data folder.
    const QString root = QFileInfo(disk.file("Vantorel")).absolutePath();
    ASSERT_TRUE(QDir().mkpath(disk.file("Vantorel")));
    write_all(disk.file("Vantorel/presets.json"), body);
    // The remount comes after the store is written, as nothing can be created on the disk from
    // here on. Reading therefore has to work without making a lock or temporary file beside the
    // store.
    ASSERT_EQ(QProcess::execute("mount", {"-o", "remount,ro", root}), 0);

    const CliRun list = run_cli({"presets"}, root);
    EXPECT_EQ(list.exit_code, 0) << list.err.toStdString();
    // One record from the store plus the three standard sheets added on reading.
    EXPECT_EQ(list.out.count('\n'), 4);
    EXPECT_TRUE(list.out.endsWith("a5\tورقة كاملة A5\t14.8×21.0\n")) << list.out.toStdString();
    const CliRun canvas = run_cli({"canvas", design, "--size", "mug_11oz", "-o", out_dir.file("mug.png")}, root);
    EXPECT_EQ(canvas.exit_code, 0) << canvas.err.toStdString();
    EXPECT_TRUE(canvas.out.startsWith("20 x 9.5 cm")) << canvas.out.toStdString();
    // A change cannot be saved, and says why.
    const CliRun add = run_cli({"presets", "add", "Tray", "--width", "30", "--height", "20"}, root);
    EXPECT_EQ(add.exit_code, 1);
    EXPECT_TRUE(add.err.contains("Read-only file system")) << add.err.toStdString();
    EXPECT_EQ(read_all(disk.file("Vantorel/presets.json")), body);
}

TEST_F(HostileStore, TwentyWritersAtOnceEachFindTheirRecordStored)
{
    // Seeding first keeps the race of a first use out of this test and gives `before` the standard
    // keys to compare with.
    ASSERT_EQ(run_cli({"presets"}, app_data.path()).exit_code, 0);   // seeded
    const QString store = app_data.file("Vantorel/presets.json");
    const QStringList before = load_presets(store).keys();

    // One name for all: each writer must see the others' records to find its own free key.
    const std::vector<CliRun> runs =
        run_at_once({"presets", "add", "Tray", "--width", "30", "--height", "20"}, app_data.path(), 20);
    // The set drops repeated keys. If two writers read the same list, both would choose the same
    // key and the later save would lose the earlier record, leaving fewer than 20 here.
    QSet<QString> keys;
    for (const CliRun& r : runs) {
        EXPECT_EQ(r.exit_code, 0) << r.err.toStdString();
        keys.insert(r.out.trimmed());
    }
    EXPECT_EQ(keys.size(), 20);
    const PresetMap stored = load_presets(store);
    for (const QString& key : keys)
        EXPECT_TRUE(stored.contains(key)) << key.toStdString();
    EXPECT_EQ(stored.keys().mid(0, before.size()), before);   // nothing existing moved or went
    // Together with the checks above, the exact count rules out both a lost record and an extra
    // one.
    EXPECT_EQ(stored.size(), std::size_t(before.size()) + 20);
    // The lock file stays after use; a temporary file from saving must not.
    EXPECT_EQ(entries(app_data.file("Vantorel")), (QStringList{"presets.json", "presets.json.lock"}));
}

TEST_F(HostileStore, TwentyFirstUsesAtOnceSeedTheStoreOnce)
{
    // A race may not show in a single try, so it gets three, each with a folder that has no store
    // yet.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        TempDir fresh;
        for (const CliRun& r : run_at_once({"presets"}, fresh.path(), 20)) {
            EXPECT_EQ(r.exit_code, 0) << r.err.toStdString();
            EXPECT_EQ(r.err, "");
        }
        // Byte for byte the template, so no process left a half-written or doubly filled store.
        EXPECT_EQ(read_all(fresh.file("Vantorel/presets.json")), read_all(template_presets_path()));
        EXPECT_EQ(entries(fresh.file("Vantorel")), (QStringList{"presets.json", "presets.json.lock"}));
    }
}

TEST_F(HostileStore, AChangeWaitsForTheStoresLockAndThenGivesUpSayingSo)
{
    ASSERT_EQ(run_cli({"presets"}, app_data.path()).exit_code, 0);
    const QString store = app_data.file("Vantorel/presets.json");
    const QByteArray seeded = read_all(store);
    {
        // The lock is held by the test's own process until the block ends, so the command meets it
        // for its whole run. The name has to be the one the program locks, the store's path with
        // .lock added.
        const platform::FileLock held((store + ".lock").toStdString(), 0);
        const CliRun r = run_cli({"presets", "add", "Tray", "--width", "30", "--height", "20"}, app_data.path());
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(store + ": another program has kept the product list locked for 10 s"))
            << r.err.toStdString();
        EXPECT_EQ(read_all(store), seeded);
    }
    // The lock is free again. The plain key "tray" also shows that the refused attempt stored
    // nothing, since a taken key would have forced another one.
    EXPECT_EQ(run_cli({"presets", "add", "Tray", "--width", "30", "--height", "20"}, app_data.path()).out, "tray\n");
}

TEST_F(HostileStore, ControlCharactersAreLeftOutOfLabelsAndEscapedInTheListing)
{
    const CliRun add = run_cli({"presets", "add", "Tray\n\tfake\t1x1\x1b[31m", "--width", "30", "--height", "20"},
                               app_data.path());
    ASSERT_EQ(add.exit_code, 0) << add.err.toStdString();
    // The newline, tabs and escape character are dropped, which leaves "Trayfake1x1[31m" as the
    // label. The key is that in lower case with the bracket turned into an underscore.
    EXPECT_EQ(add.out, "trayfake1x1_31m\n");
    const QString store = app_data.file("Vantorel/presets.json");
    EXPECT_EQ(load_presets(store).at("trayfake1x1_31m").label_ar, "Trayfake1x1[31m");

    // A label written into the store by hand stays on its own line, escaped.
    write_all(store, "{\"x\": {\"label_ar\": \"a\\nb\\tc\\u001b\", \"width_cm\": 1, \"height_cm\": 2}}");
    const CliRun list = run_cli({"presets"}, app_data.path());
    EXPECT_EQ(list.exit_code, 0);
    // Real tabs separate key, label and size, while those inside the label appear as a backslash
    // and a letter. A raw newline in the label would also raise the count below from 4 to 5.
    EXPECT_TRUE(list.out.startsWith("x\ta\\nb\\tc\\x1b\t1×2\n")) << list.out.toStdString();
    EXPECT_EQ(list.out.count('\n'), 4);
}

TEST_F(HostileStore, LeftoversOfKilledRunsGoAtTheNextStart)
{
    ASSERT_EQ(run_cli({"presets"}, app_data.path()).exit_code, 0);
    // The id of a process that has ended, as a SIGKILLed run's is.
    const pid_t child = fork();
    // _exit() ends the child without running the exit handlers or flushing the output buffers it
    // copied from the test process.
    if (child == 0)
        _exit(0);
    // Until it is waited for, an ended child keeps its process id and can still look alive to a
    // check by id.
    ASSERT_EQ(waitpid(child, nullptr, 0), child);
    const QString ended = QString::number(child), running = QString::number(getpid());
    const QString store_dir = app_data.file("Vantorel");
    // One leftover for each place: the temporary folder, beside the store and beside an output.
    // The checks below use them by index, so the order matters.
    const QStringList gone = {tmp.file("vantorel-" + ended + "-a1B2c3.pdf"),
                              store_dir + "/presets.json.vantorel-" + ended + "-a1B2c3",
                              out_dir.file("out.pdf.vantorel-" + ended + "-a1B2c3")};
    const QStringList kept = {tmp.file("vantorel-" + running + "-a1B2c3.pdf"),            // still running
                              out_dir.file("other.pdf.vantorel-" + ended + "-a1B2c3"),   // another file's
                              store_dir + "/presets.json.a1B2c3"};                        // not ours
    for (const QString& path : gone + kept)
        write_all(path, "partial");

    // This command works with the temporary folder and the store only, so the leftover beside
    // out.pdf is not expected to go yet. It goes when the next command writes that very output.
    ASSERT_EQ(run_cli({"presets"}, app_data.path()).exit_code, 0);
    EXPECT_FALSE(QFileInfo::exists(gone[0]));
    EXPECT_FALSE(QFileInfo::exists(gone[1]));
    ASSERT_EQ(run_cli({"canvas", design, "--size", "5x5", "-o", out_dir.file("out.pdf")}, app_data.path()).exit_code, 0);
    EXPECT_FALSE(QFileInfo::exists(gone[2]));
    // Checked last, so that the files to keep have been through both commands.
    for (const QString& path : kept)
        EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
}

TEST_F(HostileStore, WithoutAHomeTheUserDataFolderIsNeverTheRoot)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to run as a user the password database does not know";
    // The machine may already have such a folder, so the test compares before and after instead of
    // demanding that there is none.
    const bool root_folder_before = QFileInfo::exists("/Vantorel");
    // No HOME, no APPDATA, as cron or `env -i` start a program, and a user with no home at all.
    QProcess p;
    // Starts empty, unlike systemEnvironment(), so the child gets only the two variables inserted
    // here.
    QProcessEnvironment env;
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("TMPDIR", tmp.path());
    p.setProcessEnvironment(env);
    // Runs in the child between fork and exec, so the test itself stays root. The group has to
    // change first, as the right to do so is gone once the user has changed. Exit code 99 keeps a
    // failure here from passing for the expected 1.
    p.setChildProcessModifier([] {
        if (::setgid(54321) != 0 || ::setuid(54321) != 0)
            ::_exit(99);
    });
    p.start(build_dir() + "/vantorel-cli", {"presets"});
    ASSERT_TRUE(p.waitForFinished(30000));
    const QString err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_EQ(p.exitCode(), 1) << err.toStdString();
    EXPECT_EQ(err, "vantorel-cli presets: cannot find the user's home folder: HOME is not set and the "
                   "user has no entry in the password database (set HOME or APPDATA)\n");
    EXPECT_EQ(QFileInfo::exists("/Vantorel"), root_folder_before);
}

#endif
