/*
 * Puts a filled-in warning alert on the heap; with a parent, Qt deletes it along with that widget.
 */
#include "theme/FailureAlert.h"

#include <QMessageBox>

namespace tarvelo {

QMessageBox* makeFailureAlert(QWidget* parent, const QString& title, const QString& message,
                              const QString& detail)
{
    auto* alert = new QMessageBox(QMessageBox::Warning, title,
                                  message.isEmpty() ? QStringLiteral("Unknown error") : message,
                                  QMessageBox::Ok, parent);
    // Plain text keeps markup in a message from being rendered.
    alert->setTextFormat(Qt::PlainText);
    if (!detail.isEmpty()) alert->setInformativeText(detail);
    return alert;
}

} // namespace tarvelo
