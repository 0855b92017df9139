// SPDX-License-Identifier: AGPL-3.0-or-later
#include "ui/tools/pdf_nup/pdf_nup_window.h"

#include "core/base/big_buffers.h"
#include "core/base/errors.h"
#include "core/pdf/nup.h"
#include "core/pdf/page_list.h"
#include "core/pdf/pdf_render.h"
#include "ui/shared/bidi.h"
#include "ui/shared/dialogs.h"
#include "ui/shared/file_drops.h"
#include "ui/shared/keyboard.h"
#include "ui/shared/operator_messages.h"
#include "ui/shared/page_output.h"
#include "ui/shared/printer_choice.h"
#include "ui/shared/soft_proof.h"
#include "ui/shared/settings.h"
#include "ui/shared/sheet_strip.h"
#include "ui/shared/status_line.h"
#include "ui/shared/theme.h"
#include "ui/shared/widgets.h"
#include "ui/shared/window_size.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDataStream>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>
#include <set>

namespace vantorel {

namespace {

// The core's defaults for the space around and between the cells.
constexpr double SHEET_MARGIN_CM = 0.3;
constexpr double CELL_SPACING_CM = 0.2;

const char* const NO_SNAPSHOT_TEXT = "اضغط (إنشاء المعاينة) أولاً";
const char* const LOADED_PLACEHOLDER = "اضغط (إنشاء المعاينة)";
// How long the preview waits after the last change of the list before it follows: a drag or a
// run of clicks on check boxes renders one sheet, not one per step.
constexpr int REFRESH_PAUSE_MS = 400;
const char* const ERROR_LABEL_STYLE =
    "color: #ff8888; background-color: #2a1010; border: 1px solid #5c2929; border-radius: 8px;"
    " padding: 6px;";

const PageOutputTexts OUTPUT_TEXTS{
    QStringLiteral("جاري معالجة الصفحات للطباعة..."),
    QStringLiteral("جاري إرسال الصفحات للطابعة..."),
    QStringLiteral("تم إرسال كل الصفحات للطابعة بنجاح"),
    QStringLiteral("تم إلغاء الطباعة"),
    QStringLiteral("خطأ في الطباعة: "),
    QStringLiteral("جاري تصدير وحفظ ملف PDF..."),
    QStringLiteral("تم الحفظ بنجاح"),
    QStringLiteral("تم إلغاء عملية الحفظ"),
    QStringLiteral("خطأ أثناء الحفظ: "),
};

QLabel* styled_label(const QString& text, const QString& style, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(style);
    return label;
}

// A label whose text may be longer than its place (a file name, a failure with its path): it
// takes the width it is given instead of widening the window; the tooltip holds the whole text.
void let_label_give_way(QLabel* label)
{
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    label->setMinimumWidth(80);
}

QFrame* card(QWidget* parent, const char* object_name = object_names::CARD_FRAME)
{
    auto* frame = new QFrame(parent);
    frame->setObjectName(object_name);
    return frame;
}

// A number spin box: digits read left to right, centred, whatever the window's direction.
QSpinBox* number_spin(int min, int max, int value, const char* object_name, QWidget* parent)
{
    auto* spin = new QSpinBox(parent);
    spin->setObjectName(object_name);
    spin->setRange(min, max);
    spin->setValue(value);
    spin->setLayoutDirection(Qt::LeftToRight);
    spin->setAlignment(Qt::AlignCenter);
    return spin;
}

// Why a PDF could not be opened, in words the operator can act on, followed by the technical
// detail (English, naming the file) on a line of its own, for whoever the operator asks for help.
QString load_failure_text(const QString& path, const std::exception& error)
{
    QString reason;
    const QFileInfo info(path);
    QFile file(path);
    if (!info.exists())
        reason = QStringLiteral("الملف غير موجود");
    else if (!info.isFile() || !file.open(QIODevice::ReadOnly))
        reason = QStringLiteral("تعذّر فتح الملف للقراءة");
    else if (info.size() == 0)
        reason = QStringLiteral("الملف فارغ");
    else if (!file.read(1024).contains("%PDF-"))   // readers accept the header this far in
        reason = QStringLiteral("الملف ليس بصيغة PDF");
    else
        reason = operator_reason(error);   // protected by a password, or damaged
    return isolate_ltr_runs(reason) + "\n\n" + ltr(error_text(error));
}

// The Arabic reason for a failure of print or save, from the error the output flow caught.
QString output_reason(const std::exception_ptr& error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return operator_reason(e);
    } catch (...) {
    }
    return QStringLiteral("خطأ غير معروف");
}

// The pages list. Its order is the output order, so a drop moves the dragged items in the list
// and the view lays them out again in their new places at once. (The stock icon view moves the
// row but leaves the item on screen where it was dropped until the next relayout, so what the
// operator sees and what is printed can disagree.) A dropped page goes before the item it lands
// on when it lands on that item's leading half in the reading direction, else after it. A drag
// carries the page indices of its items with a mark of the list it came from, so only this
// list's own items are ever moved by a drop.
class PageListWidget : public QListWidget
{
public:
    static constexpr const char* DRAG_MIME = "application/x-vantorel-pdf-pages";

