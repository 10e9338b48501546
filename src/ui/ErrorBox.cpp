// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/ErrorBox.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPushButton>

namespace {

// Ctrl+C copies the box's caption and text, as every message box on Windows does: a user can pass
// an error on word for word.
class TCopyableMessageBox : public QMessageBox {
public:
  using QMessageBox::QMessageBox;

protected:
  void keyPressEvent(QKeyEvent *event) override {
    if (event->matches(QKeySequence::Copy)) {
      // Caption and text are each followed by a line break.
      QGuiApplication::clipboard()->setText(windowTitle() + QLatin1Char('\n') + text() +
                                            QLatin1Char('\n'));
      return;
    }
    // Any other key, such as Escape, Enter or a button's shortcut, gets the message box's usual
    // handling.
    QMessageBox::keyPressEvent(event);
  }
};

} // namespace

std::u16string ErrorBoxText(const std::u16string &message) {
  // A "." is appended when the last character's code is above ".": "Disk full" becomes "Disk
  // full.", while "Done." and "Failed (x)" stay as they are.
  if (!message.empty() && message.back() > u'.')
    return message + u".";
  return message;
}

void ShowErrorBox(const std::u16string &message, QWidget *parent) {
  OpenMessageBox(QMessageBox::Critical, QStringLiteral("Korvane Quillgate"),
                 QString::fromStdU16String(ErrorBoxText(message)), parent);
}

void OpenMessageBox(QMessageBox::Icon icon, const QString &caption, const QString &text,
                    QWidget *parent) {
  auto *box = new TCopyableMessageBox(icon, caption, text, QMessageBox::Ok, parent);
  // Self-deletion together with the non-blocking open() is why the call returns at once and the
  // box needs no owner.
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->open();
}

void AskInBox(const QString &caption, const QString &text, const QString &yes,
              std::function<void()> onYes, QWidget *parent) {
  auto *box =
      new TCopyableMessageBox(QMessageBox::Warning, caption, text, QMessageBox::NoButton, parent);
  box->setAttribute(Qt::WA_DeleteOnClose);
  QPushButton *yesButton = box->addButton(yes, QMessageBox::AcceptRole);
  // Cancel is the default, so Enter does not pick the yes button.
  box->setDefaultButton(box->addButton(QMessageBox::Cancel));
  // The box is the connection's context, so onYes can run only while the box exists, and only when
  // yes is clicked.
  QObject::connect(yesButton, &QPushButton::clicked, box, std::move(onYes));
  box->open();
}
