// SPDX-License-Identifier: AGPL-3.0-or-later
#include "ui/tools/guide/print_guide_dialog.h"

#include "ui/shared/keyboard.h"
#include "ui/shared/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

namespace vantorel {

namespace {

// Builds a window with three tabs of fixed Arabic rich text, to be read and closed. Small helpers
// turn plain texts into HTML fragments, and each tab method joins its fragments into one body. The
// body then goes through page(), which adds direction, font and line heights, and on to
// _create_scrollable_widget(), which shows it in a label inside a scroll area. page() has to come
// last, because it rewrites the paragraph and list tags that the fragments bring with them. The
// helpers insert their texts as markup without escaping, so a literal "<" or "&" in a text must be
// written as an entity.
const char* const LIGHT_BLUE = "#38bdf8";
const char* const ORANGE = "#f97316";
const char* const LIGHT_RED = "#f87171";

// Rules for the guide's own widgets, after the application sheet: the tab pane as a card, tabs
// as dark-blue pills that turn accent orange when selected, scroll areas without a frame.
const char* const GUIDE_STYLE = R"(
QTabWidget::pane {
    border: 1px solid #222f4c;
    background-color: #151d30;
    border-radius: 10px;
    padding: 15px;
}
QTabBar::tab {
    background-color: #16223f;
    color: #38bdf8;
    font-weight: bold;
    font-size: 13px;
    border: 1px solid #1e3a8a;
    border-radius: 6px;
    padding: 10px 20px;
    margin-left: 6px;
}
QTabBar::tab:hover {
    background-color: #1e2e5c;
    color: #ffffff;
}
QTabBar::tab:selected {
    background-color: #ff5f38;
    border-color: #ff5f38;
    color: #ffffff;
}
QScrollArea, QScrollArea > QWidget > QWidget {
    border: none;
    background: transparent;
}
)";

// A Qt rich-text label knows no transparency or rounded corners in its boxes, so a note box is
// a one-cell table whose fill and border are the tint already laid over the pane's #151d30:
// the colour at 8 % for the fill and at 25 % for the border.
struct NoteColours
{
    // The full colour, used for the bold words that open the box; the other two are mixed from it.
    const char* title;
    const char* fill;
    const char* border;
};
// For the fill, red is 21 + 0.08 × (56 − 21) = 23.8, so 24 or hex 18; green is 29 + 0.08 × 160 =
// 41.8, so 42 or 2a; blue is 48 + 0.08 × 200 = 64 or 40. A change of the title colour or of the
// pane's colour means working these out again.
const NoteColours BLUE_NOTE{LIGHT_BLUE, "#182a40", "#1e4562"};
// The border at 25 % has red 21 + 0.25 × (249 − 21) = 78, hex 4e. Blue goes down instead of up, 48
// − 0.25 × 26 = 41.5, so 42 or 2a, because the orange has less blue than the pane.
const NoteColours ORANGE_NOTE{ORANGE, "#27242e", "#4e332a"};

// Lines 1.6 times the 13 px text high, as a minimum: Qt's own percentage would multiply the
// font's natural line height instead, which for Cairo is already more than 1.6 em. Qt's rich
// text passes a line height to no block but the first inside a <div>, so every paragraph and
// list item states it itself (page() writes it into each <p> and <li>).
const QString LINE = QStringLiteral("line-height: 21px; -qt-line-height-type: minimum;");

// Takes the body by value, since the replacements below change it in place.
QString page(QString body)
{
    // Only the bare tags are matched. A paragraph or list item written with an attribute of its
    // own would miss its line height, so the texts below use plain <p> and <li>.
    body.replace("<p>", "<p style=\"" + LINE + "\">");
    body.replace("<li>", "<li style=\"" + LINE + "\">");
    // The size and colour given here are the defaults for the whole page; headings, titles and
    // notes override them in their own tags.
    return "<div dir=\"rtl\" align=\"right\" style=\"font-family: 'Cairo', 'Segoe UI Arabic', Arial;"
           " color: #e2e8f0; font-size: 13px;\">"
           + body + "</div>";
}

QString heading(const QString& text)
{
    // Both values are filled in by one arg() call, so a "%1" inside the text would be left alone
    // and not replaced by a second pass.
    return QString("<h2 dir=\"rtl\" align=\"right\" style=\"color: %1; font-size: 16px;\">%2</h2>").arg(ACCENT, text);
}

QString note(const NoteColours& c, const QString& title, const QString& body)
{
    // The arguments are not in the order of the struct: the border is %2, used twice, and the fill
    // is %3. The "100%" of the width is no place marker, as no digit follows it. The inner <p>
    // stays bare so that page() gives it its line height.
    return QString("<table width=\"100%\" cellspacing=\"0\" cellpadding=\"12\" border=\"1\""
                   " style=\"border-style: solid; border-color: %2; background-color: %3; border-collapse: collapse;\">"
                   "<tr><td dir=\"rtl\" align=\"right\" style=\"border: 1px solid %2;\">"
                   "<p><b style=\"color: %1;\">%4</b> %5</p></td></tr></table>")
        .arg(c.title, c.border, c.fill, title, body);
}

// Inline markup only, meant for the start of a list item; the caller adds the line break that puts
// the explanation under it.
QString item_title(const QString& text)
{
    return QString("<b style=\"color: %1; font-size: 14px;\">%2</b>").arg(LIGHT_BLUE, text);
}

// One paragraph for each fault: the symptom in red, then on a new line a fixed label for cause and
// cure followed by the remedy.
QString problem(const QString& line, const QString& remedy)
{
    return QString("<p><b style=\"color: %1; font-size: 14px;\">%2</b><br>"
                   "<b>🔑 السبب والحل:</b> %3</p>")
        .arg(LIGHT_RED, line, remedy);
}

}  // namespace