    explicit PageListWidget(QWidget* parent) : QListWidget(parent) {}

protected:
    QStringList mimeTypes() const override { return QListWidget::mimeTypes() << DRAG_MIME; }

    QMimeData* mimeData(const QList<QListWidgetItem*>& items) const override
    {
        QMimeData* data = QListWidget::mimeData(items);
        QByteArray payload;
        QDataStream out(&payload, QIODevice::WriteOnly);
        out << drag_mark();
        for (const QListWidgetItem* item : items)
            out << item->data(PdfNupWindow::PAGE_INDEX_ROLE).toInt();
        data->setData(DRAG_MIME, payload);
        return data;
    }

    void dragEnterEvent(QDragEnterEvent* event) override
    {
        if (dragged_pages(event->mimeData()).empty()) {
            event->ignore();
            return;
        }
        QListWidget::dragEnterEvent(event);
        event->setDropAction(Qt::MoveAction);
        event->accept();
    }

    void dragMoveEvent(QDragMoveEvent* event) override
    {
        if (dragged_pages(event->mimeData()).empty()) {
            event->ignore();
            return;
        }
        QListWidget::dragMoveEvent(event);   // scrolls near the edges, draws the dragged items
        event->setDropAction(Qt::MoveAction);
        event->accept();
    }

    void dropEvent(QDropEvent* event) override
    {
        const std::vector<int> pages = dragged_pages(event->mimeData());
        if (pages.empty()) {
            event->ignore();
            return;
        }
        move_pages(pages, insertion_row(event->position().toPoint()));
        // Not a move as far as the drag is concerned: the view would then delete the selected
        // rows, which are the ones just moved here.
        event->setDropAction(event->possibleActions() & Qt::CopyAction ? Qt::CopyAction
                                                                        : Qt::IgnoreAction);
        event->accept();
    }

private:
    QByteArray drag_mark() const
    {
        return QByteArray::number(QCoreApplication::applicationPid()) + ":"
               + QByteArray::number(quintptr(this), 16);
    }

    // The page indices a drag carries when it came from this list, else none.
    std::vector<int> dragged_pages(const QMimeData* data) const
    {
        if (!data || !data->hasFormat(DRAG_MIME))
            return {};
        QDataStream in(data->data(DRAG_MIME));
        QByteArray mark;
        in >> mark;
        if (mark != drag_mark())
            return {};
        std::vector<int> pages;
        for (int page = 0; !in.atEnd();) {
            in >> page;
            if (in.status() != QDataStream::Ok)
                return {};
            pages.push_back(page);
        }
        return pages;
    }

    // The row a drop at pos inserts before: the nearest item on screen decides, before it when
    // the drop is on its leading half in the reading direction, after it otherwise.
    int insertion_row(const QPoint& pos) const
    {
        int best_row = count();
        long long best_distance = std::numeric_limits<long long>::max();
        bool before = false;
        for (int row = 0; row < count(); ++row) {
            const QRect r = visualItemRect(item(row));
            const QPoint c = r.center();
            // A line apart counts for more than any distance along a line.
            const long long dy = std::max(0, std::abs(pos.y() - c.y()) - r.height() / 2);
            const long long dx = std::abs(pos.x() - c.x());
            const long long distance = dy * 100000 + dx;
            if (distance < best_distance) {
                best_distance = distance;
                best_row = row;
                before = isRightToLeft() ? pos.x() > c.x() : pos.x() < c.x();
            }
        }
        if (best_row == count())
            return count();
        return before ? best_row : best_row + 1;
    }

    void move_pages(const std::vector<int>& pages, int target_row)
    {
        const std::set<int> wanted(pages.begin(), pages.end());
        std::vector<QListWidgetItem*> moving;
        for (int row = count() - 1; row >= 0; --row) {
            if (!wanted.count(item(row)->data(PdfNupWindow::PAGE_INDEX_ROLE).toInt()))
                continue;
            if (row < target_row)
                --target_row;
            moving.insert(moving.begin(), takeItem(row));
        }
        for (QListWidgetItem* it : moving)
            insertItem(target_row++, it);
        if (!moving.empty())
            setCurrentItem(moving.front());
    }
};

}  // namespace

PdfNupWindow::PdfNupWindow(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("دمج صفحات PDF في ورقة واحدة"));
    // At least 1100 px wide; the height is what the widgets need (about 620 px), so the window
    // and its print and save buttons fit a 1280 x 720 screen with the title bar and a taskbar.
    setMinimumWidth(1100);
    setWindowFlags(windowFlags() | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    setStyleSheet(window_stylesheet());
    // A store that cannot be read must not take the main window down with this one: the window
    // opens with no sheet sizes and says why.
    QString presets_problem;
    try {
        presets = load_presets();
    } catch (const std::exception& e) {
        presets_problem = isolate_ltr_runs(operator_reason(e)) + "\n\n" + ltr(error_text(e));
    }
    _build_ui();
    install_window_shortcuts(this, {[this] { on_pick_pdf(); }, [this] { on_print_all(); },
                                    [this] { on_save_pdf(); }, preview_view, [this] { return busy; }});
    name_shortcut(pick_pdf_btn, QKeySequence::Open);
    name_shortcut(print_all_btn, QKeySequence::Print);
    name_shortcut(save_pdf_btn, QKeySequence::Save);
    name_zoom_shortcuts(zoom_out_btn, zoom_reset_btn, zoom_in_btn);
    if (!presets_problem.isEmpty())
        dialogs::critical(this, QStringLiteral("خطأ"),
                          QStringLiteral("تعذّرت قراءة ملف المنتجات: ") + presets_problem);
    _populate_sheet_combo();
    remember_controls("pdf_nup", {sheet_combo, per_sheet_spin, guides_checkbox, mirror_checkbox});
    update_buttons();
    open_at_fitting_size(this, QSize(1100, 760), parent);
}

