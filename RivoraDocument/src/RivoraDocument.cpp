#include <RivoraDocument/RivoraDocument.h>

#include <RivoraCore/DocumentValidation.h>

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QThread>
#include <QUndoCommand>
#include <QUndoStack>

namespace rivora {

// One registered edit. The edit itself runs in redo(), which QUndoStack::push
// calls at once; every run applies what the step holds and keeps what undoes
// it, so undo() and redo() are the same operation.
class DocumentEditStep : public QUndoCommand {
public:
    DocumentEditStep(RivoraDocument* document, const QString& actionName)
        : QUndoCommand(actionName), m_document(document)
    {
    }

    void undo() override { run(); }
    void redo() override { run(); }

protected:
    // Runs the step's edit and says what it touched.
    virtual ChangeSet runOn(RivoraDocument& document) = 0;

private:
    void run()
    {
        if (!m_document) return; // the document is gone; nothing left to change
        if (QThread::currentThread() != m_document->thread())
            qFatal("A document's undo step ran off the document's thread");
        const ChangeSet changes = runOn(*m_document);
        Q_EMIT m_document->changed(changes);
    }

    QPointer<RivoraDocument> m_document;
};

class CommandStep final : public DocumentEditStep {
public:
    CommandStep(RivoraDocument* document, DocumentCommand command, const QString& actionName)
        : DocumentEditStep(document, actionName), m_command(std::move(command))
    {
    }
    // A step whose first run installs `applied`, the project the command
    // already made of the document's, with what applying it answered.
    CommandStep(RivoraDocument* document, RivoraProject applied, CommandResult result, const QString& actionName)
        : DocumentEditStep(document, actionName), m_command(std::move(result.inverse)),
          m_applied(Applied{std::move(applied), std::move(result.changes)})
    {
    }

protected:
    ChangeSet runOn(RivoraDocument& document) override
    {
        if (m_applied) {
            ChangeSet changes = std::move(m_applied->changes);
            document.m_project = std::move(m_applied->project);
            m_applied.reset();
            return changes;
        }
        CommandResult result = document.applyCommand(m_command);
        m_command = std::move(result.inverse);
        return result.changes;
    }

private:
    struct Applied {
        RivoraProject project;
        ChangeSet changes;
    };
    DocumentCommand m_command;
    std::optional<Applied> m_applied;
};

class SnapshotStep final : public DocumentEditStep {
public:
    SnapshotStep(RivoraDocument* document, RivoraDocumentSnapshot snapshot, const QString& actionName)
        : DocumentEditStep(document, actionName), m_snapshot(std::move(snapshot))
    {
    }

protected:
    ChangeSet runOn(RivoraDocument& document) override
    {
        m_snapshot = document.installSnapshot(m_snapshot);
        // Items of both projects: those gone are named as well as those new.
        QSet<QUuid> ids;
        for (const PlotItem& item : m_snapshot.project.items)
            ids.insert(item.id);
        for (const PlotItem& item : document.project().items)
            ids.insert(item.id);
        return ChangeSet{.changedItemIDs = std::move(ids),
                         .affectsTechnicalData = true,
                         .affectsDocumentStructure = true,
                         .replacesProject = true};
    }

private:
    RivoraDocumentSnapshot m_snapshot;
};

// A manifest change plus symbol, and the bytes under one file name.
class ImportStep final : public DocumentEditStep {
public:
    ImportStep(RivoraDocument* document, DocumentCommand command, QString fileName,
               std::optional<QByteArray> bytes, const QString& actionName)
        : DocumentEditStep(document, actionName), m_command(std::move(command)),
          m_fileName(std::move(fileName)), m_bytes(std::move(bytes))
    {
    }

protected:
    ChangeSet runOn(RivoraDocument& document) override
    {
        CommandResult result = document.applyCommand(m_command);
        m_command = std::move(result.inverse);
        m_bytes = document.storeAsset(m_fileName, m_bytes);
        return result.changes;
    }

private:
    DocumentCommand m_command;
    QString m_fileName;
    std::optional<QByteArray> m_bytes; // absent: no file under the name
};

namespace {

// Registers the step, whose first run performs the edit; without a stack the
// edit runs once and nothing is kept.
void runEdit(QUndoStack* undoStack, std::unique_ptr<DocumentEditStep> step)
{
    if (undoStack)
        undoStack->push(step.release());
    else
        step->redo();
}

} // namespace

RivoraDocument::RivoraDocument(RivoraProject project, EmbeddedAssets embeddedAssets, bool isLaunchPlaceholder,
                               QObject* parent)
    : QObject(parent), m_project(std::move(project)), m_embeddedAssets(std::move(embeddedAssets)),
      m_isLaunchPlaceholder(isLaunchPlaceholder)
{
}

RivoraDocument::RivoraDocument(Opened, RivoraDocumentSnapshot snapshot, KnownPackage package, QObject* parent)
    : QObject(parent), m_project(std::move(snapshot.project)), m_embeddedAssets(std::move(snapshot.assets)),
      m_wasDecodedFromPackage(true), m_knownPackage(std::move(package))
{
}

RivoraDocument::~RivoraDocument() = default;

std::unique_ptr<RivoraDocument> RivoraDocument::open(const QString& path, QObject* parent)
{
    PackageStamp stamp;
    RivoraDocumentSnapshot snapshot = DocumentPackage::readPackage(path, &stamp);
    return opened(std::move(snapshot), path, stamp, parent);
}

std::unique_ptr<RivoraDocument> RivoraDocument::opened(RivoraDocumentSnapshot snapshot, const QString& path,
                                                       const PackageStamp& stamp, QObject* parent)
{
    return std::unique_ptr<RivoraDocument>(new RivoraDocument(
        Opened{}, std::move(snapshot), KnownPackage{QDir::cleanPath(path), stamp}, parent));
}

RivoraDocumentSnapshot RivoraDocument::snapshot() const
{
    return RivoraDocumentSnapshot{m_project, m_embeddedAssets};
}

void RivoraDocument::save(const QString& path)
{
    const PackageStamp stamp = DocumentPackage::writePackage(snapshot(), path);
    notePackage(path, stamp);
}

void RivoraDocument::notePackage(const QString& path, const PackageStamp& stamp)
{
    m_knownPackage = KnownPackage{QDir::cleanPath(path), stamp};
}

namespace {

// Where a path leads now, links resolved; the clean path when nothing is there.
QString resolvedPath(const QString& path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(QFileInfo(path).absoluteFilePath()) : canonical;
}

} // namespace

bool RivoraDocument::packageChangedElsewhere(const QString& path) const
{
    if (!m_knownPackage) return false;
    // Both paths as they lead now: the package may have been moved, renamed
    // or replaced by a link since it was read, and its old path may lead to
    // it through a link.
    const QString target = resolvedPath(path);
    if (resolvedPath(m_knownPackage->path) != target) return false;
    const std::optional<PackageStamp> now = DocumentPackage::readStamp(target);
    return now && !now->sameContentAs(m_knownPackage->stamp);
}

void RivoraDocument::perform(const DocumentCommand& command, const QString& actionName, QUndoStack* undoStack)
{
    runEdit(undoStack, std::make_unique<CommandStep>(this, command, actionName));
}

void RivoraDocument::performApplied(RivoraProject applied, CommandResult result, const QString& actionName,
                                    QUndoStack* undoStack)
{
    runEdit(undoStack, std::make_unique<CommandStep>(this, std::move(applied), std::move(result), actionName));
}

void RivoraDocument::performSnapshot(const RivoraDocumentSnapshot& snapshot, const QString& actionName,
                                     QUndoStack* undoStack)
{
    DocumentValidation::validate(snapshot.project);
    DocumentPackage::validateAssets(snapshot.assets, snapshot.project);
    runEdit(undoStack, std::make_unique<SnapshotStep>(this, snapshot, actionName));
}

void RivoraDocument::performAssetImport(const ImportedStageAsset& asset, const PlotItem& item,
                                        const QString& actionName, QUndoStack* undoStack)
{
    const AssetManifestEntry& entry = asset.manifestEntry;
    QList<AssetManifestEntry> manifest;
    for (const AssetManifestEntry& existing : m_project.assetManifest)
        if (existing.sha256 != entry.sha256) manifest.append(existing);
    manifest.append(entry);
    const DocumentCommand command = DocumentCommand::compound(
        {DocumentCommand::replaceAssetManifest(manifest), DocumentCommand::insertItems({item})});

    // The document after the import must still be one that can be saved.
    RivoraProject candidateProject = m_project;
    command.apply(candidateProject);
    EmbeddedAssets candidateAssets = m_embeddedAssets;
    candidateAssets.insert(entry.filename, asset.data);
    DocumentValidation::validate(candidateProject);
    DocumentPackage::validateAssets(candidateAssets, candidateProject);

    runEdit(undoStack, std::make_unique<ImportStep>(this, command, entry.filename, asset.data, actionName));
}

void RivoraDocument::replaceEmbeddedAsset(const QString& name, const std::optional<QByteArray>& data)
{
    if (!data && !m_embeddedAssets.contains(name)) return;
    storeAsset(name, data);
    // The pictures a manifest entry shows may differ now.
    Q_EMIT changed(ChangeSet{.affectsDocumentStructure = true});
}

CommandResult RivoraDocument::applyCommand(const DocumentCommand& command)
{
    return command.apply(m_project);
}

RivoraDocumentSnapshot RivoraDocument::installSnapshot(const RivoraDocumentSnapshot& snapshot)
{
    RivoraDocumentSnapshot previous = this->snapshot();
    m_project = snapshot.project;
    m_embeddedAssets = snapshot.assets;
    return previous;
}

std::optional<QByteArray> RivoraDocument::storeAsset(const QString& name,
                                                     const std::optional<QByteArray>& data)
{
    std::optional<QByteArray> previous;
    if (const auto it = m_embeddedAssets.constFind(name); it != m_embeddedAssets.constEnd()) previous = *it;
    if (data)
        m_embeddedAssets.insert(name, *data);
    else
        m_embeddedAssets.remove(name);
    return previous;
}

namespace RivoraDocumentLaunchPolicy {

bool shouldSuppress(const RivoraDocument& document, const std::optional<QString>&)
{
    return document.isLaunchPlaceholder();
}

bool shouldSuppress(bool isLaunchPlaceholder, bool, const std::optional<QString>&)
{
    return isLaunchPlaceholder;
}

} // namespace RivoraDocumentLaunchPolicy

} // namespace rivora
