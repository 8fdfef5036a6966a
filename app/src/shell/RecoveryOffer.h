#pragma once

#include <RivoraDocument/DocumentRecovery.h>

#include <QDialog>
#include <QLoggingCategory>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class QLabel;
class QListWidget;
class QPushButton;

namespace tarvelo {

class DocumentController;

// What the program tells about recovered changes ("Recovery"): what it
// found, offered, restored and discarded.
Q_DECLARE_LOGGING_CATEGORY(recoveryLog)

// The question about recovered changes. It lists at most a screenful of
// copies, newest first, each title on one elided line of plain text, and
// counts the rest; things in the folder that could not be used are named
// below.
class RecoveryOfferDialog final : public QDialog {
    Q_OBJECT

public:
    enum class Answer { later, restore, discard };

    // At most this many copies are listed; the rest are counted.
    static constexpr int maximumListed = 50;

    RecoveryOfferDialog(const QList<rivora::DocumentRecovery::Entry>& copies,
                        const QList<rivora::DocumentRecovery::UnusableItem>& unusable,
                        QWidget* parent = nullptr);

    Answer answer() const { return m_answer; }

private:
    Answer m_answer = Answer::later;
};

// At start-up: reads the recovery folder off the GUI thread for copies of
// unsaved changes that no running Tarvelo owns (it ended without saving
// them) and, when there are any, asks the user what to do with them.
// "Restore" opens each copy in a window of its own, marked as edited, under
// its package when that is still a package (or nothing) and untitled
// otherwise; "Discard Changes" removes them, with progress; "Later" (or
// Escape) keeps them for the next start. A copy that cannot be read is named
// and moved aside, never deleted, and so is anything in the folder that is
// not what a copy should be.
class RecoveryOffer final : public QObject {
    Q_OBJECT

public:
    RecoveryOffer(DocumentController& documents, QString folder, QObject* parent = nullptr);
    ~RecoveryOffer() override;

    // Starts reading the folder; `finished` follows, after the question when
    // there is one.
    void start();
    // The question while it is on screen.
    RecoveryOfferDialog* dialog() const { return m_dialog; }

Q_SIGNALS:
    // The question is on screen.
    void shown();
    // All done: nothing found, or the answer carried out.
    void finished(int restored);

private:
    void folderRead(const rivora::DocumentRecovery::FolderContents& contents);
    void answered();
    void restore();
    void discard();
    void finish(int restored);
    // Tells what went wrong (plain text, at most ten lines of `failures`) and
    // finishes with `restored` once the alert is closed.
    void alertThenFinish(const QString& title, const QString& text, const QStringList& failures, int restored);

    DocumentController& m_documents;
    QString m_folder;
    std::shared_ptr<rivora::DocumentRecovery::CopyLock> m_offerLock;
    QList<rivora::DocumentRecovery::Entry> m_copies;
    QPointer<RecoveryOfferDialog> m_dialog;
};

} // namespace tarvelo