void PdfNupWindow::_build_ui()
{
    auto* root = new QVBoxLayout(this);
    root->setSpacing(12);
    root->setContentsMargins(15, 15, 15, 15);
    auto* columns = new QHBoxLayout;
    columns->setSpacing(15);
    columns->addLayout(_build_pages_column(), 5);
    columns->addLayout(_build_preview_column(), 4);
    root->addLayout(columns, 1);

    // Once a preview has been generated it follows the list: a check box, a drag, a range, the
    // pages per sheet or the sheet size take a new snapshot when the operator pauses.
    // A PDF dropped anywhere on the window opens as from the button; the pages list keeps its
    // own drags for reordering.
    const auto open_dropped = [this](const QStringList& paths, QPoint) { _open_pdf(paths.first()); };
    for (QWidget* target : {static_cast<QWidget*>(this), pages_list->viewport(),
                            static_cast<QWidget*>(preview_view)})
        accept_file_drops(target, is_pdf_file, open_dropped);

    refresh_timer = new QTimer(this);
    refresh_timer->setSingleShot(true);
    refresh_timer->setInterval(REFRESH_PAUSE_MS);
    connect(refresh_timer, &QTimer::timeout, this, &PdfNupWindow::_refresh_snapshot);
    QAbstractItemModel* model = pages_list->model();
    connect(model, &QAbstractItemModel::dataChanged, this, &PdfNupWindow::_schedule_refresh);
    connect(model, &QAbstractItemModel::rowsMoved, this, &PdfNupWindow::_schedule_refresh);
    connect(model, &QAbstractItemModel::rowsInserted, this, &PdfNupWindow::_schedule_refresh);
    connect(model, &QAbstractItemModel::layoutChanged, this, &PdfNupWindow::_schedule_refresh);
    connect(per_sheet_spin, &QSpinBox::valueChanged, this, &PdfNupWindow::_schedule_refresh);
    connect(sheet_combo, &QComboBox::currentIndexChanged, this, &PdfNupWindow::_schedule_refresh);

    // Return in the page-numbers field or a spin box must do only what that field does, not
    // also press whichever button a dialog would take as its default.
    for (QPushButton* b : findChildren<QPushButton*>()) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
}