PrintGuideDialog::PrintGuideDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle("💡 دليل الطباعة والصيانة");
    setLayoutDirection(Qt::RightToLeft);
    setMinimumSize(800, 580);
    // The guide's rules come second because, between rules of equal weight, a style sheet lets the
    // later one win.
    setStyleSheet(window_stylesheet() + GUIDE_STYLE);
    _build_ui();
}

void PrintGuideDialog::_build_ui()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(15);

    auto* header = new QHBoxLayout();
    auto* title = new QLabel("💡 الدليل الشامل للطباعة الحرارية وصيانة رأس الطابعة", this);
    title->setStyleSheet(QString("font-size: 18px; font-weight: bold; color: %1; border: none; background: none;")
                             .arg(ACCENT));
    // AlignAbsolute keeps the title at the right; a plain AlignRight would be mirrored in this
    // right-to-left window.
    title->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
    header->addWidget(title);
    header->addStretch();
    layout->addLayout(header);

    tabs = new QTabWidget(this);
    tabs->setLayoutDirection(Qt::RightToLeft);
    // The order of these calls sets the tab order and indexes: 0 for the printing steps, 1 for
    // maintenance, 2 for faults. The pages come without a parent, and the tab widget takes
    // ownership of them.
    tabs->addTab(_create_print_steps_tab(), "📋 خطوات الطباعة");
    tabs->addTab(_create_maintenance_tab(), "🧼 صيانة رأس الطباعة");
    tabs->addTab(_create_troubleshooting_tab(), "🛠️ حلول المشاكل");
    tabs->setCurrentIndex(0);
    layout->addWidget(tabs, 1);

    auto* footer = new QHBoxLayout();
    footer->addStretch();
    auto* close_btn = new QPushButton("إغلاق الدليل", this);
    close_btn->setMinimumHeight(38);
    connect(close_btn, &QPushButton::clicked, this, &QDialog::accept);
    footer->addWidget(close_btn);
    layout->addLayout(footer);
}

// Returns a scroll area without a parent, which the caller has to hand to an owner. The label
// belongs to the content widget, and that to the scroll area.
QScrollArea* PrintGuideDialog::_create_scrollable_widget(const QString& html_content)
{
    auto* scroll = new QScrollArea();
    scroll->setWidgetResizable(true);   // the content takes the area's width: lines wrap instead
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setLayoutDirection(Qt::RightToLeft);
    scroll->setFrameShape(QFrame::NoFrame);

    auto* content = new QWidget();
    content->setLayoutDirection(Qt::RightToLeft);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(10, 10, 10, 10);
    auto* label = new QLabel(content);
    label->setWordWrap(true);
    // Stated outright, so that Qt does not have to guess from the text whether it is markup.
    label->setTextFormat(Qt::RichText);
    label->setLayoutDirection(Qt::RightToLeft);
    // Absolute: a plain AlignRight is mirrored to the left in a right-to-left label.
    label->setAlignment(Qt::AlignTop | Qt::AlignRight | Qt::AlignAbsolute);
    label->setText(html_content);
    layout->addWidget(label);
    // Takes the spare height when a page is shorter than the window, which keeps the text at the
    // top.
    layout->addStretch();
    // Handed over once the layout is filled; the scroll area becomes the owner of the content.
    scroll->setWidget(content);
    return scroll;
}

