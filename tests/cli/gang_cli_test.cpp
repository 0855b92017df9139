// SPDX-License-Identifier: AGPL-3.0-or-later
// vantorel-cli gang, run as a child process on job files in a temporary folder whose path holds
// a space and Arabic letters.
#include "tests/support/cli_run.h"
#include "tests/support/fixtures.h"
#include "tests/support/print_output.h"

#include <QDir>
#include <QFile>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

using namespace vantorel;

namespace {

using json = nlohmann::ordered_json;

// Drives the command end to end from job text to result. A test writes a JSON job beside two
// generated images, runs the command from a different folder, then checks the exit code, both
// output streams and, where one is made, the PDF. The arrangement is read back from the JSON on
// stdout, while refusals and progress are looked for on stderr. Image paths in the jobs are
// relative to the job file, so jobs and images have to stay in the same temporary folder.
class GangCli : public testing::Test
{
protected:
    // Held for the whole test, since run hands run_cli an empty user data argument.
    ScopedAppData appdata;
    TempDir dir;

    void SetUp() override
    {
        // The subfolder has to exist before the images are saved into it; a fatal failure here
        // keeps the test body from running.
        ASSERT_TRUE(QDir(dir.path()).mkpath("صور"));
        // One landscape and one portrait image, because a product that may turn takes its
        // orientation from the image.
        save_image(solid_image(400, 300, Qt::red), dir.file("صور/wide logo.png"));
        save_image(solid_image(300, 500, Qt::blue), dir.file("صور/tall.jpg"));
    }

    // Returns the full path of the job. Opening for writing truncates, so a second job under the
    // same name replaces the first. The file is closed when f goes out of scope, before the caller
    // can start the command. The check is EXPECT because a fatal ASSERT cannot be used in a
    // function that returns a value.
    QString write_job(const std::string& text, const QString& name = "job file.json")
    {
        QFile f(dir.file(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.data(), qint64(text.size()));
        return f.fileName();
    }

    // Runs from an unrelated folder, so relative image paths must follow the job file.
    CliRun run(const QStringList& args)
    {
        return run_cli(QStringList{"gang"} + args, {}, QDir::tempPath());
    }
};

}  // namespace

// The first design leaves out copies, mirror and rotation, so it pins their defaults: one copy,
// mirrored, rotation 0. The second sets all three.
TEST_F(GangCli, ListsTheArrangementWithDefaultsAndEffectiveSizes)
{
    // rock_slate is a 15 x 20 cm product that may turn: a landscape image makes it 20 x 15.
    const QString job = write_job(R"({"sheet": "a4", "designs": [
        {"image_path": "صور/wide logo.png", "size": "rock_slate"},
        {"image_path": "صور/tall.jpg", "size": "9x9", "copies": 3, "mirror": false, "rotation": 90}
    ]})");
    const CliRun r = run({job, "--layout-json"});
    ASSERT_EQ(r.exit_code, 0) << r.err.toStdString();
    const json layout = json::parse(r.out.toStdString());
    std::vector<std::string> keys;
    // ordered_json keeps the keys as they were printed, so this comparison fixes their order as
    // well as their names.
    for (const auto& [key, value] : layout.items())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"sheet_width_cm", "sheet_height_cm", "pages", "report"}));
    EXPECT_EQ(layout["sheet_width_cm"], 21.0);
    EXPECT_EQ(layout["sheet_height_cm"], 29.7);
    std::map<int, int> copies;
    for (const json& page : layout["pages"]) {
        for (const json& p : page) {
            std::vector<std::string> fields;
            for (const auto& [key, value] : p.items())
                fields.push_back(key);
            EXPECT_EQ(fields, (std::vector<std::string>{"id", "image_path", "x_cm", "y_cm", "width_cm",
                                                        "height_cm", "rotation", "mirror"}));
            const int id = p["id"];
            // The id is the design's zero-based place in the job; counting by it shows at the end
            // that no copy was lost or added, whichever page it landed on.
            ++copies[id];
            // The packer may turn a copy to fit, so the rotation is compared with the one the job
            // asked for: 0 for design 0, 90 for design 1. Any difference means the packer turned
            // it.
            const bool turned = p["rotation"] != (id == 0 ? 0 : 90);
            const double w = p["width_cm"], h = p["height_cm"];
            if (id == 0) {
                EXPECT_EQ(p["image_path"], "صور/wide logo.png");
                EXPECT_EQ(p["mirror"], true);
                // A turned copy reports its sides swapped, 15 x 20, so they are swapped back
                // before comparing with 20 x 15. The 9 x 9 design is square and needs no such
                // step.
                EXPECT_EQ(turned ? std::make_pair(h, w) : std::make_pair(w, h), std::make_pair(20.0, 15.0));
            } else {
                EXPECT_EQ(p["mirror"], false);
                EXPECT_EQ(w, 9.0);
            }
            EXPECT_GE(double(p["x_cm"]), 0.3);
        }
    }
    EXPECT_EQ(copies, (std::map<int, int>{{0, 1}, {1, 3}}));
}

