// SPDX-License-Identifier: AGPL-3.0-or-later
#include "ui/shared/sheet_strip.h"

#include "core/base/lasting_thread.h"

#include <QApplication>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QWheelEvent>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <future>

namespace vantorel {

struct SheetStrip::Run
{
    std::future<void> thread;   // on a lasting thread (core/base/lasting_thread.h)
    std::atomic<bool> cancel{false};
    std::atomic<bool> done{false};
    ~Run()
    {
        cancel = true;
        if (thread.valid())
            thread.wait();
    }
};

namespace {

// Vertical wheel turns scroll the row sideways: it has nothing to scroll up or down.
class SidewaysWheel : public QObject
{
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* strip = qobject_cast<QAbstractScrollArea*>(watched->parent());
        if (event->type() != QEvent::Wheel || !strip)
            return false;
        auto* wheel = static_cast<QWheelEvent*>(event);
        if (wheel->angleDelta().x() != 0 || wheel->angleDelta().y() == 0)
            return false;
        QScrollBar* bar = strip->horizontalScrollBar();
        // One notch moves by about one picture, toward the later sheets when turned down.
        const int step = bar->singleStep() * 3 * (wheel->angleDelta().y() > 0 ? -1 : 1);
        bar->setValue(bar->value() + step);
        return true;
    }
};

}  // namespace

SheetStrip::SheetStrip(QWidget* parent) : QListWidget(parent)
{
    setObjectName("sheetStrip");
    setViewMode(QListView::IconMode);
    setFlow(QListView::LeftToRight);   // mirrored in a right-to-left window: the first at the right
    setWrapping(false);
    setMovement(QListView::Static);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setIconSize(QSize(PICTURE_PX, PICTURE_PX));
    setGridSize(QSize(PICTURE_PX + 8, PICTURE_PX + 6));
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    horizontalScrollBar()->setSingleStep(PICTURE_PX / 3);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setFixedHeight(PICTURE_PX + 10 + 2 * frameWidth()
                   + style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this));
    setToolTip(QStringLiteral("كل أوراق العمل: اضغط ورقة لعرضها"));
    viewport()->installEventFilter(new SidewaysWheel(this));
    connect(this, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0)
            emit sheetChosen(row);
    });
    hide();
}

SheetStrip::~SheetStrip()
{
    // Each run's thread is joined as it goes; it stops after the sheet it is making.
    if (run)
        run->cancel = true;
    for (const auto& r : retired)
        r->cancel = true;
    run.reset();
    retired.clear();
}

int SheetStrip::picture_dpi(double width_cm, double height_cm)
{
    const double longest_cm = std::max(width_cm, height_cm);
    if (!(longest_cm > 0))
        return 1;
    return std::max(1, int(std::lround(2 * PICTURE_PX * 2.54 / longest_cm)));
}

void SheetStrip::_cancel_run()
{
    ++generation;
    pictures_pending = false;
    // Ended runs are joined at once; a running one ends beside the next, so the edit that
    // cancels it never waits for the sheet it is making.
    std::erase_if(retired, [](const std::shared_ptr<Run>& r) { return r->done.load(); });
    if (run) {
        run->cancel = true;
        retired.push_back(std::move(run));
    }
}

void SheetStrip::clear_sheets()
{
    _cancel_run();
    const QSignalBlocker block(this);
    clear();
    _show_row(false);
}

void SheetStrip::take_room_from(QWidget* preview, int spacing)
{
    room_from = preview;
    room_from_height = preview->minimumHeight();
    room_spacing = spacing;
    _show_row(isVisibleTo(parentWidget()));
}

void SheetStrip::_show_row(bool shown)
{
    if (room_from)
        room_from->setMinimumHeight(std::max(0, room_from_height - (shown ? height() + room_spacing : 0)));
    setVisible(shown);
}

void SheetStrip::show_sheets(int count, ImageProducer sheets)
{
    _cancel_run();
    {
        const QSignalBlocker block(this);
        clear();
        for (int i = 0; i < count; ++i) {
            auto* item = new QListWidgetItem(this);
            item->setToolTip(QStringLiteral("صفحة ") + QString::number(i + 1));
            item->setSizeHint(gridSize());
        }
    }
    _show_row(count > 1);
    if (count <= 1 || !sheets)
        return;   // hidden: one sheet is the preview itself

    auto made = std::make_shared<Run>();
    Run* raw = made.get();
    const int gen = generation;
    made->thread = start_on_lasting_thread([this, raw, gen, count, sheets = std::move(sheets)]() mutable {
        for (int i = 0; i < count && !raw->cancel; ++i) {
            std::optional<QImage> sheet;
            try {
                sheet = sheets();
            } catch (...) {
                break;   // the document went away, or memory ran short: the rest stay empty
            }
            if (!sheet)
                break;
            QImage picture;
            if (!sheet->isNull())
                picture = sheet->width() > 2 * PICTURE_PX || sheet->height() > 2 * PICTURE_PX
                              ? sheet->scaled(2 * PICTURE_PX, 2 * PICTURE_PX, Qt::KeepAspectRatio,
                                              Qt::SmoothTransformation)
                              : *sheet;
            sheet.reset();
            if (raw->cancel)
                break;
            // Delivered on the strip's thread; the strip waits for this thread before it goes.
            QMetaObject::invokeMethod(
                this, [this, gen, i, picture] { _take_picture(gen, i, picture); }, Qt::QueuedConnection);
        }
        sheets = nullptr;   // a document the sequence holds open is closed before the run counts as done
        raw->done = true;
        QMetaObject::invokeMethod(
            this,
            [this, gen] {
                if (gen != generation)
                    return;
                pictures_pending = false;
                emit picturesDone();
            },
            Qt::QueuedConnection);
    });
    run = std::move(made);
    pictures_pending = true;
}

void SheetStrip::_take_picture(int gen, int index, const QImage& picture)
{
    if (gen != generation || index < 0 || index >= count() || picture.isNull())
        return;
    item(index)->setIcon(QIcon(QPixmap::fromImage(picture)));
}

void SheetStrip::set_current(int index)
{
    const QSignalBlocker block(this);
    if (index >= 0 && index < count()) {
        setCurrentRow(index);
        scrollToItem(item(index));
    }
}


}  // namespace vantorel
