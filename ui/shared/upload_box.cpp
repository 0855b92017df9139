// SPDX-License-Identifier: AGPL-3.0-or-later
#include "ui/shared/upload_box.h"

#include "ui/shared/dialogs.h"
#include "ui/shared/theme.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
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
    setFocusPolicy(Qt::StrongFocus);   // reached by Tab like a button
    auto* layout = new QVBoxLayout(this);
    label = new QLabel(placeholder, this);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    layout->addWidget(label);
}

void UploadBox::open_dialog()
{
    const QString path = dialogs::open_file(this, QString::fromUtf8(DIALOG_TITLE), start_dir,
                                            QString::fromUtf8(DIALOG_FILTERS));
    if (!path.isEmpty() && on_file_selected)
        on_file_selected(path);
}

void UploadBox::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    open_dialog();
}

void UploadBox::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        event->accept();
        open_dialog();
        return;
    default:
        QFrame::keyPressEvent(event);
    }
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
