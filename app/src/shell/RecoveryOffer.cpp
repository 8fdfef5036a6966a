#include "shell/RecoveryOffer.h"

#include "shell/DocumentController.h"
#include "shell/DocumentWindow.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>

namespace tarvelo {

namespace {

QString listed(const QList<rivora::DocumentRecovery::Entry>& entries)
{
    QStringList lines;
    for (const rivora::DocumentRecovery::Entry& entry : entries) {
        const QString when = QLocale().toString(entry.writtenAt().toLocalTime(), QLocale::ShortFormat);
        const QString where = entry.documentPath() ? QDir::toNativeSeparators(*entry.documentPath())
                                                   : QObject::tr("never saved");
        lines.append(QObject::tr("• “%1” (%2), changes of %3").arg(entry.title(), where, when));
    }
    return lines.join(u'\n');
}

} // namespace

int offerRecoveredDocuments(DocumentController& documents, QWidget* parent, const QString& folder)
{
    const QList<rivora::DocumentRecovery::Entry> entries = rivora::DocumentRecovery::unownedCopies(folder);
    if (entries.isEmpty()) return 0;

    QMessageBox question(QMessageBox::Warning, QObject::tr("Recover Unsaved Changes"),
                         entries.size() == 1
                             ? QObject::tr("Tarvelo quit before the changes to a project were saved.")
                             : QObject::tr("Tarvelo quit before the changes to %n projects were saved.",
                                           nullptr, int(entries.size())),
                         QMessageBox::NoButton, parent);
    question.setObjectName(QStringLiteral("recoveryOffer"));
    question.setInformativeText(
        listed(entries) + QStringLiteral("\n\n") +
        QObject::tr("Restore the changes to go on where you left off, or discard them."));
    QPushButton* restoreButton = question.addButton(QObject::tr("Restore"), QMessageBox::AcceptRole);
    QPushButton* discardButton =
        question.addButton(QObject::tr("Discard Changes"), QMessageBox::DestructiveRole);
    QPushButton* laterButton = question.addButton(QObject::tr("Later"), QMessageBox::RejectRole);
    restoreButton->setObjectName(QStringLiteral("restoreButton"));
    discardButton->setObjectName(QStringLiteral("discardButton"));
    laterButton->setObjectName(QStringLiteral("laterButton"));
    question.setDefaultButton(restoreButton);
    question.setEscapeButton(laterButton);
    question.exec();

    if (question.clickedButton() == discardButton) {
        for (const rivora::DocumentRecovery::Entry& entry : entries)
            rivora::DocumentRecovery::discard(entry);
        return 0;
    }
    if (question.clickedButton() != restoreButton) return 0; // kept for the next start

    int restored = 0;
    QStringList failures;
    for (const rivora::DocumentRecovery::Entry& entry : entries) {
        std::unique_ptr<rivora::RivoraDocument> document;
        try {
            document = rivora::RivoraDocument::open(entry.packagePath());
        } catch (...) {
            const QString reason = DocumentController::openFailureMessage(std::current_exception());
            const QString keptAt = rivora::DocumentRecovery::setAside(entry);
            failures.append(
                QObject::tr("“%1”: %2 The copy was kept in %3.")
                    .arg(entry.title(), reason,
                         QDir::toNativeSeparators(keptAt.isEmpty() ? entry.packagePath() : keptAt)));
            continue;
        }
        if (DocumentWindow* window = documents.showDocument(std::move(document), entry.documentPath())) {
            window->adoptRecoveryCopy(entry);
            ++restored;
        }
    }
    if (!failures.isEmpty()) {
        QMessageBox alert(QMessageBox::Warning, QObject::tr("Couldn’t Restore Changes"),
                          QObject::tr("Some unsaved changes could not be restored."), QMessageBox::Ok,
                          parent);
        alert.setObjectName(QStringLiteral("recoveryFailureAlert"));
        alert.setInformativeText(failures.join(u'\n'));
        alert.exec();
    }
    return restored;
}

} // namespace tarvelo
