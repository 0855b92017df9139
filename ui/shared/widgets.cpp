// SPDX-License-Identifier: AGPL-3.0-or-later
#include "ui/shared/widgets.h"

#include "core/store/presets.h"
#include "core/image/image_io.h"
#include "ui/shared/soft_proof.h"

#include <QHBoxLayout>
#include <QIntValidator>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <QPushButton>
#include <QWheelEvent>

#include <algorithm>

namespace vantorel {

// Pixels go from an RGB888 image into a tightly packed byte array, then through a QImage that only
// borrows that array, so the array must outlive the final copy.
QPixmap image_to_qpixmap(const QImage& image)
{
    const QImage rgb = to_rgb888(image);
    // Rows of a packed RGB buffer are width * 3 bytes, not padded to four: the stride is passed
    // explicitly, or every row whose width * 3 is not a multiple of 4 would shear.
    const int w = rgb.width();
    const int h = rgb.height();
    QByteArray packed(qsizetype(w) * 3 * h, Qt::Uninitialized);
    // Source rows may be padded, so each is copied on its own: at width 5 that is 15 bytes, even
    // where the source row takes 16.
    for (int y = 0; y < h; ++y)
        std::copy_n(rgb.constScanLine(y), std::size_t(w) * 3, packed.data() + qsizetype(y) * w * 3);
    const QImage wrapped(reinterpret_cast<const uchar*>(packed.constData()), w, h, w * 3,
                         QImage::Format_RGB888);
    return QPixmap::fromImage(wrapped);   // copies: `packed` may go away after this
}

// ---------------------------------------------------------------------------------------------

namespace {
const char* const SPIN_BUTTON_STYLE =
    "QPushButton { padding: 0px; font-weight: bold; font-size: 11px; color: #cbd5e1;"
    " background-color: #1e293b; border: 1px solid #334155; border-radius: 4px; }"
    "QPushButton:hover { background-color: #ff5f38; border-color: #ff5f38; color: #ffffff; }";
const char* const SPIN_FIELD_STYLE =
    "QLineEdit { font-weight: bold; font-size: 13px; color: #f1f5f9; background-color: #0b0f19;"
    " border: 1px solid #222f4c; border-radius: 4px; padding: 0px; }"
    "QLineEdit:focus { border-color: #ff5f38; }";
}  // namespace

NumberSpinner::NumberSpinner(int val_, int min_val_, int max_val_, QWidget* parent)
    : QWidget(parent), min_val(min_val_), max_val(max_val_), val(val_)
{
    // Set on the spinner itself, or QHBoxLayout would mirror the buttons inside a right-to-left
    // window.
    setLayoutDirection(Qt::LeftToRight);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    minus_btn = new QPushButton(QStringLiteral("▼"), this);
    minus_btn->setFixedSize(22, 26);
    minus_btn->setStyleSheet(SPIN_BUTTON_STYLE);
    connect(minus_btn, &QPushButton::clicked, this, &NumberSpinner::decrement);
    layout->addWidget(minus_btn);

    line_edit = new QLineEdit(QString::number(val), this);
    line_edit->setAlignment(Qt::AlignCenter);
    line_edit->setFixedSize(30, 26);
    // Out-of-range numbers can still be typed: with 1 to 200 the validator refuses 1000 but admits
    // 0 and 999, hence the clamp in on_text_edited.
    line_edit->setValidator(new QIntValidator(min_val, max_val, line_edit));
    line_edit->setStyleSheet(SPIN_FIELD_STYLE);
    // textEdited, unlike textChanged, stays silent on setText, so setValue does not come back
    // through on_text_edited and emit valueChanged twice.
    connect(line_edit, &QLineEdit::textEdited, this, &NumberSpinner::on_text_edited);
    layout->addWidget(line_edit);

    plus_btn = new QPushButton(QStringLiteral("▲"), this);
    plus_btn->setFixedSize(22, 26);
    plus_btn->setStyleSheet(SPIN_BUTTON_STYLE);
    connect(plus_btn, &QPushButton::clicked, this, &NumberSpinner::increment);
    layout->addWidget(plus_btn);
}

// Both buttons end here, which also realigns the field after out-of-range typing: with 999 shown
// and val at 200, ▼ gives 199 in both. A valueChanged handler that unconditionally calls setValue
// on the same spinner would recurse without end.
void NumberSpinner::setValue(int new_val)
{
    val = std::clamp(new_val, min_val, max_val);
    line_edit->setText(QString::number(val));
    emit valueChanged(val);
}

void NumberSpinner::increment() { setValue(val + 1); }
void NumberSpinner::decrement() { setValue(val - 1); }

void NumberSpinner::on_text_edited(const QString& text)
{
    bool ok = false;
    const int typed = text.toInt(&ok);
    if (!ok)
        return;
    // Rewriting the field here would disturb typing: in a range of 10 to 50, the 2 of 25 already
    // sets val to 10, and the 5 then makes it 25.
    val = std::clamp(typed, min_val, max_val);
    emit valueChanged(val);
}

// ---------------------------------------------------------------------------------------------

ZoomableImageView::ZoomableImageView()
{
    // render sizes the label itself; a resizable widget would be stretched to the viewport, and
    // label positions would no longer be picture positions.
    setWidgetResizable(false);
    setAlignment(Qt::AlignCenter);
    image_label = new QLabel;
    image_label->setAlignment(Qt::AlignCenter);
    image_label->installEventFilter(this);
    setWidget(image_label);
    proof_runner_ = new ProofRunner(this);
}

// The tighter direction decides: a 2000×1000 picture in an 800×600 view has ratios 0.4 and 0.6, so
// it is fitted to 800×400.
QSize ZoomableImageView::fitted_size() const
{
    if (!source_pixmap)
        return {};
    const int pw = source_pixmap->width();
    const int ph = source_pixmap->height();
    if (pw == 0 || ph == 0)
        return {pw, ph};
    const QSize view = viewport()->size();
    // A small image is enlarged to fill the view at 100 %; the floor keeps a tiny view usable.
    const double scale = std::max(std::min(double(view.width()) / pw, double(view.height()) / ph), 0.01);
    return {int(pw * scale), int(ph * scale)};
}

// The lower bound of 1 keeps thin pictures visible and eventFilter's divisors above zero: 600×1 at
// zoom 0.25 would truncate to a height of 0.
QSize ZoomableImageView::target_size() const
{
    const QSize fitted = fitted_size();
    return {std::max(int(fitted.width() * zoom_factor), 1), std::max(int(fitted.height() * zoom_factor), 1)};
}

void ZoomableImageView::render()
{
    if (!source_pixmap)
        return;
    const QSize target = target_size();
    const QPixmap scaled =
        source_pixmap->scaled(target, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    image_label->setPixmap(scaled);
    image_label->resize(scaled.size());
}

void ZoomableImageView::set_image(const QImage& image)
{
    source_image = image;
    // Reset before the request, because render reads zoom_factor when the callback runs.
    zoom_factor = 1.0;
    show_through_proof();
    emit zoomChanged(1.0);
}

void ZoomableImageView::set_proof(std::shared_ptr<const ColourTransform> new_proof)
{
    // Compared by pointer, so an equal transform in another object counts as a new proof.
    if (new_proof == proof)
        return;
    proof = std::move(new_proof);
    if (source_pixmap)
        show_through_proof();
}

void ZoomableImageView::show_through_proof()
{
    // source_pixmap is replaced only when the callback runs, and render then applies the zoom of
    // that moment.
    proof_runner_->request(source_image, proof, [this](const QImage& shown) {
        source_pixmap = image_to_qpixmap(shown);
        render();
    });
}

void ZoomableImageView::clear_image(const QString& placeholder_text)
{
    // zoom_factor stays: the next set_image resets it.
    source_image = QImage();
    proof_runner_->request(QImage(), nullptr, [](const QImage&) {});   // a late proof is dropped
    source_pixmap.reset();
    image_label->setPixmap(QPixmap());
    image_label->setText(placeholder_text);
    // The scroll area does not resize the label, which would otherwise keep the last picture's
    // size.
    image_label->adjustSize();
    emit zoomChanged(1.0);
}

// Steps add or subtract exactly 0.01 to the running value, unrounded, so 301 steps from 1.0 are
// needed to reach 4.0 (after 300 the sum is still a hair below it).
void ZoomableImageView::zoom_in()
{
    zoom_factor = std::min(zoom_factor + ZOOM_STEP, MAX_ZOOM);
    render();
    emit zoomChanged(zoom_factor);
}

void ZoomableImageView::zoom_out()
{
    zoom_factor = std::max(zoom_factor - ZOOM_STEP, MIN_ZOOM);
    render();
    emit zoomChanged(zoom_factor);
}

void ZoomableImageView::zoom_reset()
{
    zoom_factor = 1.0;
    render();
    emit zoomChanged(zoom_factor);
}

// Each event is one step of 0.01, however far the wheel turned.
void ZoomableImageView::wheelEvent(QWheelEvent* event)
{
    // The wheel zooms and never scrolls; only an upward turn zooms in.
    if (event->angleDelta().y() > 0)
        zoom_in();
    else
        zoom_out();
    event->accept();
}

bool ZoomableImageView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != image_label || !source_pixmap)
        return QScrollArea::eventFilter(watched, event);
    // A mouse event only once its type says so: casting any other event is undefined.
    const bool is_mouse = event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseMove;
    const auto* mouse = is_mouse ? static_cast<QMouseEvent*>(event) : nullptr;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const QPointF pos = mouse->position();
        const QSize target = target_size();
        // Any button reports a press, edges included: (200, 100) on an 800×400 picture gives 0.25,
        // 0.25.
        if (pos.x() >= 0 && pos.x() <= target.width() && pos.y() >= 0 && pos.y() <= target.height())
            emit imageClicked(pos.x() / target.width(), pos.y() / target.height());
        // Screen coordinates, because the label moves under the pointer as the view scrolls and
        // its own positions would shift with it.
        if (mouse->button() == Qt::LeftButton)
            drag_from = mouse->globalPosition().toPoint();
        break;
    }
    case QEvent::MouseMove:
        // Zoomed past the view, the picture follows a drag like a sheet of paper.
        if (drag_from && (mouse->buttons() & Qt::LeftButton)) {
            const QPoint now = mouse->globalPosition().toPoint();
            const QPoint moved = now - *drag_from;
            // In a right-to-left view the horizontal bar's value grows leftwards, so dragging 10
            // pixels right adds 10 there and subtracts 10 otherwise.
            horizontalScrollBar()->setValue(horizontalScrollBar()->value()
                                            + (isRightToLeft() ? moved.x() : -moved.x()));
            verticalScrollBar()->setValue(verticalScrollBar()->value() - moved.y());
            // Each move counts from the previous one; measured from the press, two moves of 5
            // pixels would scroll 5 and then 10.
            drag_from = now;
        }
        break;
    case QEvent::MouseButtonRelease:
        drag_from.reset();
        break;
    default:
        break;
    }
    // The label's events must still reach the base class, which updates the scroll bars when
    // render resizes the label.
    return QScrollArea::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------

QString preset_list_text(const Preset& preset)
{
    // Without the marks, the Arabic around the pair could turn 21.0×29.7 into 29.7×21.0 on screen.
    return preset.label_ar + QStringLiteral(" — ") + QChar(LRM) + dimension_text(preset.width_cm)
           + QChar(0x00D7) + dimension_text(preset.height_cm) + QChar(LRM) + QStringLiteral(" سم");
}

}  // namespace vantorel
