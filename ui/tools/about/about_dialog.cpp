// SPDX-License-Identifier: AGPL-3.0-or-later
#include "ui/tools/about/about_dialog.h"

#include "core/store/paths.h"
#include "ui/shared/bidi.h"
#include "ui/shared/keyboard.h"
#include "ui/shared/theme.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace vantorel {

namespace {

// The licence texts are compiled in (the "licences" resource in CMakeLists.txt), so the window
// shows them even where the program folder has lost its copies.
const char* const PROGRAM_LICENCE = ":/licences/LICENSE";

// Reads the whole file as raw bytes and decodes it as UTF-8. A path that cannot be opened gives an
// empty string and no error, so a wrong or unlisted resource path shows up as a blank viewer, not
// as a message.
QString resource_text(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// Every component's licence text, by the component's name.
QString component_text_path(const QString& name)
{
    // The keys are compared character by character with the names in shipped_components(), because
    // the double click in the table passes the text of the name cell. Renaming a component there
    // means renaming it here as well.
    if (name == "MuPDF")
        return ":/licences/packaging/licenses/MuPDF.txt";
    if (name == "Qt 6")
        return ":/licences/packaging/licenses/Qt-LGPL-3.0.txt";
    if (name == "libjpeg-turbo")
        return ":/licences/packaging/licenses/libjpeg-turbo.txt";
    if (name == "libdeflate")
        return ":/licences/packaging/licenses/libdeflate.txt";
    if (name == "Little CMS 2")
        return ":/licences/packaging/licenses/lcms2.txt";
    if (name == "nlohmann-json")
        return ":/licences/packaging/licenses/nlohmann-json.txt";
    if (name == "Cairo")
        return ":/licences/assets/fonts/OFL.txt";
    if (name == "SumatraPDF")
        return ":/licences/vendor/SumatraPDF/COPYING.txt";
    // A name that matches no branch falls through to the program's own licence, so a new component
    // with other terms needs its own branch above.
    return PROGRAM_LICENCE;
}

// A read-only view of one licence text, left to right: the texts are English.
void show_text(QWidget* parent, const QString& title, const QString& text)
{
    // The viewer lives on the stack and owns the view and the button, which go with it when the
    // function returns. Nothing is kept between two calls.
    QDialog viewer(parent);
    viewer.setWindowTitle(title);
    viewer.setStyleSheet(window_stylesheet());
    viewer.resize(760, 620);
    auto* layout = new QVBoxLayout(&viewer);
    auto* view = new QPlainTextEdit(&viewer);
    view->setObjectName("licenceText");
    view->setReadOnly(true);
    // Set on the view itself, so the text starts at the left whatever direction the application
    // uses.
    view->setLayoutDirection(Qt::LeftToRight);
    // Keeps the line breaks of the licence text as they are; a line wider than the window scrolls
    // sideways.
    view->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Taken as plain text, so angle brackets around addresses or placeholders in a licence are
    // shown and not read as markup.
    view->setPlainText(text);
    layout->addWidget(view, 1);
    auto* close_btn = new QPushButton("إغلاق", &viewer);
    QObject::connect(close_btn, &QPushButton::clicked, &viewer, &QDialog::accept);
    layout->addWidget(close_btn, 0, Qt::AlignLeft);
    // Blocks in its own event loop until the viewer is closed, which is what makes the stack
    // object above possible.
    viewer.exec();
}

}  // namespace

std::vector<Component> shipped_components()
{
    // Two entries depend on the build: libdeflate on its macro, SumatraPDF on Windows. The list
    // therefore has six, seven or eight entries, and the table takes its row count from it.
    std::vector<Component> list = {
        {"MuPDF", "AGPL-3.0-or-later", "قراءة ملفات PDF وعرضها، مدمجة في مكتبة البرنامج"},
        {"Qt 6", "LGPL-3.0-only", "الواجهة والصور، مكتبات منفصلة يمكن استبدالها"},
        {"libjpeg-turbo", "IJG AND BSD-3-Clause AND Zlib", "قراءة صور JPEG"},
#ifdef VANTOREL_HAVE_LIBDEFLATE
        {"libdeflate", "MIT", "ضغط صور PNG"},
#endif
        {"Little CMS 2", "MIT", "إدارة الألوان وملفات ICC"},
        {"nlohmann-json", "MIT", "قراءة ملفات JSON وكتابتها"},
        {"Cairo", "OFL-1.1", "خط الواجهة العربي"},
#ifdef _WIN32
        {"SumatraPDF", "GPL-3.0-only", "أداة الطباعة الصامتة في ويندوز، تُشحن دون تعديل"},
#endif
    };
    return list;
}

// Read from the resource on each call, with nothing cached; empty when the resource cannot be
// opened.
QString AboutDialog::licence_text() { return resource_text(PROGRAM_LICENCE); }

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle("ℹ️ حول البرنامج");
    // The child widgets made in _build_ui() inherit this direction, so the first table column and
    // the first button of a row stand at the right.
    setLayoutDirection(Qt::RightToLeft);
    setMinimumSize(720, 600);
    setStyleSheet(window_stylesheet());
    _build_ui();
}