QLayout* PdfNupWindow::_build_pages_column()
{
    auto* column = new QVBoxLayout;
    column->setSpacing(10);

    QFrame* file_bar = card(this);
    auto* file_row = new QHBoxLayout(file_bar);
    file_row->setContentsMargins(12, 8, 12, 8);
    pick_pdf_btn = new QPushButton(QStringLiteral("📂 اختر ملف PDF"), file_bar);
    pick_pdf_btn->setObjectName(object_names::SECONDARY_ACCENT_BTN);
    connect(pick_pdf_btn, &QPushButton::clicked, this, &PdfNupWindow::on_pick_pdf);
    file_row->addWidget(pick_pdf_btn);
    file_label = styled_label(QStringLiteral("لم يتم اختيار ملف"), muted_label_style(), file_bar);
    file_label->setObjectName("fileLabel");
    let_label_give_way(file_label);
    file_row->addWidget(file_label, 1);   // takes the room a stretch would, without widening
    column->addWidget(file_bar);

    column->addWidget(styled_label(QStringLiteral("📑 اختيار وترتيب الصفحات"),
                                   section_title_style(), this));

    QFrame* pages_card = card(this);
    auto* pages = new QVBoxLayout(pages_card);
    pages->setContentsMargins(12, 10, 12, 10);
    pages->setSpacing(8);
    QLabel* hint = styled_label(
        QStringLiteral("اسحب الصفحات لإعادة ترتيبها، وأزل التحديد لاستثناء صفحة من الناتج النهائي"),
        muted_label_style(), pages_card);
    hint->setWordWrap(true);
    pages->addWidget(hint);

    auto* range_row = new QHBoxLayout;
    range_row->addWidget(new QLabel(QStringLiteral("نطاق:"), pages_card));
    range_from_spin = number_spin(1, 1, 1, "rangeFromSpin", pages_card);
    range_row->addWidget(range_from_spin);
    range_row->addWidget(new QLabel(QStringLiteral("—"), pages_card));
    range_to_spin = number_spin(1, 1, 1, "rangeToSpin", pages_card);
    range_row->addWidget(range_to_spin);
    range_apply_btn = new QPushButton(QStringLiteral("تطبيق"), pages_card);
    range_apply_btn->setObjectName("rangeApplyBtn");
    connect(range_apply_btn, &QPushButton::clicked, this, &PdfNupWindow::on_apply_range);
    range_row->addWidget(range_apply_btn);
    range_row->addStretch();
    pages->addLayout(range_row);

    auto* numbers_row = new QHBoxLayout;
    numbers_row->addWidget(new QLabel(QStringLiteral("أرقام:"), pages_card));
    page_numbers_edit = new QLineEdit(pages_card);
    page_numbers_edit->setObjectName("pageNumbersEdit");
    page_numbers_edit->setPlaceholderText(isolate_ltr_runs(QStringLiteral("مثال: 1, 5-8, 12")));
    // Page numbers read left to right as typed, like the spin boxes above: in a right-to-left
    // field a typed 5-8 would show as 8-5.
    page_numbers_edit->setLayoutDirection(Qt::LeftToRight);
    connect(page_numbers_edit, &QLineEdit::returnPressed, this, &PdfNupWindow::on_apply_direct_entry);
    numbers_row->addWidget(page_numbers_edit, 1);
    page_numbers_apply_btn = new QPushButton(QStringLiteral("تطبيق"), pages_card);
    page_numbers_apply_btn->setObjectName("pageNumbersApplyBtn");
    connect(page_numbers_apply_btn, &QPushButton::clicked, this, &PdfNupWindow::on_apply_direct_entry);
    numbers_row->addWidget(page_numbers_apply_btn);
    pages->addLayout(numbers_row);

    page_numbers_error = styled_label(QString(), ERROR_LABEL_STYLE, pages_card);
    page_numbers_error->setObjectName("pageNumbersError");
    page_numbers_error->setWordWrap(true);
    page_numbers_error->hide();
    pages->addWidget(page_numbers_error);

    pages_list = new PageListWidget(pages_card);
    pages_list->setObjectName("pagesList");
    pages_list->setViewMode(QListView::IconMode);
    pages_list->setIconSize(QSize(110, 140));
    pages_list->setResizeMode(QListView::Adjust);
    pages_list->setMovement(QListView::Snap);
    pages_list->setSpacing(6);
    pages_list->setSelectionMode(QAbstractItemView::SingleSelection);
    pages_list->setMinimumHeight(210);
    // The stock check box of an item is dark on the dark list, and an unchecked one vanishes:
    // drawn like the theme's check boxes instead, an outlined box that fills orange when checked.
    pages_list->setStyleSheet(
        "QListWidget::indicator { width: 16px; height: 16px; border: 1px solid #8b949e;"
        " border-radius: 4px; background-color: #0d1117; }"
        "QListWidget::indicator:checked { background-color: #ff5f38; border-color: #ff5f38;"
        " image: url(:/theme/check.png); }"
        // On the selected item's orange the box keeps a white edge, so its tick stays seen.
        "QListWidget::indicator:checked:selected { border-color: #ffffff; }");
    // After the movement: a static view would turn dragging off again.
    pages_list->setDragDropMode(QAbstractItemView::InternalMove);
    pages_list->setDefaultDropAction(Qt::MoveAction);
    pages->addWidget(pages_list, 1);
    column->addWidget(pages_card, 1);

    QFrame* settings = card(this);
    auto* settings_row = new QHBoxLayout(settings);
    settings_row->setContentsMargins(12, 8, 12, 8);
    settings_row->setSpacing(8);
    settings_row->addWidget(new QLabel(QStringLiteral("🧮 صفحات/ورقة:"), settings));
    per_sheet_spin = number_spin(1, 30, 2, "perSheetSpin", settings);
    settings_row->addWidget(per_sheet_spin);
    settings_row->addWidget(new QLabel(QStringLiteral("📏 الحجم:"), settings));
    sheet_combo = new QComboBox(settings);
    sheet_combo->setObjectName("sheetCombo");
    sheet_combo->setMinimumWidth(180);
    settings_row->addWidget(sheet_combo, 1);
    column->addWidget(settings);

    generate_btn = new QPushButton(QStringLiteral("✨ إنشاء المعاينة"), this);
    generate_btn->setObjectName(object_names::ACCENT_BTN);
    generate_btn->setMinimumHeight(44);
    connect(generate_btn, &QPushButton::clicked, this, &PdfNupWindow::on_generate);
    column->addWidget(generate_btn);
    return column;
}

