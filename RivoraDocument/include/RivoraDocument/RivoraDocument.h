#pragma once

#include <RivoraCore/DocumentCommand.h>
#include <RivoraDocument/DocumentPackage.h>
#include <RivoraDocument/StageAssetImporter.h>

#include <QObject>

#include <memory>
#include <optional>

class QUndoStack;

namespace rivora {

// The open document: owns the live project and the bytes of its embedded
// images, and is the only writer of both. Every change goes through one of
// the three edit operations, each of which can register one undo step on the
// window's undo stack; undoing and redoing re-apply the stored inverse or
// snapshot, so undo and redo alternate for as long as the stack keeps them.
// Lives on the main thread.
class RivoraDocument final : public QObject {
    Q_OBJECT

public:
    using EmbeddedAssets = EmbeddedAssetFiles;

    // An unsaved document holding the given values; nothing is validated.
    RivoraDocument(RivoraProject project, EmbeddedAssets embeddedAssets, bool isLaunchPlaceholder,
                   QObject* parent = nullptr);
    ~RivoraDocument() override;

    // Reads the package at `path`; throws what the package reader throws.
    static std::unique_ptr<RivoraDocument> open(const QString& path, QObject* parent = nullptr);
    // The document of the package at `path` that DocumentPackage::readPackage
    // read, maybe on another thread, with the stamp it gave.
    static std::unique_ptr<RivoraDocument> opened(RivoraDocumentSnapshot snapshot, const QString& path,
                                                  const PackageStamp& stamp, QObject* parent = nullptr);

    const RivoraProject& project() const { return m_project; }
    const EmbeddedAssets& embeddedAssets() const { return m_embeddedAssets; }
    bool isLaunchPlaceholder() const { return m_isLaunchPlaceholder; }
    bool wasDecodedFromPackage() const { return m_wasDecodedFromPackage; }

    // The current project and images as one value, for saving.
    RivoraDocumentSnapshot snapshot() const;
    // Writes the current snapshot as the package at `path`.
    void save(const QString& path);

    // The package this document last read or wrote, with its stamp at that
    // moment; none for a document made in memory.
    struct KnownPackage {
        QString path;
        PackageStamp stamp;
    };
    const std::optional<KnownPackage>& knownPackage() const { return m_knownPackage; }
    // Records what the package at `path` holds now, read by someone else on
    // this document's behalf (reverting to it).
    void notePackage(const QString& path, const PackageStamp& stamp);
    // Whether another writer replaced the package at `path` since this
    // document last read or wrote it there. Both that path and the one the
    // document knows are taken as they lead now, links resolved, so a
    // package moved behind a link, or a link retargeted, is looked at where
    // a save would write. False when this document knows nothing of that
    // package, or when nothing is at `path` any more.
    bool packageChangedElsewhere(const QString& path) const;

    // Applies one command; never fails and does not validate: callers that
    // must keep a valid project check a copy first.
    void perform(const DocumentCommand& command, const QString& actionName, QUndoStack* undoStack);
    // The same edit for a caller that applied the command to a copy of the
    // document's project (to check it) and kept both: `applied` is that
    // copy after the command, `result` what applying it answered. The first
    // run installs the copy rather than applying the command again, which
    // for a plot of thousands of symbols copies every one of them.
    void performApplied(RivoraProject applied, CommandResult result, const QString& actionName,
                        QUndoStack* undoStack);
    // Validates the snapshot and its images, then installs it whole. Throws
    // and changes nothing when a check fails.
    void performSnapshot(const RivoraDocumentSnapshot& snapshot, const QString& actionName,
                         QUndoStack* undoStack);
    // Embeds the imported image and inserts the symbol that shows it, as one
    // step. The resulting project and images are checked first; on failure it
    // throws and changes nothing.
    void performAssetImport(const ImportedStageAsset& asset, const PlotItem& item, const QString& actionName,
                            QUndoStack* undoStack);
    // Stores bytes under a name, or removes the name; no undo.
    void replaceEmbeddedAsset(const QString& name, const std::optional<QByteArray>& data);

Q_SIGNALS:
    // After every edit, undo and redo, once both the project and the images
    // hold their new values; `changes` says what the edit touched.
    void changed(const rivora::ChangeSet& changes);

private:
    friend class DocumentEditStep;
    friend class CommandStep;
    friend class SnapshotStep;
    friend class ImportStep;

    struct Opened {};
    RivoraDocument(Opened, RivoraDocumentSnapshot snapshot, KnownPackage package, QObject* parent);

    // The raw edits the undo steps run; each returns what undoes it.
    CommandResult applyCommand(const DocumentCommand& command);
    RivoraDocumentSnapshot installSnapshot(const RivoraDocumentSnapshot& snapshot);
    std::optional<QByteArray> storeAsset(const QString& name, const std::optional<QByteArray>& data);

    RivoraProject m_project;
    EmbeddedAssets m_embeddedAssets;
    bool m_isLaunchPlaceholder = false;
    bool m_wasDecodedFromPackage = false;
    std::optional<KnownPackage> m_knownPackage;
};

// Whether a document window should step aside at launch: only for the
// placeholder document the program makes by itself.
namespace RivoraDocumentLaunchPolicy {

bool shouldSuppress(const RivoraDocument& document, const std::optional<QString>& filePath = std::nullopt);
bool shouldSuppress(bool isLaunchPlaceholder, bool wasDecodedFromPackage,
                    const std::optional<QString>& filePath = std::nullopt);

} // namespace RivoraDocumentLaunchPolicy

} // namespace rivora