TEST_F(GangCli, ReportsHowWellTheSheetsAreUsed)
{
    struct Case
    {
        const char* name;
        const char* designs;
        int exit_code;
        json report;
    };
    // Percentages are placed area over usable area, 20.4 x 29.1 = 593.64 cm² a sheet: 6 x 81 /
    // 593.64 gives 81.9. A 14.8 x 21 piece covers 310.8 cm², or 52.4 %. It fits only with its 21
    // cm side along the sheet, and a second one would need 29.6 cm across or 42 cm along. In the
    // last case the three small pieces go beside the puzzles and add too little to change the
    // rounded figure.
    const Case cases[] = {
        // 6 coasters of 81 cm² on the 20.4 x 29.1 cm of an A4 sheet inside its margins.
        {"one full sheet", R"([{"image_path": "صور/tall.jpg", "size": "9x9", "copies": 6}])", 0,
         json::parse(R"({"sheets": 1, "lower_bound": 1, "used_percent": 81.9, "unplaced": [],
                         "at_lower_bound": true})")},
        // No two A5 puzzles share an A4 sheet: the bound is the count, not the 26.8 sheets of area.
        {"one to a sheet", R"([{"image_path": "صور/tall.jpg", "size": "puzzle_a5", "copies": 30}])", 0,
         json::parse(R"({"sheets": 30, "lower_bound": 30, "used_percent": 52.4, "unplaced": [],
                         "at_lower_bound": true})")},
        // The 201st puzzle is past the last sheet: listed, and the job refused.
        {"past the last sheet",
         R"([{"image_path": "صور/tall.jpg", "size": "5x5", "copies": 3},
             {"image_path": "صور/wide logo.png", "size": "14.8x21", "copies": 201}])", 1,
         json::parse(R"({"sheets": 200, "lower_bound": 200, "used_percent": 52.4,
                         "unplaced": [{"id": 1, "image_path": "صور/wide logo.png", "copies": 1}],
                         "at_lower_bound": true})")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString job = write_job(std::string(R"({"sheet": "a4", "designs": )") + c.designs + "}",
                                      QString("%1.json").arg(c.name));
        const CliRun r = run({job, "--layout-json"});
        EXPECT_EQ(r.exit_code, c.exit_code) << r.err.toStdString();
        // The layout is parsed even when exit code 1 is expected: a job with copies left over
        // still prints what was placed.
        const json layout = json::parse(r.out.toStdString());
        // How long the search ran is the machine's; that it is reported is the command's.
        json report = layout["report"];
        ASSERT_TRUE(report.contains("search_seconds"));
        EXPECT_GE(double(report["search_seconds"]), 0.0);
        report.erase("search_seconds");
        // Equality of ordered_json objects depends on key order, so the expected reports list
        // their keys in the order the command prints them.
        EXPECT_EQ(report, c.report);
        EXPECT_EQ(int(layout["pages"].size()), int(c.report["sheets"]));
        if (c.exit_code != 0) {
            EXPECT_TRUE(r.err.contains("do not fit")) << r.err.toStdString();
        }
    }
}

