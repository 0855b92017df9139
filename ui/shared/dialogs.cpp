// SPDX-License-Identifier: AGPL-3.0-or-later
#include "ui/shared/dialogs.h"

#include <QComboBox>
#include <QDateTime>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QIdentityProxyModel>
#include <QLabel>
#include <QPushButton>

#include <array>
#include <cmath>

namespace vantorel {

namespace dialogs {

namespace {
// Shows message boxes and file dialogs, or lets an installed callback answer in their place. The
// public functions that ask the user something describe it as a Request and hand it to answered(),
// which logs it and fetches the Answer when a responder is set; otherwise a modal Qt dialog runs.
// The responder and the log are function-local statics shared by all callers. Outside Windows and
// macOS the plain file dialogs also get a proxy model that rewrites the file list's texts, using
// arabic_file_size for the sizes.
Responder& responder()
{
    static Responder r;
    return r;
}
std::vector<Request>& log()
{
    static std::vector<Request> l;
    return l;
}
bool answered(const Request& req, Answer* answer)
{
    // With no responder nothing is logged and *answer stays untouched, so the caller goes on to
    // the real dialog.
    if (!responder())
        return false;
    // Logged before the call, so a responder that looks at requests() already finds the one it is
    // answering.
    log().push_back(req);
    *answer = responder()(req);
    return true;
}
}  // namespace

void set_responder(Responder r)
{
    // Removing the responder empties the log as well, so a test has to read requests() before it
    // does so.
    responder() = std::move(r);
    log().clear();
}

// This is the live log, not a copy: later requests are appended to it, which can move its
// elements, and clearing empties it under the reference.
const std::vector<Request>& requests() { return log(); }
void clear_requests() { log().clear(); }

void information(QWidget* parent, const QString& title, const QString& text)
{
    // The answer is only a place to write to; a notice has no result to pass on.
    Answer a;
    if (!answered({Kind::Information, title, text, {}}, &a))
        QMessageBox::information(parent, title, text);
}

void warning(QWidget* parent, const QString& title, const QString& text)
{
    Answer a;
    if (!answered({Kind::Warning, title, text, {}}, &a))
        QMessageBox::warning(parent, title, text);
}

void critical(QWidget* parent, const QString& title, const QString& text)
{
    Answer a;
    if (!answered({Kind::Critical, title, text, {}}, &a))
        QMessageBox::critical(parent, title, text);
}

bool question(QWidget* parent, const QString& title, const QString& text,
              QMessageBox::StandardButton default_button)
{
    Answer a;
    // Only Yes counts as consent. An Answer left at its defaults carries Ok, so it reads as a
    // refusal.
    if (answered({Kind::Question, title, text, {}, default_button}, &a))
        return a.button == QMessageBox::Yes;
    return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No,
                                 default_button)
        == QMessageBox::Yes;
}

int choice(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text,
           const QStringList& buttons)
{
    Answer a;
    // The index travels as text in the first file entry: {"2"} returns 2 and an empty list returns
    // -1. The request is logged as a Question, without the icon or the button labels.
    if (answered({Kind::Question, title, text, {}}, &a))
        return a.files.isEmpty() ? -1 : a.files.first().toInt();
    QMessageBox box(icon, title, text, QMessageBox::NoButton, parent);
    // Kept in the order of `buttons`, so the position of the clicked pointer is the index to
    // return. The box owns the buttons, so they are compared while it still exists.
    std::vector<QPushButton*> made;
    for (const QString& b : buttons)
        made.push_back(box.addButton(b, QMessageBox::AcceptRole));
    box.exec();
    for (std::size_t i = 0; i < made.size(); ++i)
        if (box.clickedButton() == made[i])
            return int(i);
    return -1;
}

QString arabic_file_size(qint64 bytes)
{
    if (bytes < 1024)
        return QString::number(bytes) + QStringLiteral(" بايت");
    static const std::array<QString, 5> units = {QStringLiteral("كيلوبايت"), QStringLiteral("ميغابايت"),
                                                 QStringLiteral("غيغابايت"), QStringLiteral("تيرابايت"),
                                                 QStringLiteral("بيتابايت")};
    double value = double(bytes) / 1024;
    // Index 0 is already the kilobyte, since value was divided once above: 1572864 bytes start as
    // 1536.0 and become 1.5 of the next unit. The loop's bound keeps the index inside the array,
    // so the largest qint64 shows as 8192.0 of the last unit.
    std::size_t unit = 0;
    // Move up once the shown figure would read 1024.0 (1048575 bytes is 1.0 MB, not 1024.0 KB).
    while (unit + 1 < units.size() && std::round(value * 10) >= 1024 * 10) {
        value /= 1024;
        ++unit;
    }
    return QString::number(value, 'f', 1) + ' ' + units[unit];
}

namespace {

// Qt's file list with the columns it fills from the system's locale rewritten in Arabic: sizes,
// kinds (Qt's come from the desktop's type names) and dates; the column names too, so they are
// Arabic even where Qt's translations are not installed.
class ArabicFileColumns : public QIdentityProxyModel
{
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        static const std::array<QString, 4> names = {QStringLiteral("الاسم"), QStringLiteral("الحجم"),
                                                     QStringLiteral("النوع"), QStringLiteral("تاريخ التعديل")};
        // The names follow QFileSystemModel's column order: name, size, type, date. The range
        // check has to come before the array is indexed.
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 4)
            return names[std::size_t(section)];
        return QIdentityProxyModel::headerData(section, orientation, role);
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        // Only the display text of columns 1 to 3 is replaced. File names, icons and other roles
        // come from the source, and sorting is forwarded to it, so sizes sort by their value and
        // not by the text shown here.
        if (!files || role != Qt::DisplayRole || index.column() < 1 || index.column() > 3)
            return QIdentityProxyModel::data(index, role);
        // The file model's functions accept only its own indexes, so the proxy's index is
        // translated first.
        const QModelIndex source = mapToSource(index);
        switch (index.column()) {
        case 1:
            return files->isDir(source) ? QString() : arabic_file_size(files->size(source));
        case 2: {
            if (files->isDir(source))
                return QStringLiteral("مجلد");
            // suffix() is what follows the last dot: "a.tar.gz" is labelled GZ.
            const QString suffix = files->fileInfo(source).suffix();
            return suffix.isEmpty() ? QStringLiteral("ملف") : QStringLiteral("ملف ") + suffix.toUpper();
        }
        // Column 3, the date: the check at the top lets no other column reach this point.
        default: {
            const QDateTime modified = files->lastModified(source);
            if (!modified.isValid())
                return QString();
            // Isolated left to right: in a right-to-left row the date and the time would
            // otherwise swap places.
            return QChar(0x2066) + modified.toString(QStringLiteral("yyyy/MM/dd HH:mm")) + QChar(0x2069);
        }
        }
    }
};

