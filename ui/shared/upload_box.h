// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// The click-or-drop image picker of the main window, its two-zone mode and the poster window.
#include "ui/shared/dialogs.h"

#include <QFrame>
#include <QString>

#include <functional>

class QLabel;

namespace vantorel {

class UploadBox : public QFrame
{
    Q_OBJECT
public:
    using FileSelected = std::function<void(const QString& path)>;

    static constexpr char DEFAULT_PLACEHOLDER[] = "📁 اسحب الصورة هنا أو اضغط للاختيار";
    static constexpr char DIALOG_TITLE[] = "اختر صورة التصميم";
    static constexpr const char* IMAGE_FILTER = dialogs::IMAGE_FILTER;
    // The image filter first, then every file: a readable image of another format prints too.
    static constexpr char DIALOG_FILTERS[] = "الصور (*.png *.jpg *.jpeg *.tif *.tiff);;كل الملفات (*)";

    explicit UploadBox(FileSelected on_file_selected,
                       const QString& placeholder = QString::fromUtf8(DEFAULT_PLACEHOLDER),
                       QWidget* parent = nullptr);

    // Shows the placeholder; the owner rewrites it (the chosen file's name), the box never does.
    QLabel* label = nullptr;
    // Where the file dialog starts; the owner keeps it at the folder of the last image.
    QString start_dir;

    // The file dialog, as a click, Enter or Space on the focused box opens it.
    void open_dialog();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    FileSelected on_file_selected;
};

}  // namespace vantorel