QScrollArea* PrintGuideDialog::_create_print_steps_tab()
{
    QString body = heading("📋 الدليل خطوة بخطوة للطباعة بنظام السبليميشن:");
    // The note quotes the caption of the flip option in the main window, so a new caption there
    // has to be copied into this text.
    body += note(BLUE_NOTE, "⚠️ قاعدة ذهبية قبل البدء:",
                 "فعّل دائماً خيار <b>عكس الصورة (Mirror Image)</b> في إعدادات البرنامج (خانة «قلب أفقي» في "
                 "النافذة الرئيسية) قبل طباعة تصاميم الأكواب والتيشيرتات وأي خامة صلبة، وإلا ظهرت الكتابة "
                 "معكوسة بعد الكبس.");
    // The steps carry their numbers in their titles, so the list draws no markers of its own.
    body += "<ul style=\"list-style-type: none; margin-right: 0px;\">";
    // The items from here on belong inside the list opened above and closed after step 5. Their
    // numbers are typed by hand, so a step put in between means renumbering the later ones.
    body += "<li>" + item_title("1. تحضير وتعديل التصميم:")
            + "<br>حمّل التصميم في البرنامج واختر المقاس المطابق تماماً للمنتج الذي ستطبع عليه (كوب، "
              "تيشيرت، لوح معدني).</li>";
    body += "<li>" + item_title("2. إعدادات جودة الطباعة:")
            + "<br>اضبط جودة الطباعة في إعدادات الطابعة على <b>عالية (High / Photo)</b> ونوع الورق على "
              "Matte أو Photo Paper، ليتوزع الحبر بالتساوي على ورق السبليميشن.</li>";
    body += "<li>" + item_title("3. تجفيف الحبر:")
            + "<br>بعد خروج الورقة من الطابعة انتظر من 1 إلى 2 دقيقة حتى يجف الحبر تماماً قبل أن تلمسها، "
              "كي لا يسيل الحبر ولا تفسد الألوان.</li>";
    // This step holds a nested list in place of a line break and a sentence. Its inner items are
    // bare <li> tags too, so page() reaches them as well. The figures are advice to the reader and
    // set nothing in the program.
    body += "<li>" + item_title("4. كبس الخامة حرارياً:")
            + "<ul type=\"circle\">"
              "<li><b>الأكواب السيراميك:</b> حرارة من 180 إلى 200 درجة مئوية، لمدة 180 إلى 200 ثانية، بضغط "
              "متوسط.</li>"
              "<li><b>الأقمشة البوليستر:</b> حرارة من 190 إلى 200 درجة مئوية، لمدة 40 إلى 50 ثانية، بضغط "
              "خفيف إلى متوسط.</li>"
              "<li><b>دروع الأكريليك والمعادن:</b> حرارة 180 درجة مئوية، لمدة 60 ثانية، بضغط خفيف.</li>"
              "</ul></li>";
    body += "<li>" + item_title("5. نزع الورق بعناية:")
            + "<br>انزع ورق السبليميشن بسرعة وحذر فور انتهاء وقت الكبس، لتتجنب ظاهرة الظلال (Ghosting) "
              "التي يسببها الحبر المتبخر أثناء تبريد القطعة.</li>";
    body += "</ul>";
    return _create_scrollable_widget(page(body));
}