QLayout* PdfNupWindow::_build_preview_column()
{
    auto* column = new QVBoxLayout;
    column->setSpacing(10);
    column->addWidget(styled_label(QStringLiteral("🖼️ معاينة الورقة الناتجة"),
                                   section_title_style(), this));

    QFrame* preview_card = card(this);
    auto* preview = new QVBoxLayout(preview_card);
    preview->setContentsMargins(10, 10, 10, 10);
    preview->setSpacing(8);
    auto* zoom_row = new QHBoxLayout;
    zoom_out_btn = new QPushButton(QStringLiteral("-"), preview_card);
    zoom_out_btn->setObjectName("zoomOutBtn");
    zoom_out_btn->setFixedWidth(36);
    zoom_reset_btn = new QPushButton(QStringLiteral("100%"), preview_card);
    zoom_reset_btn->setObjectName("zoomResetBtn");
    zoom_in_btn = new QPushButton(QStringLiteral("+"), preview_card);
    zoom_in_btn->setObjectName("zoomInBtn");
    zoom_in_btn->setFixedWidth(36);
    for (QPushButton* b : {zoom_out_btn, zoom_reset_btn, zoom_in_btn}) {
        // The theme's 18 px side padding would leave no room for the sign in a 36 px button.
        b->setStyleSheet("font-weight: bold; padding-left: 0px; padding-right: 0px;");
        zoom_row->addWidget(b);
    }
    zoom_reset_btn->setStyleSheet("font-weight: bold; padding-left: 8px; padding-right: 8px;");
    zoom_row->addStretch();
    soft_proof = new SoftProofToggle(preview_card);   // follows the printer list built below
    zoom_row->addWidget(soft_proof);
    guides_checkbox = new QCheckBox(QStringLiteral("إظهار خطوط القص"), preview_card);
    guides_checkbox->setObjectName("guidesCheck");
    guides_checkbox->setChecked(true);
    connect(guides_checkbox, &QCheckBox::stateChanged, this, &PdfNupWindow::on_guides_toggled);
    zoom_row->addWidget(guides_checkbox);
    // Artwork printed onto transfer paper is mirrored, as in the other windows (on by default
    // there too); read afresh for the preview, print and save like the guides.
    mirror_checkbox = new QCheckBox(QStringLiteral("قلب أفقي"), preview_card);
    mirror_checkbox->setObjectName("mirrorCheck");
    mirror_checkbox->setChecked(true);
    connect(mirror_checkbox, &QCheckBox::stateChanged, this, &PdfNupWindow::on_guides_toggled);
    zoom_row->addWidget(mirror_checkbox);
    preview->addLayout(zoom_row);

    preview_view = new ZoomableImageView;
    preview_view->setParent(preview_card);
    preview_view->setObjectName("previewView");
    preview_view->setMinimumHeight(380);
    preview_view->setStyleSheet("border: none; background: #15151a; border-radius: 6px;");
    preview_view->clear_image(QStringLiteral("اختر ملف PDF واضغط (إنشاء المعاينة)"));
    preview->addWidget(preview_view, 1);
    connect(zoom_out_btn, &QPushButton::clicked, preview_view, &ZoomableImageView::zoom_out);
    connect(zoom_reset_btn, &QPushButton::clicked, preview_view, &ZoomableImageView::zoom_reset);
    connect(zoom_in_btn, &QPushButton::clicked, preview_view, &ZoomableImageView::zoom_in);
    // Under the sheet, in its card: the whole job at a glance.
    sheet_strip = new SheetStrip(preview_card);
    connect(sheet_strip, &SheetStrip::sheetChosen, this, &PdfNupWindow::on_sheet_chosen);
    preview->addWidget(sheet_strip);
    sheet_strip->take_room_from(preview_view, preview->spacing());
    column->addWidget(preview_card, 1);

    QFrame* nav = card(this, object_names::PAGE_NAV_CARD);
    auto* nav_row = new QHBoxLayout(nav);
    nav_row->setContentsMargins(12, 6, 12, 6);
    prev_page_btn = new QPushButton(QStringLiteral("◀ الصفحة السابقة"), nav);
    prev_page_btn->setObjectName("prevPageBtn");
    connect(prev_page_btn, &QPushButton::clicked, this, &PdfNupWindow::on_prev_page);
    nav_row->addWidget(prev_page_btn);
    page_label = styled_label(QString(), "color: #a0a0b0; font-weight: bold;", nav);
    page_label->setObjectName("pageLabel");
    page_label->setAlignment(Qt::AlignCenter);
    nav_row->addWidget(page_label, 1);
    next_page_btn = new QPushButton(QStringLiteral("الصفحة التالية ▶"), nav);
    next_page_btn->setObjectName("nextPageBtn");
    connect(next_page_btn, &QPushButton::clicked, this, &PdfNupWindow::on_next_page);
    nav_row->addWidget(next_page_btn);
    column->addWidget(nav);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    save_pdf_btn = new QPushButton(QStringLiteral("💾 حفظ كملف PDF"), this);
    save_pdf_btn->setObjectName("savePdfBtn");
    save_pdf_btn->setMinimumHeight(42);
    connect(save_pdf_btn, &QPushButton::clicked, this, &PdfNupWindow::on_save_pdf);
    bottom->addWidget(save_pdf_btn);
    print_all_btn = new QPushButton(QStringLiteral("🖨️ اطبع الكل"), this);
    print_all_btn->setObjectName(object_names::PRINT_ALL_BTN);
    print_all_btn->setMinimumHeight(42);
    connect(print_all_btn, &QPushButton::clicked, this, &PdfNupWindow::on_print_all);
    bottom->addWidget(print_all_btn);
    printer_combo = new PrinterChoice("pdf_nup", this);
    bottom->addWidget(printer_combo);
    soft_proof->follow(printer_combo);
    connect(soft_proof, &SoftProofToggle::proofChanged, this,
            [this] { preview_view->set_proof(soft_proof->transform()); });
    column->addLayout(bottom);
    // A row of its own: a long error is cut at a word, the tooltip keeps it whole.
    status_label = new StatusLine(this);
    status_label->setStyleSheet("color: #a0a0b0; font-style: italic;");
    column->addWidget(status_label);
    return column;
}

