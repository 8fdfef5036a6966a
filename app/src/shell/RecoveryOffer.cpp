/*
 * Looks for copies of unsaved changes, asks the user about them and carries out the answer.
 * start() reads the folder in the background and passes a FolderScan to folderRead(), which ends
 * at once, shows an alert or shows the dialog. Closing the dialog leads to answered(), and from
 * there to restore(), discard() or directly to finish(). The offer lock from the scan stays in
 * m_offerLock while the user decides and the answer is carried out; finish() drops it and then
 * emits finished.
 */
#include "shell/RecoveryOffer.h"

#include "editing/BackgroundWork.h"
#include "shell/DocumentController.h"
#include "shell/DocumentWindow.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <atomic>
#include <memory>

namespace tarvelo {

Q_LOGGING_CATEGORY(recoveryLog, "Recovery")

namespace {

using rivora::DocumentRecovery::Entry;
using rivora::DocumentRecovery::UnusableItem;

// Rows the list shows before it scrolls.
constexpr int visibleRows = 8;
constexpr int dialogWidth = 560;

// Text from the recovery folder, fit for one line: never more than a line
// can show, without line breaks or other control characters.
QString oneLine(const QString& text, qsizetype longest = 200)
{
    // Cut first, so the cleaning below works on at most `longest` characters however long the text
    // is. With the default, a text of 250 characters ends as at most 200 characters and the
    // ellipsis.
    QString line = text.left(longest);
    for (QChar& c : line)
        if (c.category() == QChar::Other_Control || c.category() == QChar::Separator_Line ||
            c.category() == QChar::Separator_Paragraph)
            c = u' ';
    // Collapses the spaces put in above: "a", two line breaks and "b" become "a b".
    line = line.simplified();
    // Compares the length of `text`, not of `line`, which has already been cut and may have shrunk
    // further.
    if (text.size() > longest) line.append(u'…');
    return line;
}

QString listLine(const Entry& entry)
{
    const QString when = QLocale().toString(entry.writtenAt().toLocalTime(), QLocale::ShortFormat);
    const QString where = entry.documentPath() ? oneLine(QDir::toNativeSeparators(*entry.documentPath()), 300)
                                               : QObject::tr("never saved");
    // One arg() call with all three strings fills the places in a single pass, so a "%2" inside a
    // title is shown as it is and not filled with the path.
    return QObject::tr("“%1” (%2), changes of %3").arg(oneLine(entry.title()), where, when);
}

// Plain text, because callers pass names and reasons taken from the recovery folder: a tag in them
// is shown, not interpreted. The label has no parent until the caller adds it to a layout.
QLabel* plainLabel(const QString& text, const QString& objectName)
{
    auto* label = new QLabel(text);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

// Names the first five items and counts the rest, so a folder full of stray files cannot make the
// message endless. Seven items give five lines and "and 2 more".
QString unusableText(const QList<UnusableItem>& unusable)
{
    constexpr qsizetype listed = 5;
    QStringList lines;
    for (const UnusableItem& item : unusable.mid(0, listed)) {
        QString line = QObject::tr("• “%1”: %2.").arg(oneLine(item.name, 80), oneLine(item.reason, 300));
        if (!item.keptAt.isEmpty())
            line +=
                u' ' + QObject::tr("Moved to “%1”.").arg(oneLine(QDir::toNativeSeparators(item.keptAt), 300));
        lines.append(line);
    }
    if (unusable.size() > listed)
        lines.append(QObject::tr("and %1 more").arg(QLocale().toString(unusable.size() - listed)));
    return QObject::tr("Some items in the recovery folder can’t be used as recovered changes:") + u'\n' +
           lines.join(u'\n');
}

// What the background read hands to the GUI thread. A null offerLock means the lock was not
// obtained, and `contents` is then left unread. The lock is shared, so it outlives the scan once
// start() has copied it into m_offerLock.
struct FolderScan {
    std::shared_ptr<rivora::DocumentRecovery::CopyLock> offerLock;
    rivora::DocumentRecovery::FolderContents contents;
};

} // namespace

// Expects at least one copy, which folderRead() makes sure of; the headline has no wording for
// none. The dialog records the answer and leaves the copies themselves untouched.
RecoveryOfferDialog::RecoveryOfferDialog(const QList<Entry>& copies, const QList<UnusableItem>& unusable,
                                         QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("recoveryOffer"));
    setWindowTitle(tr("Recover Unsaved Changes"));
    setWindowModality(Qt::ApplicationModal);
    setFixedWidth(dialogWidth);