QScrollArea* PrintGuideDialog::_create_maintenance_tab()
{
    QString body = heading("🧼 كيفية حماية رأس الطابعة (Printhead) من الجفاف والانسداد:");
    body += note(ORANGE_NOTE, "🔔 هام جداً لأحبار السبليميشن:",
                 "أحبار السبليميشن أكثف من الأحبار العادية، لذلك تنسد فوهات رأس الطباعة وتجف إذا بقيت "
                 "الطابعة دون استخدام أكثر من 5 إلى 7 أيام.");
    // Written out here because heading() makes only the larger heading in the accent colour.
    body += QString("<h3 dir=\"rtl\" align=\"right\" style=\"color: %1; font-size: 14px;\">"
                    "💡 جدول الصيانة الأسبوعي الموصى به:</h3>")
                .arg(LIGHT_BLUE);
    // Unlike the printing steps, this list draws its own numbers, so items can be moved or added
    // without touching their texts.
    body += "<ol type=\"1\">";
    // The 4 days stay below the 5 to 7 days of the note above, after which the nozzles are said to
    // clog; the two figures have to be changed together.
    body += "<li><b>الطباعة الدورية:</b> اطبع ورقة اختبار تضم الألوان الأساسية (CMYK) مرة كل 4 أيام على "
            "الأقل، ليبقى الحبر متدفقاً في الأنابيب ورأس الطباعة.</li>";
    body += "<li><b>فحص الفوهات (Nozzle Check):</b> قبل البدء في طلبيات الطباعة الكبيرة، شغّل فحص الفوهات "
            "من برنامج تشغيل الطابعة للتأكد من عدم وجود أي خط مقطوع.</li>";
    body += "<li><b>تنظيف الرأس برمجياً (Head Cleaning):</b> إذا أظهر فحص الفوهات خطوطاً باهتة أو بيضاء، "
            "شغّل دورة تنظيف الرأس مرة واحدة، أو مرتين على الأكثر.</li>";
    body += "<li><b>التنظيف العميق (Power Ink Flushing):</b> لا تستخدمه إلا عند الانسداد الشديد جداً ولا "
            "تكرره، لأنه يملأ وسادة الحبر المستهلك بسرعة كبيرة.</li>";
    body += "<li><b>البيئة المحيطة بالطابعة:</b> ضع الطابعة في مكان معتدل الحرارة، بعيداً عن الغبار وعن "
            "فتحات التكييف المباشرة التي تسرّع جفاف الرأس.</li>";
    body += "</ol>";
    return _create_scrollable_widget(page(body));
}

// Needs no list: each fault is a paragraph of its own, and the spacing between paragraphs
// separates them.
QScrollArea* PrintGuideDialog::_create_troubleshooting_tab()
{
    QString body = heading("🛠️ دليل استكشاف وإصلاح مشاكل طباعة السبليميشن:");
    body += problem("❓ المشكلة: ظهور خطوط بيضاء أو أجزاء مفقودة على الورقة المطبوعة.",
                    "انسداد جزئي في فوهات رأس الطباعة. شغّل دورة <b>تنظيف رأس الطابعة</b> (Head Cleaning) من "
                    "الكمبيوتر، ثم افحص الفوهات مرة أخرى.");
    body += problem("❓ المشكلة: بهتان الألوان وتغيرها عند كبسها حرارياً (مثال: الأسود يظهر بني أو أحمر).",
                    "الحرارة مرتفعة أكثر من اللازم أو وقت الكبس أطول من اللازم، فيحترق الحبر. قلّل وقت الكبس "
                    "بمقدار 10 إلى 15 ثانية، أو تحقق من جودة الحبر ونوع ورق السبليميشن.");
    body += problem("❓ المشكلة: وجود ضباب أو خيال خفيذ حول التصميم (Ghosting Effect).",
                    "تتحرك الورقة أثناء الكبس أو عند فتح المكبس. ثبّت الورقة جيداً على المنتج باستخدام <b>شريط "
                    "لاصق حراري أصلي (Heat-Resistant Tape)</b>، وافتح المكبس بهدوء وبشكل عمودي إلى الأعلى.");
    body += problem("❓ المشكلة: بقع بيضاء أو فراغات في النقوش على الأكواب أو التيشيرتات.",
                    "رطوبة في القماش أو على سطح السيراميك. اكبس القماش كبسة خفيفة مسبقة (Pre-press) لمدة 5 "
                    "ثوانٍ قبل وضع التصميم عليه لطرد الرطوبة، وتأكد من نظافة سطح الكوب قبل لصق الورق.");
    return _create_scrollable_widget(page(body));
}

}  // namespace vantorel
