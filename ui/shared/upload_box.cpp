#include "ui/shared/upload_box.h"

#include "ui/shared/dialogs.h"
#include "ui/shared/theme.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <QVBoxLayout>

namespace vantorel {

UploadBox::UploadBox(FileSelected on_file_selected_, const QString& placeholder, QWidget* parent)
    : QFrame(parent), on_file_selected(std::move(on_file_selected_))
{
    setObjectName(object_names::UPLOAD_BOX);
    setAcceptDrops(true);
    setFrameShape(QFrame::StyledPanel);
    setMinimumHeight(110);
    auto* layout = new QVBoxLayout(this);
    label = new QLabel(placeholder, this);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    layout->addWidget(label);
}

void UploadBox::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    const QString path = dialogs::open_file(this, QString::fromUtf8(DIALOG_TITLE), QString(),
                                            QString::fromUtf8(IMAGE_FILTER));
    if (!path.isEmpty() && on_file_selected)
        on_file_selected(path);
}

// Any URL is welcome while dragging: the filter of the file dialog is a convenience, not a rule,
// and a readable image of another format prints just as well.
void UploadBox::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        event->ignore();
}

void UploadBox::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        event->ignore();
}

void UploadBox::dropEvent(QDropEvent* event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // Only the first file counts; a link to no local file arrives as an empty path.
    if (on_file_selected)
        on_file_selected(urls.first().toLocalFile());
}

}  // namespace vantorel