TEST_F(GangCli, RefusesBadJobsAndCommandLines)
{
    // Exit code 1 stands for a job that cannot be carried out, 2 for a wrong command line; says is
    // a piece of the message expected on stderr.
    struct Case { const char* name; std::string job; QStringList extra; int exit_code; const char* says; };
    const Case cases[] = {
        {"too large", R"({"sheet":"a4","designs":[{"image_path":"صور/tall.jpg","size":"10x10"},
            {"image_path":"صور/wide logo.png","size":"20.3x29"}]})", {"--layout-json"}, 1,
         "design 1 (صور/wide logo.png"},
        {"not json", "{\"sheet\": ", {"--layout-json"}, 1, "not valid JSON"},
        {"bad size", R"({"sheet":"a4","designs":[{"image_path":"a.png","size":"10y15"}]})",
         {"--layout-json"}, 1, "designs[0]: size"},
        {"bad rotation", R"({"sheet":"a4","designs":[{"image_path":"a.png","size":"5x5","rotation":45}]})",
         {"--layout-json"}, 1, "\"rotation\""},
        {"missing image", R"({"sheet":"a4","designs":[{"image_path":"nowhere.png","size":"rock_slate"}]})",
         {"-o", "out.pdf"}, 1, "nowhere.png"},
        {"no output", R"({"sheet":"a4","designs":[]})", {}, 2, "-o OUT"},
        {"not a pdf", R"({"sheet":"a4","designs":[]})", {"-o", "out.png"}, 2, ".pdf"},
        {"unknown option", R"({"sheet":"a4","designs":[]})", {"--layout-json", "--bogus"}, 2, "--bogus"},
        {"wider than the roll", R"({"sheet":"61x250","designs":[{"image_path":"صور/tall.jpg","size":"5x5"},
            {"image_path":"صور/wide logo.png","size":"62x70"}]})", {"--roll", "--layout-json"}, 1,
         "design 1 (صور/wide logo.png, 62.0 x 70.0 cm) does not fit the roll of 61.0 cm"},
        {"longer than a page", R"({"sheet":"61x50","designs":[{"image_path":"صور/tall.jpg","size":"70x40"}]})",
         {"--roll", "-o", "out.pdf"}, 1, "pages of at most 50.0 cm"},
    };
    // The roll cases depend on turning: 62 x 70 is too wide for a 61 cm roll either way round,
    // while 70 x 40 fits across only when turned, which makes it 70 cm long against pages of 50.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString job = write_job(c.job, QString("%1.json").arg(c.name));
        QStringList args{job};
        // The command runs in the shared temporary folder, so a bare output name is replaced by a
        // path in this test's own folder, where the check below looks for it.
        for (QString a : c.extra)
            args << (a == "out.pdf" || a == "out.png" ? dir.file(a) : a);
        const CliRun r = run(args);
        EXPECT_EQ(r.exit_code, c.exit_code) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.says))) << r.err.toStdString();
        // A refused job prints no partial layout, even with --layout-json.
        EXPECT_TRUE(r.out.isEmpty());
        EXPECT_FALSE(QFile::exists(dir.file("out.pdf")));
    }
}

// Eight coasters are two more than one sheet holds, which forces the second page.
TEST_F(GangCli, WritesOnePdfPagePerSheet)
{
    const QString job = write_job(R"({"sheet": "a4", "designs": [
        {"image_path": "صور/tall.jpg", "size": "coaster", "copies": 8}]})");
    const QString out = dir.file("ناتج sheets.pdf");
    const CliRun r = run({job, "--dpi", "72", "--progress", "-o", out});
    // Has to come before the exit code assertion, which would otherwise fail the test instead of
    // skipping it.
    if (r.exit_code != 0 && r.err.contains("not available yet"))
        GTEST_SKIP() << "PDF writer not merged yet";
    ASSERT_EQ(r.exit_code, 0) << r.err.toStdString();
    // Progress goes to stderr, leaving stdout empty.
    EXPECT_TRUE(r.out.isEmpty());
    EXPECT_TRUE(r.err.contains("page 2/2")) << r.err.toStdString();
    EXPECT_EQ(pdf_page_sizes_pt(out).size(), 2u);   // six coasters to a sheet
}