// Stacks the parts from top to bottom in the order they are added. It installs the dialog's layout
// and a widget takes only one, so it runs once, from the constructor.
void AboutDialog::_build_ui()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(12);

    auto* title = new QLabel("فانتوريل (Vantorel)", this);
    title->setObjectName("aboutTitle");
    title->setStyleSheet(QString("font-size: 20px; font-weight: bold; color: %1;").arg(ACCENT));
    layout->addWidget(title);

    // The version is joined to the text beside it at compile time, here and in the archive name
    // below, so VANTOREL_VERSION has to be a string literal and not a bare number.
    auto* version = new QLabel("الإصدار " VANTOREL_VERSION, this);
    version->setObjectName("aboutVersion");
    version->setStyleSheet(muted_label_style());
    layout->addWidget(version);

    // The licence in one sentence; the whole text is the button below it.
    auto* licence = new QLabel(
        "فانتوريل برنامج حر: يحق لك تشغيله ونسخه وتعديله وإعادة توزيعه وفق رخصة جنو العامة أفيرو ("
            + ltr("GNU AGPL") + ")، الإصدار 3 أو أي إصدار لاحق (" + ltr("AGPL-3.0-or-later")
            + ")، وهو يأتي دون أي ضمان.",
        this);
    licence->setObjectName("aboutLicence");
    licence->setWordWrap(true);
    layout->addWidget(licence);

    // Where the source is: the AGPL gives everyone who receives the program its source, and the
    // archive `make dist` makes is that source, of exactly this version.
    const QString archive = QStringLiteral("vantorel-" VANTOREL_VERSION ".tar.gz");
    QString source_text = "الشيفرة المصدرية لهذا الإصدار هي الملف " + ltr(archive)
                          + "، ويحق لكل من تسلّم البرنامج أن يطلبه ممن سلّمه إياه. يصنعه الأمر "
                          + ltr("make dist") + " في مجلد المصدر الذي بُني منه البرنامج.";
    // An installed copy also has every text as a file (a build tree has them in the source).
    const QString licences_folder = _bundle_root() + "/licenses";
    // The sentence is added only when the folder is really there, so a run from a build tree does
    // not point to a place that does not exist.
    if (QDir(licences_folder).exists())
        source_text += " نصوص الرخص كلها في المجلد: " + ltr(QDir::toNativeSeparators(licences_folder));
    auto* source = new QLabel(source_text, this);
    source->setObjectName("aboutSource");
    source->setWordWrap(true);
    // Lets the reader copy the archive name and the folder path out of the label.
    source->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(source);

    auto* caption = new QLabel("المكوّنات ورخصها (انقر مرتين على مكوّن لقراءة رخصته):", this);
    caption->setStyleSheet(section_title_style());
    layout->addWidget(caption);

    const std::vector<Component> components = shipped_components();
    components_table = new QTableWidget(int(components.size()), 3, this);
    components_table->setObjectName("componentsTable");
    components_table->setHorizontalHeaderLabels({"المكوّن", "الرخصة", "دوره في البرنامج"});
    components_table->verticalHeader()->hide();
    // A double click would otherwise open a cell editor. It has to stay free for showing the
    // licence, and the name cell has to stay unchanged because it is the lookup key.
    components_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    components_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    components_table->setSelectionMode(QAbstractItemView::SingleSelection);
    for (int row = 0; row < int(components.size()); ++row) {
        const Component& c = components[std::size_t(row)];
        // The table takes ownership of each item set here and below.
        components_table->setItem(row, 0, new QTableWidgetItem(c.name));
        auto* licence_item = new QTableWidgetItem(c.licence);
        // Licence identifiers are Latin text; without AlignAbsolute the left alignment would be
        // mirrored to the right in this right-to-left table.
        licence_item->setTextAlignment(Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignVCenter);
        components_table->setItem(row, 1, licence_item);
        components_table->setItem(row, 2, new QTableWidgetItem(c.note_ar));
    }
    // The first two columns are as wide as their longest text, and the last one takes what is
    // left.
    components_table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    components_table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    components_table->horizontalHeader()->setStretchLastSection(true);
    // Whichever cell of a row is clicked, the name comes from column 0, which the loop above has
    // filled for each row. A double click on "MIT" in the Little CMS 2 row looks up "Little CMS 2"
    // and opens lcms2.txt.
    connect(components_table, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
        const QString name = components_table->item(row, 0)->text();
        show_text(this, "رخصة " + name, resource_text(component_text_path(name)));
    });
    layout->addWidget(components_table, 1);

    auto* buttons = new QHBoxLayout;
    auto* licence_btn = new QPushButton("📄 نص الرخصة كاملًا", this);
    licence_btn->setObjectName(object_names::SECONDARY_ACCENT_BTN);
    connect(licence_btn, &QPushButton::clicked, this, &AboutDialog::on_show_licence);
    buttons->addWidget(licence_btn);
    auto* qt_btn = new QPushButton("حول Qt", this);
    qt_btn->setObjectName(object_names::SECONDARY_ACCENT_BTN);
    connect(qt_btn, &QPushButton::clicked, this, &AboutDialog::on_about_qt);
    buttons->addWidget(qt_btn);
    // The stretch separates the two information buttons at the right from the close button at the
    // left.
    buttons->addStretch();
    auto* close_btn = new QPushButton("إغلاق", this);
    connect(close_btn, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(close_btn);
    layout->addLayout(buttons);
}

void AboutDialog::on_show_licence()
{
    show_text(this, "رخصة جنو العامة أفيرو، الإصدار 3", licence_text());
}

void AboutDialog::on_about_qt() { QApplication::aboutQt(); }

}  // namespace vantorel
