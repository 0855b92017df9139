// SPDX-License-Identifier: AGPL-3.0-or-later
#include "ui/shared/dialogs.h"

#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

namespace vantorel {

namespace dialogs {

namespace {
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
    if (!responder())
        return false;
    log().push_back(req);
    *answer = responder()(req);
    return true;
}
}  // namespace

void set_responder(Responder r)
{
    responder() = std::move(r);
    log().clear();
}

const std::vector<Request>& requests() { return log(); }
void clear_requests() { log().clear(); }

void information(QWidget* parent, const QString& title, const QString& text)
{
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
    if (answered({Kind::Question, title, text, {}}, &a))
        return a.files.isEmpty() ? -1 : a.files.first().toInt();
    QMessageBox box(icon, title, text, QMessageBox::NoButton, parent);
    std::vector<QPushButton*> made;
    for (const QString& b : buttons)
        made.push_back(box.addButton(b, QMessageBox::AcceptRole));
    box.exec();
    for (std::size_t i = 0; i < made.size(); ++i)
        if (box.clickedButton() == made[i])
            return int(i);
    return -1;
}

QString open_file(QWidget* parent, const QString& caption, const QString& dir, const QString& filter)
{
    Answer a;
    if (answered({Kind::OpenFile, caption, filter, dir}, &a))
        return a.files.value(0);
    return QFileDialog::getOpenFileName(parent, caption, dir, filter);
}

QStringList open_files(QWidget* parent, const QString& caption, const QString& dir,
                       const QString& filter)
{
    Answer a;
    if (answered({Kind::OpenFiles, caption, filter, dir}, &a))
        return a.files;
    return QFileDialog::getOpenFileNames(parent, caption, dir, filter);
}

QString save_file(QWidget* parent, const QString& caption, const QString& dir, const QString& filter)
{
    Answer a;
    if (answered({Kind::SaveFile, caption, filter, dir}, &a))
        return a.files.value(0);
    return QFileDialog::getSaveFileName(parent, caption, dir, filter);
}

QString save_file_with_choice(QWidget* parent, const QString& caption, const QString& dir,
                              const QString& filter, const QString& choice_label,
                              const QStringList& choices, int& chosen)
{
    Answer a;
    Request request{Kind::SaveFile, caption, filter, dir};
    request.choices = choices;
    if (answered(request, &a)) {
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
        const int row = grid->rowCount();
        grid->addWidget(new QLabel(choice_label, &dialog), row, 0);
        grid->addWidget(list, row, 1, 1, grid->columnCount() - 1);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    chosen = list->currentIndex();
    return dialog.selectedFiles().first();
}

}  // namespace dialogs

}  // namespace vantorel