    auto* layout = new QVBoxLayout(this);
    const qsizetype count = copies.size();
    QLabel* headline = plainLabel(
        count == 1
            ? tr("Tarvelo quit before the changes to a project were saved.")
            : tr("Tarvelo quit before the changes to %1 projects were saved.").arg(QLocale().toString(count)),
        QStringLiteral("recoveryHeadline"));
    QFont bold = headline->font();
    bold.setBold(true);
    headline->setFont(bold);
    layout->addWidget(headline);

    auto* list = new QListWidget;
    list->setObjectName(QStringLiteral("recoveryList"));
    list->setUniformItemSizes(true);
    // Eliding in the middle keeps the start of the title and the date at the end of the row
    // visible.
    list->setTextElideMode(Qt::ElideMiddle);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The rows are for reading: one answer applies to all copies, the unlisted ones included, so
    // nothing can be selected.
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setFocusPolicy(Qt::NoFocus);
    const qsizetype listed = std::min<qsizetype>(count, maximumListed);
    // Newest first: those are the ones the user remembers.
    for (qsizetype i = 0; i < listed; ++i) {
        // Walks `copies` from its end, which relies on the list being sorted oldest first. With 60
        // copies the rows show indexes 59 down to 10, and the label below counts the other 10.
        const Entry& entry = copies[count - 1 - i];
        auto* item = new QListWidgetItem(listLine(entry), list);
        // A tooltip interprets text that looks like HTML, so tags in a title are escaped.
        item->setToolTip(oneLine(entry.title(), 500).toHtmlEscaped());
    }
    // The font height stands in when the list has no row to measure, as sizeHintForRow() then
    // returns -1.
    const int rowHeight = std::max(list->sizeHintForRow(0), list->fontMetrics().height());
    // Three copies get a list three rows high, twenty get eight rows and a scroll bar. The screen
    // limit below keeps the buttons reachable on a low display.
    int height = rowHeight * int(std::min<qsizetype>(listed, visibleRows)) + 2 * list->frameWidth();
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        height = std::min(height, screen->availableGeometry().height() / 3);
    list->setFixedHeight(height);
    layout->addWidget(list);
    if (count > listed)
        layout->addWidget(plainLabel(tr("and %1 more").arg(QLocale().toString(count - listed)),
                                     QStringLiteral("recoveryMore")));
    layout->addWidget(plainLabel(tr("Restore the changes to go on where you left off, or discard them."),
                                 QStringLiteral("recoveryInformation")));
    if (!unusable.isEmpty())
        layout->addWidget(plainLabel(unusableText(unusable), QStringLiteral("recoveryUnusable")));

