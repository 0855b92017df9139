// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// Files dragged from the desktop onto a part of a window that is not an upload box: the main
// window's preview, the multi-design list, the N-up window, the poster preview. Only drags that
// carry a file the target wants are taken; any other drag (the N-up list's own reordering, text)
// reaches the widget as before.
#include <QPoint>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace vantorel {

using FileWanted = std::function<bool(const QString& path)>;
// The files, and where they were dropped in the target's coordinates.
using FilesDropped = std::function<void(const QStringList& paths, QPoint at)>;

// From now on files dropped on `target` that `wanted` accepts go to `on_files`, in the drag's
// order. Installs a filter owned by `target`.
void accept_file_drops(QWidget* target, FileWanted wanted, FilesDropped on_files);

// Any local file: an image target lets the reader say what is wrong with a file.
bool any_local_file(const QString& path);
bool is_pdf_file(const QString& path);

}  // namespace vantorel