void PdfNupWindow::_populate_sheet_combo()
{
    sheet_combo->clear();
    for (const auto& [key, preset] : sheet_presets(presets))
        sheet_combo->addItem(isolate_ltr_runs(preset.label_ar + " (" + dimension_text(preset.width_cm)
                                              + "×" + dimension_text(preset.height_cm) + ")"),
                             key);
    if (sheet_combo->count() == 0)
        dialogs::warning(this, QStringLiteral("تنبيه"),
                         QStringLiteral("لا يوجد حجم ورقة متاح. أضف منتجًا من نوع (ورقة) في إدارة "
                                        "المنتجات أولاً."));
}

// ---------------------------------------------------------------------------------------------
// Loading a PDF

void PdfNupWindow::on_pick_pdf()
{
    _open_pdf(dialogs::open_file(this, QStringLiteral("اختر ملف PDF"), QString(),
                                 QString::fromUtf8(dialogs::PDF_FILTER)));
}

void PdfNupWindow::_open_pdf(const QString& path)
{
    if (path.isEmpty() || busy)
        return;
    // Everything is read before anything changes, so a file that fails leaves the window as it
    // was. The thumbnails are all this window ever renders of the document up front.
    std::vector<QImage> thumbnails;
    try {
        thumbnails = render_pdf_thumbnails(path, THUMBNAIL_MAX_DIM);
    } catch (const std::exception& e) {
        dialogs::critical(this, QStringLiteral("خطأ"),
                          QStringLiteral("فشل قراءة ملف PDF: ") + load_failure_text(path, e));
        return;
    }
    if (thumbnails.empty()) {
        dialogs::warning(this, QStringLiteral("تنبيه"), QStringLiteral("ملف PDF لا يحتوي على صفحات"));
        return;
    }

    pdf_path = path;
    file_label->setText(isolate_ltr_runs(QStringLiteral("📄 ") + QFileInfo(path).fileName()));
    file_label->setToolTip(path);
    total_sheets = 0;   // the old snapshot no longer counts
    sheet_strip->clear_sheets();
    snapshot_live = false;
    curated_indices.clear();
    current_page_index = 0;
    preview_view->clear_image(QString::fromUtf8(LOADED_PLACEHOLDER));
    page_label->clear();

    pages_list->setUpdatesEnabled(false);
    pages_list->clear();
    const int count = int(thumbnails.size());
    for (int i = 0; i < count; ++i) {
        auto* item = new QListWidgetItem(QIcon(image_to_qpixmap(thumbnails[std::size_t(i)])),
                                         QStringLiteral("صفحة ") + QString::number(i + 1));
        thumbnails[std::size_t(i)] = QImage();   // the icon holds the only copy from here on
        item->setData(PAGE_INDEX_ROLE, i);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable
                       | Qt::ItemIsDragEnabled);
        item->setCheckState(Qt::Checked);
        pages_list->addItem(item);
    }
    pages_list->setUpdatesEnabled(true);
    thumbnails.clear();
    return_freed_memory_to_system();

    range_from_spin->setRange(1, count);
    range_to_spin->setRange(1, count);
    range_from_spin->setValue(1);
    range_to_spin->setValue(count);
}

// ---------------------------------------------------------------------------------------------
// Choosing and ordering pages

std::vector<int> PdfNupWindow::_curated_page_indices() const
{
    std::vector<int> pages;
    for (int row = 0; row < pages_list->count(); ++row) {
        const QListWidgetItem* item = pages_list->item(row);
        if (item->checkState() == Qt::Checked)
            pages.push_back(item->data(PAGE_INDEX_ROLE).toInt());
    }
    return pages;
}

void PdfNupWindow::on_apply_range()
{
    if (pages_list->count() == 0)
        return;
    const int first = std::min(range_from_spin->value(), range_to_spin->value());
    const int last = std::max(range_from_spin->value(), range_to_spin->value());
    for (int row = 0; row < pages_list->count(); ++row) {
        QListWidgetItem* item = pages_list->item(row);
        const int page = item->data(PAGE_INDEX_ROLE).toInt() + 1;
        item->setCheckState(page >= first && page <= last ? Qt::Checked : Qt::Unchecked);
    }
}

void PdfNupWindow::on_apply_direct_entry()
{
    const QString text = page_numbers_edit->text().trimmed();
    if (text.isEmpty())
        return;
    if (pages_list->count() == 0) {
        _show_entry_error(QStringLiteral("⚠️ اختر ملف PDF أولاً"));
        return;
    }
    const PageList parsed = _parse_page_spec(text, pages_list->count());
    if (!parsed.ok()) {
        _show_entry_error(QStringLiteral("⚠️ ") + parsed.error);
        return;
    }
    page_numbers_error->hide();
    _reorder_pages_list(parsed.page_indices);
    _refresh_snapshot();   // Enter shows the new order at once
}

void PdfNupWindow::_show_entry_error(const QString& text)
{
    page_numbers_error->setText(isolate_ltr_runs(text));
    page_numbers_error->show();
}

