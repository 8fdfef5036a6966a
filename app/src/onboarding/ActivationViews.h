#pragma once

#include "onboarding/FirstRunViews.h"
#include "services/ActivationCoordinator.h"

#include <QAbstractButton>
#include <QDialog>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace tarvelo {

// The sheet that asks once whether anonymous usage milestones may be sent.
// Only its two buttons answer: Escape and closing the window mean "Not Now",
// Return means "Share Anonymous Usage". An answer given elsewhere (another
// window's sheet, the privacy settings) closes it without a second answer.
class AnalyticsConsentView final : public QDialog {
    Q_OBJECT

public:
    static constexpr int sheetWidth = 520;

    explicit AnalyticsConsentView(ActivationCoordinator& coordinator, QWidget* parent = nullptr);

    // Shows the sheet over `window`, modal to it, deleting itself once
    // closed; none when the question was already answered.
    static AnalyticsConsentView* present(ActivationCoordinator& coordinator, QWidget* window);
    // Closes the sheet unanswered, as the window it asks over goes away;
    // the question stays open for the next window that asks it.
    void withdraw();
    // Runs `then` once no other question of the program waits for an
    // answer (no modal window is up but this question over other windows),
    // looking again every quarter second while `context` lives: the sheet
    // never comes up over a question already asked, such as a later start's
    // about a project.
    static void whenNoQuestionIsOpen(QObject* context, std::function<void()> then);
    static constexpr int questionCheckMilliseconds = 250;

    QPushButton* notNowButton() const { return m_notNow; }
    QPushButton* shareButton() const { return m_share; }

public Q_SLOTS:
    void reject() override;

Q_SIGNALS:
    // After either answer, before the sheet closes.
    void completed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void answer(bool share);

    ActivationCoordinator& m_coordinator;
    QPushButton* m_notNow = nullptr;
    QPushButton* m_share = nullptr;
    bool m_finished = false;
};

// The Quick Start checklist: the five steps with their state and hints and
// the overall progress, following the coordinator at once.
class ActivationChecklistView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int viewWidth = 390;

    explicit ActivationChecklistView(ActivationCoordinator& coordinator, QWidget* parent = nullptr);

    // The step texts, in step order.
    static QString title(ActivationStep step);
    static QString hint(ActivationStep step);

private:
    void refresh();

    struct Row {
        ActivationStep step;
        QLabel* mark = nullptr;
    };
    ActivationCoordinator& m_coordinator;
    QLabel* m_count = nullptr;
    QProgressBar* m_progress = nullptr;
    QList<Row> m_rows;
    QWidget* m_closing = nullptr;
};

// The miniature of an entry's plot on the workspace colour, 720 : 430; the
// entry's symbol stands in until the thumbnail is drawn.
class TemplateThumbnailView final : public QWidget {
    Q_OBJECT

public:
    TemplateThumbnailView(const TemplateGalleryEntry& entry, TemplateThumbnailCache& cache,
                          QWidget* parent = nullptr);

    const std::optional<QImage>& image() const { return m_image; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_entryID;
    QString m_systemImage;
    std::optional<QImage> m_image;
};

// One card of the gallery: thumbnail, title, summary and counts.
class TemplateGalleryCard final : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int minimumCardHeight = 248;

    TemplateGalleryCard(const TemplateGalleryEntry& entry, TemplateThumbnailCache& cache,
                        QWidget* parent = nullptr);

    const TemplateGalleryEntry& entry() const { return m_entry; }
    TemplateThumbnailView* thumbnail() const { return m_thumbnail; }
    // "12 symbols · 11 inputs".
    static QString countsText(const rivora::RivoraProject& project);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TemplateGalleryEntry m_entry;
    TemplateThumbnailView* m_thumbnail = nullptr;
};

// The sheet in which a user picks a template or the example to start from.
// Its presenter decides what a chosen entry opens.
class TemplateGalleryView final : public QDialog {
    Q_OBJECT

public:
    static constexpr int sheetWidth = 840;

    // Thumbnails come from `cache`, the program's own unless another is given.
    explicit TemplateGalleryView(QWidget* parent = nullptr,
                                 TemplateThumbnailCache& cache = TemplateThumbnailCache::shared());

    // Shows the gallery over `window`, modal to it, deleting itself once
    // closed; `onCreate` gets the chosen entry.
    static TemplateGalleryView* present(QWidget* window,
                                        std::function<void(const TemplateGalleryEntry&)> onCreate);

    QList<TemplateGalleryCard*> cards() const { return m_cards; }

Q_SIGNALS:
    void cancelled();
    void created(const tarvelo::TemplateGalleryEntry& entry);

public Q_SLOTS:
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    TemplateThumbnailCache& m_cache;
    QList<TemplateGalleryCard*> m_cards;
};

} // namespace tarvelo
