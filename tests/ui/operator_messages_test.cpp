// SPDX-License-Identifier: AGPL-3.0-or-later
#include "core/base/errors.h"
#include "tests/support/isolation.h"
#include "ui/shared/operator_messages.h"

#include <QLabel>
#include <QTest>

#include <algorithm>
#include <iterator>
#include <new>

using namespace vantorel;

Q_DECLARE_METATYPE(vantorel::ErrorKind)

class OperatorMessagesTest : public vantorel::IsolatedTest
{
    Q_OBJECT
private slots:
    void every_kind_has_its_text_and_exit_status_data();
    void every_kind_has_its_text_and_exit_status();
    void the_table_holds_every_kind_once();
    void the_kind_decides_not_the_english_text();
    void status_line_shows_prefix_and_reason_with_the_detail_in_the_tooltip();
};

// The text the operator reads for each kind, and the command line's exit status. An empty
// text means the error's own English text is shown, since it names the size or value at fault.
struct KindRow
{
    const char* tag;
    ErrorKind kind;
    const char* arabic;
    int exit_status;
};
const KindRow KIND_ROWS[] = {
    {"failed", ErrorKind::Failed, "", 1},
    {"bad usage", ErrorKind::BadUsage, "", 2},
    {"size too small", ErrorKind::SizeTooSmall, "المقاس صغير جدًا لهذه الدقة", 1},
    {"size too large", ErrorKind::SizeTooLarge, "", 1},
    {"overlap too wide", ErrorKind::OverlapTooWide, "", 1},
    {"unreadable image", ErrorKind::UnreadableImage, "الملف ليس صورة صالحة أو أنه تالف أو غير موجود", 1},
    {"unreadable pdf", ErrorKind::UnreadablePdf, "ملف PDF تالف أو لا يمكن قراءته", 1},
    {"protected pdf", ErrorKind::ProtectedPdf, "ملف PDF محمي بكلمة مرور", 1},
    {"damaged presets", ErrorKind::DamagedPresets, "ملف المقاسات تالف أو لا يمكن قراءته", 1},
    {"no printer", ErrorKind::NoPrinter, "لا توجد طابعة افتراضية: اختر طابعة من إعدادات الطابعات في النظام", 1},
    {"print service unreachable", ErrorKind::PrintServiceUnreachable, "تعذّر الوصول إلى خدمة الطباعة", 1},
    {"print tool failed", ErrorKind::PrintToolFailed, "فشلت أداة الطباعة في إرسال الملف إلى الطابعة", 1},
    {"timed out", ErrorKind::TimedOut, "لم تنتهِ أداة الطباعة في الوقت المحدد", 1},
    {"disk full", ErrorKind::DiskFull, "لا توجد مساحة كافية على القرص", 1},
    {"out of memory", ErrorKind::OutOfMemory, "لا تكفي ذاكرة الجهاز لهذا المقاس", 1},
    {"output refused", ErrorKind::OutputRefused, "تعذّرت الكتابة في المكان المختار", 1},
};

void OperatorMessagesTest::every_kind_has_its_text_and_exit_status_data()
{
    QTest::addColumn<ErrorKind>("kind");
    QTest::addColumn<QString>("arabic");
    QTest::addColumn<int>("exit_status");
    for (const KindRow& row : KIND_ROWS)
        QTest::newRow(row.tag) << row.kind << QString::fromUtf8(row.arabic) << row.exit_status;
}

void OperatorMessagesTest::every_kind_has_its_text_and_exit_status()
{
    QFETCH(ErrorKind, kind);
    QFETCH(QString, arabic);
    QFETCH(int, exit_status);

    const VantorelError error(kind, "/shop/in/design.png", "the English detail");
    QCOMPARE(operator_reason(error), arabic.isEmpty() ? QStringLiteral("the English detail") : arabic);
    QCOMPARE(vantorel::exit_status(kind), exit_status);
    QCOMPARE(error.path(), QStringLiteral("/shop/in/design.png"));
}

void OperatorMessagesTest::the_table_holds_every_kind_once()
{
    for (const ErrorKind kind : ALL_ERROR_KINDS)
        QCOMPARE(std::count_if(std::begin(KIND_ROWS), std::end(KIND_ROWS),
                               [kind](const KindRow& row) { return row.kind == kind; }),
                 1);
    QCOMPARE(std::size(KIND_ROWS), std::size(ALL_ERROR_KINDS));
}

void OperatorMessagesTest::the_kind_decides_not_the_english_text()
{
    // English that once chose the reason no longer does: only the kind counts.
    QCOMPARE(operator_reason(ImageError("No space left on device; No default printer")),
             QStringLiteral("الملف ليس صورة صالحة أو أنه تالف أو غير موجود"));
    QCOMPARE(operator_reason(VantorelError("out.pdf: cannot write: No space left on device")),
             QStringLiteral("out.pdf: cannot write: No space left on device"));
    // Each class keeps a kind of its own when thrown without one, as throw sites on other
    // branches do.
    QCOMPARE(error_kind(PdfError("x.pdf: broken")), ErrorKind::UnreadablePdf);
    QCOMPARE(error_kind(PrintError("Print failed: it broke")), ErrorKind::PrintToolFailed);
    QCOMPARE(error_kind(PresetsError("/p.json", "not valid JSON")), ErrorKind::DamagedPresets);
    QCOMPARE(error_path(PresetsError("/p.json", "not valid JSON")), QStringLiteral("/p.json"));
    // A std::bad_alloc no boundary named is still memory, not the English "std::bad_alloc".
    QCOMPARE(operator_reason(std::bad_alloc()), QStringLiteral("لا تكفي ذاكرة الجهاز لهذا المقاس"));
    QCOMPARE(operator_reason(std::runtime_error("anything else")), QStringLiteral("anything else"));
}

void OperatorMessagesTest::status_line_shows_prefix_and_reason_with_the_detail_in_the_tooltip()
{
    QLabel label;
    const VantorelError error = out_of_memory_error("a canvas", 40000, 40000, 338.67, 338.67, 300,
                                                    "/shop/in/big.png");
    set_status_line(&label, failure_text("خطأ أثناء الحفظ: ", error), error_text(error));
    QCOMPARE(label.text(), QStringLiteral("خطأ أثناء الحفظ: لا تكفي ذاكرة الجهاز لهذا المقاس"));
    QVERIFY(label.toolTip().contains("not enough memory for a canvas of 40000 x 40000 px"));
    QVERIFY(label.toolTip().contains("from /shop/in/big.png"));
}

QTEST_MAIN(OperatorMessagesTest)
#include "operator_messages_test.moc"