void PdfNupWindow::_reorder_pages_list(const std::vector<int>& first_page_indices)
{
    // Taken out from the end (cheapest for the list), filed by page, then put back in order.
    std::vector<QListWidgetItem*> by_page(std::size_t(pages_list->count()), nullptr);
    pages_list->setUpdatesEnabled(false);
    while (pages_list->count() > 0) {
        QListWidgetItem* item = pages_list->takeItem(pages_list->count() - 1);
        const int page = item->data(PAGE_INDEX_ROLE).toInt();
        if (page >= 0 && std::size_t(page) < by_page.size())
            by_page[std::size_t(page)] = item;
    }
    auto put_back = [&](int page, Qt::CheckState state) {
        QListWidgetItem*& item = by_page[std::size_t(page)];
        if (!item)
            return;
        item->setCheckState(state);
        pages_list->addItem(item);
        item = nullptr;
    };
    for (const int page : first_page_indices)
        if (page >= 0 && std::size_t(page) < by_page.size())
            put_back(page, Qt::Checked);
    for (int page = 0; page < int(by_page.size()); ++page)
        put_back(page, Qt::Unchecked);
    pages_list->setUpdatesEnabled(true);
}

// ---------------------------------------------------------------------------------------------
// Preview

void PdfNupWindow::_schedule_refresh()
{
    if (snapshot_live)
        refresh_timer->start();
}

void PdfNupWindow::_refresh_snapshot()
{
    refresh_timer->stop();
    if (!snapshot_live || !pdf_path || busy)
        return;
    std::vector<int> pages = _curated_page_indices();
    const Preset* sheet = presets.find(sheet_combo->currentData().toString());
    if (pages.empty() || !sheet) {
        // Nothing left to output: no sheets, and print and save say what to do.
        total_sheets = 0;
        current_page_index = 0;
        sheet_strip->clear_sheets();
        preview_view->clear_image(QStringLiteral("اختر صفحة واحدة على الأقل"));
        page_label->clear();
        update_buttons();
        return;
    }
    if (total_sheets > 0 && pages == curated_indices && per_sheet_spin->value() == n_per_sheet
        && sheet->width_cm.value == sheet_w && sheet->height_cm.value == sheet_h)
        return;
    sheet_w = sheet->width_cm;
    sheet_h = sheet->height_cm;
    n_per_sheet = per_sheet_spin->value();
    curated_indices = std::move(pages);
    total_sheets = count_nup_sheets_for_pages(curated_indices, n_per_sheet);
    current_page_index = std::clamp(current_page_index, 0, total_sheets - 1);
    _show_sheet_pictures();
    _show_current_page();
    update_buttons();
}

void PdfNupWindow::on_generate()
{
    if (!pdf_path) {
        dialogs::warning(this, QStringLiteral("تنبيه"), QStringLiteral("اختر ملف PDF أولاً"));
        return;
    }
    if (sheet_combo->count() == 0) {
        dialogs::warning(this, QStringLiteral("تنبيه"), QStringLiteral("لا يوجد حجم ورقة متاح"));
        return;
    }
    std::vector<int> pages = _curated_page_indices();
    if (pages.empty()) {
        dialogs::warning(this, QStringLiteral("تنبيه"), QStringLiteral("اختر صفحة واحدة على الأقل"));
        return;
    }
    const Preset* sheet = presets.find(sheet_combo->currentData().toString());
    if (!sheet) {   // the list is filled from this very copy, so only a bug lands here
        dialogs::warning(this, QStringLiteral("تنبيه"), QStringLiteral("لا يوجد حجم ورقة متاح"));
        return;
    }
    sheet_w = sheet->width_cm;
    sheet_h = sheet->height_cm;
    n_per_sheet = per_sheet_spin->value();
    curated_indices = std::move(pages);
    total_sheets = count_nup_sheets_for_pages(curated_indices, n_per_sheet);
    current_page_index = 0;
    snapshot_live = true;
    refresh_timer->stop();
    _show_sheet_pictures();
    _show_current_page();
}

// The one place this window calls into the N-up core.
ImageProducer PdfNupWindow::_snapshot_sheets(int dpi, std::optional<int> sheet_index) const
{
    const QString path = pdf_path.value_or(QString());
    NupSheet nup_sheet;
    nup_sheet.n_per_sheet = n_per_sheet;
    nup_sheet.sheet_width_cm = sheet_w;
    nup_sheet.sheet_height_cm = sheet_h;
    nup_sheet.dpi = dpi;
    nup_sheet.margin_cm = SHEET_MARGIN_CM;
    nup_sheet.spacing_cm = CELL_SPACING_CM;
    nup_sheet.draw_cut_guides = guides_checkbox->isChecked();
    nup_sheet.mirror = mirror_checkbox->isChecked();
    if (sheet_index) {
        return [path, pages = curated_indices, index = *sheet_index, nup_sheet,
                done = false]() mutable -> std::optional<QImage> {
            if (done)
                return std::nullopt;
            done = true;
            return compose_nup_sheet_at_for_pages(path, pages, index, nup_sheet);
        };
    }
    return iter_nup_sheets_for_pages(path, curated_indices, nup_sheet);
}

