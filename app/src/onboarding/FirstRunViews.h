#pragma once

#include <RivoraCore/RivoraProject.h>
#include <RivoraCore/RivoraTemplate.h>

#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>
#include <QWidget>

#include <optional>

namespace tarvelo {

// One card of the template gallery: a built-in template or the example project.
struct TemplateGalleryEntry {
    // The template identifier's raw value, or "example_project".
    QString id;
    QString title;
    QString summary;
    // The symbol beside the title and in place of a thumbnail not drawn yet.
    QString systemImage;
    // What the card shows (counts, thumbnail). Made once for the list: open
    // `makeProject()` instead, which never shares identifiers.
    rivora::RivoraProject project;
    // None for the example.
    std::optional<rivora::RivoraTemplateID> templateID;

    static inline const QString exampleID = QStringLiteral("example_project");

    // The entry's project made afresh: new identifiers for items, layers and
    // inputs and a new creation date, for every document opened from it.
    rivora::RivoraProject makeProject() const;

    // The four built-in templates in their order, then the example. Built
    // once on first use.
    static const QList<TemplateGalleryEntry>& all();
    static TemplateGalleryEntry example();
};

// The miniature of a project's stage plot: the stage and its symbols, no
// workspace, header or selection, embedded images replaced by the renderer's
// stand-in. None when either side is below one pixel. Safe on any thread.
std::optional<QImage> renderTemplateThumbnail(const rivora::RivoraProject& project, qreal width,
                                              qreal height);

// The gallery's thumbnails, 720 × 430 pixels, drawn off the GUI thread once
// per entry and kept for the life of the process. GUI thread only.
class TemplateThumbnailCache final : public QObject {
    Q_OBJECT

public:
    static constexpr int thumbnailWidth = 720;
    static constexpr int thumbnailHeight = 430;

    // The program's one cache; a cache of one's own starts empty.
    static TemplateThumbnailCache& shared();
    explicit TemplateThumbnailCache(QObject* parent = nullptr) : QObject(parent) {}

    std::optional<QImage> cached(const QString& entryID) const;
    // Starts drawing the entry's thumbnail unless it is cached or being
    // drawn; `thumbnailReady` follows.
    void request(const TemplateGalleryEntry& entry);
    // How many thumbnails were drawn so far.
    int renderCount() const { return m_renderCount; }

Q_SIGNALS:
    void thumbnailReady(const QString& entryID, const QImage& image);

private:
    QHash<QString, QImage> m_images;
    QSet<QString> m_pending;
    int m_renderCount = 0;
};

// The small panel over an empty stage: how to begin, "Add Symbol" and
// "Templates". Both buttons are disabled while the document cannot be edited.
class EmptyStageHint final : public QWidget {
    Q_OBJECT

public:
    static constexpr int panelWidth = 320;

    explicit EmptyStageHint(bool canEdit, QWidget* parent = nullptr);

    bool canEdit() const { return m_canEdit; }
    void setCanEdit(bool canEdit);

Q_SIGNALS:
    void browseSymbolsRequested();
    void chooseTemplateRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* m_buttons = nullptr;
    bool m_canEdit = true;
};

} // namespace tarvelo
