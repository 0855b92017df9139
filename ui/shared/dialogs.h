// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// Every message box and file dialog of the program goes through here, so tests can answer them
// without a modal loop: with a responder installed, nothing is shown and the responder's answer
// is returned; every request is also recorded for the test to inspect.
#include <QMessageBox>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QWidget;

namespace vantorel {

namespace dialogs {

// The file dialogs' filters, named in the operator's language.
inline constexpr char IMAGE_FILTER[] = "الصور (*.png *.jpg *.jpeg *.tif *.tiff)";
inline constexpr char PDF_FILTER[] = "ملفات PDF (*.pdf)";

enum class Kind { Information, Warning, Critical, Question, OpenFile, OpenFiles, SaveFile };

struct Request
{
    Kind kind;
    QString title;      // box title or dialog caption
    QString text;       // box text; for file dialogs the filter
    QString directory;  // file dialogs: the starting folder or file name
    // Questions: the button Enter presses (No where the answer cannot be undone).
    QMessageBox::StandardButton default_button = QMessageBox::NoButton;
    // save_file_with_choice: the list under the file name, the first chosen at first.
    QStringList choices = {};
};

struct Answer
{
    QMessageBox::StandardButton button = QMessageBox::Ok;
    QStringList files;   // chosen files; empty means cancelled
    int choice = 0;      // save_file_with_choice: the index chosen in the list
};

using Responder = std::function<Answer(const Request&)>;

// Installs (or, with an empty function, removes) the test responder.
void set_responder(Responder responder);
// Requests seen since the responder was installed.
const std::vector<Request>& requests();
void clear_requests();

void information(QWidget* parent, const QString& title, const QString& text);
void warning(QWidget* parent, const QString& title, const QString& text);
void critical(QWidget* parent, const QString& title, const QString& text);
// Yes/No question; true for Yes. `default_button` is the one Enter presses: No before anything
// that cannot be undone, such as a deletion.
bool question(QWidget* parent, const QString& title, const QString& text,
              QMessageBox::StandardButton default_button = QMessageBox::Yes);
// A box with custom buttons; returns the index of the button pressed (-1 when closed).
// A responder answers with Answer::files = {QString::number(index)}.
int choice(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text,
           const QStringList& buttons);

// The file dialogs speak Arabic and read right to left. Where the system's own dialog would follow
// the desktop's language (Linux: GTK's or KDE's dialog), Qt's own dialog is used, with Qt's
// Arabic texts and sizes, kinds and dates written by `arabic_file_size` and its kin: Qt takes
// those from the system's locale, English on most shop machines.
QString open_file(QWidget* parent, const QString& caption, const QString& dir, const QString& filter);
QStringList open_files(QWidget* parent, const QString& caption, const QString& dir,
                       const QString& filter);
QString save_file(QWidget* parent, const QString& caption, const QString& dir, const QString& filter);
// The save dialog with a list under the file name, labelled choice_label, its first entry chosen
// at first; `chosen` gets the index chosen when a file is. The list needs the toolkit's own
// dialog: the system's takes no extra widgets.
QString save_file_with_choice(QWidget* parent, const QString& caption, const QString& dir,
                              const QString& filter, const QString& choice_label,
                              const QStringList& choices, int& chosen);

// "4.9 كيلوبايت": one decimal from a kilobyte up, 1024 to the unit as the desktops count.
QString arabic_file_size(qint64 bytes);

}  // namespace dialogs

}  // namespace vantorel
