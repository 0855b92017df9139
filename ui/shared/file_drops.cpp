// SPDX-License-Identifier: AGPL-3.0-or-later
#include "ui/shared/file_drops.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

namespace vantorel {

namespace {

// Watches a widget's drag and drop events and passes the wanted local files to a callback. The
// same files() test runs on enter, on each move and on the drop, so the predicate is called often
// and should be quick. An event without a wanted file returns false and goes on to the widget; a
// taken one is accepted and stops here.
class FileDropFilter : public QObject
{
public:
    FileDropFilter(QWidget* target, FileWanted wanted, FilesDropped on_files)
        : QObject(target), wanted_(std::move(wanted)), on_files_(std::move(on_files))
    {
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both cases.
            auto* drag = static_cast<QDragMoveEvent*>(event);
            if (files(drag->mimeData()).isEmpty())
                return false;
            drag->setDropAction(Qt::CopyAction);   // the file stays where it is
            drag->accept();
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            // Collected afresh from the drop's own data; nothing is remembered from the moves.
            const QStringList paths = files(drop->mimeData());
            if (paths.isEmpty())
                return false;
            drop->setDropAction(Qt::CopyAction);
            drop->accept();
            on_files_(paths, drop->position().toPoint());
            return true;
        }
        default:
            return false;
        }
    }

private:
    QStringList files(const QMimeData* data) const
    {
        QStringList paths;
        if (!data || !data->hasUrls())
            return paths;
        for (const QUrl& url : data->urls())
            if (url.isLocalFile() && wanted_(url.toLocalFile()))
                paths << url.toLocalFile();
        return paths;
    }

    FileWanted wanted_;
    FilesDropped on_files_;
};

}  // namespace

void accept_file_drops(QWidget* target, FileWanted wanted, FilesDropped on_files)
{
    target->setAcceptDrops(true);
    // The filter is the target's child, so whatever the callbacks capture must stay valid as long
    // as the target.
    target->installEventFilter(new FileDropFilter(target, std::move(wanted), std::move(on_files)));
}

bool any_local_file(const QString& path)
{
    return !path.isEmpty();
}

bool is_pdf_file(const QString& path)
{
    return path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive);
}

}  // namespace vantorel