TEST_F(GangCli, PrintsAllSheetsAsOneJob)
{
    const auto server = test_print_server();
    if (!server)
        GTEST_SKIP() << NO_PRINT_SERVER;
    const QString job = write_job(R"({"sheet": "a4", "designs": [
        {"image_path": "صور/wide logo.png", "size": "keychain", "copies": 16}]})");
    // Set up before the command prints, then asked for a single file: sixteen keychains need two
    // sheets, and both must arrive in that one PDF.
    PrintCapture capture(*server);
    const CliRun r = run({job, "--dpi", "72", "--print", "--printer", server->printer});
    ASSERT_EQ(r.exit_code, 0) << r.err.toStdString();
    const QStringList pdfs = capture.wait_for_pdfs(1);   // one job, one page per sheet
    const std::vector<QSizeF> pages = pdf_page_sizes_pt(pdfs.at(0));
    ASSERT_EQ(pages.size(), 2u);                         // fifteen keychains to a sheet
    // The PDF queue writes whole points.
    EXPECT_NEAR(pages[0].width(), 21.0 * 72 / 2.54, 1.0);
    EXPECT_NEAR(pages[0].height(), 29.7 * 72 / 2.54, 1.0);
}

TEST_F(GangCli, RollCutsEveryPageToItsCopies)
{
    // Pages of at most 30 cm on a 61 cm roll: three rows of three mug wraps, then the tenth.
    const QString job = write_job(R"({"sheet": "61x30", "designs": [
        {"image_path": "صور/wide logo.png", "size": "20x9.5", "copies": 10}]})");
    const QString out = dir.file("رول roll.pdf");
    const CliRun r = run({job, "--roll", "--layout-json", "--dpi", "20", "-o", out});
    ASSERT_EQ(r.exit_code, 0) << r.err.toStdString();
    const json layout = json::parse(r.out.toStdString());
    std::vector<std::string> keys;
    for (const auto& [key, value] : layout.items())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"sheet_width_cm", "sheet_height_cm", "page_heights_cm",
                                              "pages", "report"}));
    // Copies stand 0.2 cm apart with 0.3 cm margins. Three rows take 3 x 9.5 + 2 x 0.2 + 0.6 =
    // 29.5 cm, and a fourth would pass the 30 cm limit. The last page holds one row: 9.5 + 0.6 =
    // 10.1 cm.
    EXPECT_EQ(layout["page_heights_cm"], json::parse("[29.5, 10.1]"));
    EXPECT_EQ(layout["pages"][0].size(), 9u);
    EXPECT_EQ(layout["pages"][1].size(), 1u);
    const json& report = layout["report"];
    EXPECT_EQ(report["sheets"], 2);
    // The sum of both page lengths, 29.5 + 10.1. It stays above the bound below, so at_lower_bound
    // is false.
    EXPECT_EQ(report["length_cm"], 39.6);
    // Ten copies of 20.2 x 9.7 cm over 60.6 cm, plus two pages' 0.4 cm.
    EXPECT_EQ(report["lower_bound_cm"], 33.13);
    EXPECT_EQ(report["unplaced"], json::array());
    EXPECT_TRUE(report.contains("search_seconds"));
    EXPECT_EQ(report["at_lower_bound"], false);
    for (const json& page : layout["pages"])
        for (const json& p : page) {
            EXPECT_GE(double(p["x_cm"]), 0.3);
            // Three wraps and two gaps fill 60.4 cm, so the third one's right edge lands exactly
            // on the limit of 60.7 cm; the tiny allowance absorbs floating-point rounding.
            EXPECT_LE(double(p["x_cm"]) + double(p["width_cm"]), 61.0 - 0.3 + 1e-9);
        }

    // The PDF's pages are the roll's width by each page's own length.
    const auto sizes = pdf_page_sizes_pt(out);
    ASSERT_EQ(sizes.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_NEAR(sizes[i].width(), 61.0 * 72 / 2.54, 0.001);
        // Compared with the heights from the JSON, so the layout and the PDF written by the same
        // run must agree, the first page at about 836.2 points.
        EXPECT_NEAR(sizes[i].height(), double(layout["page_heights_cm"][i]) * 72 / 2.54, 0.001);
    }
}
