#pragma once

#include <QString>

class QMessageBox;
class QWidget;

namespace tarvelo {

// The one way the program tells the user that something failed (the text
// of a caught error comes from failureMessage, editing/FailureMessage.h).
// A warning alert over `parent` with one OK button: the title, the message
// as plain text ("Unknown error" when empty) and, when given, the detail
// below it. The caller shows it (`exec` or `open`) and chooses its modality.
QMessageBox* makeFailureAlert(QWidget* parent, const QString& title, const QString& message,
                              const QString& detail = {});

} // namespace tarvelo