// Cancelled: an empty list.
QStringList run_file_dialog(QWidget* parent, const QString& caption, const QString& dir, const QString& filter,
                            QFileDialog::FileMode mode, QFileDialog::AcceptMode accept)
{
    QFileDialog dialog(parent, caption, dir, filter);
    dialog.setFileMode(mode);
    dialog.setAcceptMode(accept);
#if !defined(Q_OS_WIN) && !defined(Q_OS_MACOS)
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // Must follow the option above, because a proxy model takes effect only in Qt's own dialog.
    // The dialog is its parent and frees it.
    dialog.setProxyModel(new ArabicFileColumns(&dialog));
#endif
    dialog.setLayoutDirection(Qt::RightToLeft);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles();
}

}  // namespace

QString open_file(QWidget* parent, const QString& caption, const QString& dir, const QString& filter)
{
    Answer a;
    if (answered({Kind::OpenFile, caption, filter, dir}, &a))
        return a.files.value(0);
    // value(0) turns the empty list of a cancelled dialog into an empty string.
    return run_file_dialog(parent, caption, dir, filter, QFileDialog::ExistingFile, QFileDialog::AcceptOpen)
        .value(0);
}

QStringList open_files(QWidget* parent, const QString& caption, const QString& dir,
                       const QString& filter)
{
    Answer a;
    if (answered({Kind::OpenFiles, caption, filter, dir}, &a))
        return a.files;
    return run_file_dialog(parent, caption, dir, filter, QFileDialog::ExistingFiles, QFileDialog::AcceptOpen);
}

QString save_file(QWidget* parent, const QString& caption, const QString& dir, const QString& filter)
{
    Answer a;
    if (answered({Kind::SaveFile, caption, filter, dir}, &a))
        return a.files.value(0);
    return run_file_dialog(parent, caption, dir, filter, QFileDialog::AnyFile, QFileDialog::AcceptSave).value(0);
}

QString save_file_with_choice(QWidget* parent, const QString& caption, const QString& dir,
                              const QString& filter, const QString& choice_label,
                              const QStringList& choices, int& chosen)
{
    Answer a;
    // Logged with the same kind as save_file; the filled `choices` tell the two apart.
    Request request{Kind::SaveFile, caption, filter, dir};
    request.choices = choices;
    if (answered(request, &a)) {
        // A cancelled dialog leaves `chosen` as the caller set it, here and in the real dialog
        // below.
        if (!a.files.isEmpty())
            chosen = a.choice;
        return a.files.value(0);
    }
    QFileDialog dialog(parent, caption, dir, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    auto* list = new QComboBox(&dialog);
    list->setObjectName("saveChoiceCombo");
    list->addItems(choices);
    // Qt's own dialog lays its rows out in a grid: the list becomes a row under the file type.
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) {
        // rowCount() is one past the last row, so nothing already in the grid is covered.
        const int row = grid->rowCount();
        grid->addWidget(new QLabel(choice_label, &dialog), row, 0);
        // The list spans the columns right of the label: in a grid of three, columns 1 and 2.
        grid->addWidget(list, row, 1, 1, grid->columnCount() - 1);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    // Read while the dialog lives, since the list is its child.
    chosen = list->currentIndex();
    return dialog.selectedFiles().first();
}

}  // namespace dialogs

}  // namespace vantorel