    auto* buttons = new QDialogButtonBox;
    QPushButton* restoreButton = buttons->addButton(tr("&Restore"), QDialogButtonBox::AcceptRole);
    QPushButton* discardButton =
        buttons->addButton(tr("&Discard Changes"), QDialogButtonBox::DestructiveRole);
    QPushButton* laterButton = buttons->addButton(tr("&Later"), QDialogButtonBox::RejectRole);
    restoreButton->setObjectName(QStringLiteral("restoreButton"));
    discardButton->setObjectName(QStringLiteral("discardButton"));
    laterButton->setObjectName(QStringLiteral("laterButton"));
    // Pressing Enter restores; discarding takes a deliberate choice.
    restoreButton->setDefault(true);
    restoreButton->setFocus();
    layout->addWidget(buttons);
    connect(restoreButton, &QPushButton::clicked, this, [this] {
        // Set before accept(), which emits finished at once: RecoveryOffer::answered() reads the
        // answer during that call.
        m_answer = Answer::restore;
        accept();
    });
    connect(discardButton, &QPushButton::clicked, this, [this] {
        // Discard is accepted too, so the dialog's result code does not tell it from Restore;
        // m_answer does.
        m_answer = Answer::discard;
        accept();
    });
    // Later, Escape and closing the window keep the copies.
    connect(laterButton, &QPushButton::clicked, this, &QDialog::reject);
}

RecoveryOffer::RecoveryOffer(DocumentController& documents, QString folder, QObject* parent)
    : QObject(parent), m_documents(documents), m_folder(std::move(folder))
{
}

RecoveryOffer::~RecoveryOffer()
{
    // The dialog has no parent to delete it. The QPointer is null if it is already gone, and
    // deleting null does nothing.
    delete m_dialog;
}

void RecoveryOffer::start()
{
    // The work gets its own copy of the folder name and uses no members; these are touched in the
    // second function, which receives the result.
    runInBackground(
        this,
        [folder = m_folder] {
            FolderScan scan;
            // Another Tarvelo that is offering this folder's copies asks alone.
            scan.offerLock = rivora::DocumentRecovery::lockForOffer(folder);
            // The folder is read only with the lock in hand, so two programs do not offer the same
            // copies.
            if (scan.offerLock) scan.contents = rivora::DocumentRecovery::readFolder(folder);
            return scan;
        },
        [this](const FolderScan& scan) {
            if (!scan.offerLock) {
                qCInfo(recoveryLog, "Another Tarvelo is offering the recovered changes in %s",
                       qUtf8Printable(m_folder));
                finish(0);
                return;
            }
            // Stored before folderRead(), which may call finish() straight away: storing it
            // afterwards would keep the lock held after the offer has ended.
            m_offerLock = scan.offerLock;
            folderRead(scan.contents);
        });
}

void RecoveryOffer::folderRead(const rivora::DocumentRecovery::FolderContents& contents)
{
    m_copies = contents.copies;
    qCInfo(recoveryLog, "Found %lld recovery copies and %lld unusable items in %s",
           qlonglong(m_copies.size()), qlonglong(contents.unusable.size()), qUtf8Printable(m_folder));
    // A read error comes first and ends the offer without a question. Unusable items get an alert
    // of their own only when there is no copy to offer; otherwise the dialog names them below its
    // list.
    if (!contents.error.isEmpty() || (m_copies.isEmpty() && !contents.unusable.isEmpty())) {
        const bool failed = !contents.error.isEmpty();
        auto* alert = new QMessageBox(
            QMessageBox::Warning,
            failed ? tr("Couldn’t Look for Unsaved Changes") : tr("Some Recovered Changes Can’t Be Used"),
            failed ? tr("Tarvelo couldn’t look for unsaved changes that it kept: %1.")
                         .arg(oneLine(contents.error, 500))
                   : unusableText(contents.unusable));
        alert->setObjectName(QStringLiteral("recoveryFolderAlert"));
        alert->setTextFormat(Qt::PlainText);
        alert->setAttribute(Qt::WA_DeleteOnClose);
        alert->setWindowModality(Qt::ApplicationModal);
        // Finishing waits until the alert is closed, so whoever waits for `finished` does not go
        // on behind it.
        connect(alert, &QDialog::finished, this, [this] { finish(0); });
        alert->show();
        qCInfo(recoveryLog, "Told about the recovery folder: %s", qUtf8Printable(alert->text()));
        return;
    }
    if (m_copies.isEmpty()) {
        finish(0);
        return;
    }
    m_dialog = new RecoveryOfferDialog(m_copies, contents.unusable);
    m_dialog->setAttribute(Qt::WA_DeleteOnClose);
    // answered() runs for each way of closing the dialog, and a dialog closed without a choice
    // still holds its initial answer, `later`.
    connect(m_dialog, &QDialog::finished, this, &RecoveryOffer::answered);
    // Asked of the whole program: no window takes edits before the answer.
    // (open() would make a dialog without a parent modal to nothing.)
    m_dialog->show();
    qCInfo(recoveryLog, "Offering %lld recovery copies", qlonglong(m_copies.size()));
    Q_EMIT shown();
}

void RecoveryOffer::answered()
{
    if (!m_dialog) return;
    const RecoveryOfferDialog::Answer answer = m_dialog->answer();
    // From here dialog() reports no question, while the closed dialog deletes itself through
    // WA_DeleteOnClose.
    m_dialog = nullptr;
    switch (answer) {
    case RecoveryOfferDialog::Answer::restore:
        restore();
        break;
    case RecoveryOfferDialog::Answer::discard:
        discard();
        break;
    case RecoveryOfferDialog::Answer::later:
        qCInfo(recoveryLog, "Kept %lld recovery copies for later", qlonglong(m_copies.size()));
        finish(0);
        break;
    }
}

// Handles each copy by itself: one that fails to open is set aside and noted, and the loop goes on
// with the next. The failures are told together at the end.
void RecoveryOffer::restore()
{
    int restored = 0;
    QStringList failures;
    for (const Entry& entry : std::as_const(m_copies)) {
        std::unique_ptr<rivora::RivoraDocument> document;
        try {
            document = rivora::RivoraDocument::open(entry.packagePath());
        } catch (...) {
            const QString reason = DocumentController::openFailureMessage(std::current_exception());
            // An empty result means the copy has no new place, so the message then names the place
            // where it already was.
            const QString keptAt = rivora::DocumentRecovery::setAside(entry);
            failures.append(
                tr("“%1”: %2 The copy was kept in %3.")
                    .arg(oneLine(entry.title()), reason,
                         QDir::toNativeSeparators(keptAt.isEmpty() ? entry.packagePath() : keptAt)));
            continue;
        }
        // The description is data: its package path is used only when it
        // still names a package, or nothing, and no window shows it already.
        std::optional<QString> path = rivora::DocumentRecovery::usableDocumentPath(entry);
        // An entry without a usable path skips this and opens untitled. If a window shows the
        // package with edits of its own, resetting `path` leads to two windows: that one, and an
        // untitled one with the recovered changes.
        if (DocumentWindow* open = path ? m_documents.windowForPath(*path) : nullptr) {
            // The package reopened at start-up, unchanged, gives way to its
            // newer changes; one with changes of its own stays as it is.
            if (open->isModified())
                path.reset();
            else
                open->close();
        }
        // No window may come back; that copy is then not counted as restored.
        if (DocumentWindow* window = m_documents.showDocument(std::move(document), path)) {
            window->adoptRecoveryCopy(entry);
            // An untitled window whose copy once had a path is offered the old name, without
            // folder and last suffix: "Tour.v2.abc" gives "Tour.v2". A project that was never
            // saved has no name to offer.
            if (!path && entry.documentPath())
                window->setProposedName(oneLine(QFileInfo(*entry.documentPath()).completeBaseName(), 120));
            ++restored;
        }
    }
    qCInfo(recoveryLog, "Restored %d recovery copies", restored);
    if (failures.isEmpty()) {
        finish(restored);
        return;
    }
    alertThenFinish(tr("Couldn’t Restore Changes"), tr("Some unsaved changes could not be restored."), failures,
                    restored);
}

// Removes the copies in the background while a modal progress dialog keeps the user from editing.
// `finished` follows once the work is done and any failures have been read.
void RecoveryOffer::discard()
{
    auto* progress =
        new QProgressDialog(tr("Discarding unsaved changes…"), QString(), 0, int(m_copies.size()));
    progress->setObjectName(QStringLiteral("recoveryDiscardProgress"));
    progress->setWindowTitle(tr("Recover Unsaved Changes"));
    progress->setWindowModality(Qt::ApplicationModal);
    progress->setMinimumDuration(500);
    // Without these two the dialog would reset and hide itself on reaching its maximum, before the
    // result has arrived; it is deleted below instead.
    progress->setAutoClose(false);
    progress->setAutoReset(false);
    // The work counts the copies it has discarded; the progress shows the
    // count now and then.
    auto discarded = std::make_shared<std::atomic<int>>(0);
    // A child of the dialog, so deleting the dialog also stops the ticks that use it.
    auto* ticker = new QTimer(progress);
    ticker->setInterval(100);
    connect(ticker, &QTimer::timeout, progress,
            [progress, discarded] { progress->setValue(discarded->load(std::memory_order_relaxed)); });
    ticker->start();
    runInBackground(
        this,
        [copies = m_copies, discarded] {
            QStringList failures;
            for (const Entry& copy : copies) {
                const QString error = rivora::DocumentRecovery::discard(copy);
                if (!error.isEmpty())
                    failures.append(QStringLiteral("“%1”: %2.").arg(oneLine(copy.title()), error));
                // Failed copies count as well, so the bar reaches its end. Relaxed order is
                // enough, because no other data is read on the strength of this number.
                discarded->fetch_add(1, std::memory_order_relaxed);
            }
            return failures;
        },
        [this, progress](const QStringList& failures) {
            // Deleted first, so that it does not stay on screen beside the failure alert.
            delete progress;
            // Each failure stands for one copy: ten copies with two failures log 8.
            qCInfo(recoveryLog, "Discarded %lld recovery copies", qlonglong(m_copies.size() - failures.size()));
            if (failures.isEmpty()) {
                finish(0);
                return;
            }
            alertThenFinish(tr("Couldn’t Discard Changes"), tr("Some unsaved changes could not be discarded."),
                            failures, 0);
        });
}

void RecoveryOffer::alertThenFinish(const QString& title, const QString& text, const QStringList& failures,
                                   int restored)
{
    auto* alert = new QMessageBox(QMessageBox::Warning, title, text, QMessageBox::Ok);
    alert->setObjectName(QStringLiteral("recoveryFailureAlert"));
    alert->setTextFormat(Qt::PlainText);
    // Ten lines at most keep the alert on the screen; further failures are not shown.
    alert->setInformativeText(failures.mid(0, 10).join(u'\n'));
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::ApplicationModal);
    connect(alert, &QDialog::finished, this, [this, restored] { finish(restored); });
    alert->show();
}

void RecoveryOffer::finish(int restored)
{
    // Dropped before the signal, so receivers of `finished` run when this object no longer holds
    // the lock.
    m_offerLock.reset();
    Q_EMIT finished(restored);
}

} // namespace tarvelo