QImage PdfNupWindow::_current_sheet_image() const
{
    return _snapshot_sheets(PREVIEW_DPI, current_page_index)().value_or(QImage());
}

void PdfNupWindow::_show_current_page()
{
    if (!_has_snapshot())
        return;
    page_label->setText(isolate_ltr_runs(QStringLiteral("صفحة ") + QString::number(current_page_index + 1)
                                         + QStringLiteral(" من ") + QString::number(total_sheets)));
    sheet_strip->set_current(current_page_index);
    try {
        preview_view->set_image(_current_sheet_image());
    } catch (const std::exception& e) {
        // The document changed or went away after it was loaded. Print and save would fail the
        // same way and say so; the preview says it here.
        preview_view->clear_image(QString::fromUtf8(LOADED_PLACEHOLDER));
        _set_status(failure_text(QStringLiteral("تعذّر عرض الورقة: "), e), error_text(e));
    }
}

void PdfNupWindow::on_guides_toggled()
{
    _show_sheet_pictures();
    _show_current_page();
}

void PdfNupWindow::_show_sheet_pictures()
{
    if (!_has_snapshot()) {
        sheet_strip->clear_sheets();
        return;
    }
    sheet_strip->show_sheets(total_sheets,
                             _snapshot_sheets(SheetStrip::picture_dpi(sheet_w, sheet_h), std::nullopt));
}

void PdfNupWindow::on_sheet_chosen(int index)
{
    if (!_has_snapshot() || index < 0 || index >= total_sheets || index == current_page_index)
        return;
    current_page_index = index;
    _show_current_page();
}

void PdfNupWindow::on_prev_page()
{
    if (!_has_snapshot() || current_page_index <= 0)
        return;
    --current_page_index;
    _show_current_page();
}

void PdfNupWindow::on_next_page()
{
    if (!_has_snapshot() || current_page_index >= total_sheets - 1)
        return;
    ++current_page_index;
    _show_current_page();
}

// ---------------------------------------------------------------------------------------------
// Print and save

void PdfNupWindow::on_print_all()
{
    if (busy)
        return;
    _refresh_snapshot();   // the pages the list shows now, not those of a pause ago
    if (!_has_snapshot()) {
        dialogs::warning(this, QStringLiteral("تنبيه"),
                         snapshot_live ? QStringLiteral("اختر صفحة واحدة على الأقل")
                                       : QString::fromUtf8(NO_SNAPSHOT_TEXT));
        return;
    }
    const BusyGuard guard(busy, [this] { update_buttons(); });
    const PageJob job{_snapshot_sheets(DPI, std::nullopt), total_sheets, sheet_w, sheet_h, {}};
    const OutputResult r = print_page_job(this, job, sumatra_path, printer_combo->chosen(), OUTPUT_TEXTS,
                                          [this](const QString& text) { _set_status(text); });
    _report_failure(OUTPUT_TEXTS.print_error_prefix, r);
}

void PdfNupWindow::on_save_pdf()
{
    if (busy)
        return;
    _refresh_snapshot();   // the pages the list shows now, not those of a pause ago
    if (!_has_snapshot()) {
        dialogs::warning(this, QStringLiteral("تنبيه"),
                         snapshot_live ? QStringLiteral("اختر صفحة واحدة على الأقل")
                                       : QString::fromUtf8(NO_SNAPSHOT_TEXT));
        return;
    }
    const PdfSaveChoice save = ask_pdf_save(this);
    if (save.path.isEmpty())
        return;
    const BusyGuard guard(busy, [this] { update_buttons(); });
    const PageJob job{_snapshot_sheets(DPI, std::nullopt), total_sheets, sheet_w, sheet_h, {}};
    const OutputResult r = save_page_job(this, job, save.path, OUTPUT_TEXTS,
                                         [this](const QString& text) { _set_status(text); }, save.colour);
    _report_failure(OUTPUT_TEXTS.save_error_prefix, r);
}

// A failure reads in Arabic in the status line; the error's own text sits in its tooltip.
void PdfNupWindow::_report_failure(const QString& prefix, const OutputResult& result)
{
    if (result.outcome == OutputOutcome::Failed)
        _set_status(prefix + output_reason(result.error), result.error_detail);
}

void PdfNupWindow::reject()
{
    // Escape or the close button during print or save (a one-sheet job shows no progress dialog
    // to take them): the job finishes first.
    if (!busy)
        QDialog::reject();
}

void PdfNupWindow::_set_status(const QString& text, const QString& detail)
{
    set_status_line(status_label, isolate_ltr_runs(text), detail);
}

void PdfNupWindow::update_buttons()
{
    for (QWidget* w : std::initializer_list<QWidget*>{
             pick_pdf_btn, range_from_spin, range_to_spin, range_apply_btn, page_numbers_edit,
             page_numbers_apply_btn, pages_list, per_sheet_spin, sheet_combo, generate_btn,
             guides_checkbox, mirror_checkbox, sheet_strip, prev_page_btn, next_page_btn, save_pdf_btn,
             print_all_btn})
        w->setEnabled(!busy);
}

}  // namespace vantorel
