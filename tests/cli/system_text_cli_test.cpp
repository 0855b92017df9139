// SPDX-License-Identifier: AGPL-3.0-or-later
// The system's own error texts on an Arabic Windows: read from the system in UTF-16 and passed
// on as UTF-8, never through the ANSI code page (1256 there, or 1252 with an Arabic display
// language), which would turn the Arabic into other letters or question marks.
#ifdef _WIN32
#include "tests/support/cli_run.h"
#include "tests/support/fixtures.h"
#include "tests/support/windows_api.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace vantorel;

namespace {

// The system's text for an error code in a language (0: the user's), as Windows keeps it.
QString system_text(DWORD code, LANGID language)
{
    wchar_t* buf = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM
                                       | FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, code, language, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
    const QString text = n ? QString::fromWCharArray(buf, int(n)).trimmed() : QString();
    LocalFree(buf);
    return text;
}

}  // namespace

TEST(SystemErrorText, ArabicTextOfAFileInUseReachesTheCommandLineIntact)
{
    // Under Wine a process's language and code pages follow its LANG: CTest runs this test
    // once more with an Arabic one (SystemErrorText.arabic), its child the same.
    if (PRIMARYLANGID(GetUserDefaultUILanguage()) != LANG_ARABIC)
        GTEST_SKIP() << "the display language is not Arabic";
    QString expected = system_text(ERROR_SHARING_VIOLATION, 0);
    ASSERT_FALSE(expected.isEmpty());
    expected.chop(expected.endsWith('.') ? 1 : 0);   // the command line's line ends without it

    ScopedAppData app_data;
    TempDir dir;
    const QString job = dir.file("مهمة job.json");
    {
        QFile f(job);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(R"({"items": []})");
    }
    // Held open with no sharing at all, as an editor saving it at that moment would.
    const HANDLE held = CreateFileW(reinterpret_cast<const wchar_t*>(job.utf16()), GENERIC_READ, 0,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const CliRun run = run_cli({"gang", job, "-o", dir.file("out.pdf")});
    CloseHandle(held);

    EXPECT_NE(run.exit_code, 0);
    EXPECT_FALSE(run.err.contains(QChar::ReplacementCharacter)) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("cannot read: " + expected)) << run.err.toStdString();
}

#endif  // _WIN32
