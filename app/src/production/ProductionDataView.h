#pragma once

#include "production/ProductionRecordsEditor.h"

#include <RivoraCore/DocumentCommand.h>
#include <RivoraCore/PreflightEngine.h>
#include <RivoraCore/RivoraProject.h>

#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QWidget>

#include <functional>
#include <optional>

class QPlainTextEdit;
class QLineEdit;
class QStackedWidget;
class QVBoxLayout;

namespace tarvelo {

class EditorNavigation;
class EditorSession;
class TarveloSectionLabel;

// The tabs of the production-data pane, in tab order.
enum class ProductionSection { inputs, monitorMixes, equipment, notes, preflight };

inline constexpr std::array<ProductionSection, 5> allProductionSections{
    ProductionSection::inputs, ProductionSection::monitorMixes, ProductionSection::equipment,
    ProductionSection::notes, ProductionSection::preflight};

// A request to show one tab; each request identifier counts once.
struct ProductionSectionRequest {
    QUuid requestID;
    ProductionSection section = ProductionSection::inputs;

    bool operator==(const ProductionSectionRequest&) const = default;
};

// "Input List (12)" and the like.
QString productionTabTitle(ProductionSection section, const rivora::RivoraProject& project,
                           const QList<rivora::PreflightIssue>& issues);
// At least one issue is more than information.
bool needsReview(const QList<rivora::PreflightIssue>& issues);
// The navigation that reveals the production row an issue names, or none
// when it names no row of the project.
std::optional<ProductionNavigation> navigationForIssue(const rivora::RivoraProject& project,
                                                       const rivora::PreflightIssue& issue);

// A tab of the pane: its symbol and title, tinted while selected.
class ProductionTabButton final : public QToolButton {
    Q_OBJECT
public:
    ProductionTabButton(ProductionSection section, QWidget* parent = nullptr);
    ProductionSection section() const { return m_section; }
    void setSelected(bool selected);

    // The whole title, "Input List (12)"; shown whole until fitTitle says otherwise.
    void setTitle(const QString& title);
    const QString& title() const { return m_title; }
    // Without the symbol and with less padding: the form for a narrow bar.
    void setCompact(bool compact);
    bool isCompact() const { return m_compact; }
    // Shows the title within `width` pixels of button: the name elided, the
    // count whole.
    void fitTitle(int width);

private:
    void applyStyle();

    ProductionSection m_section;
    QString m_title;
    bool m_selected = false;
    bool m_compact = false;
};

// The header over the notes: title, subtitle and an add button that drops to
// its icon when the pane is narrow.
class DataHeader final : public QWidget {
    Q_OBJECT
public:
    DataHeader(const QString& title, const QString& subtitle, const QString& addLabel, bool showsAddButton,
               std::function<void()> onAdd, QWidget* parent = nullptr);
    QLabel* subtitleLabel() const { return m_subtitle; }
    QToolButton* addButton() const { return m_add; }
    bool isNarrow() const { return m_narrow; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_subtitle;
    QToolButton* m_add = nullptr;
    bool m_narrow = false;
};

// A trash button that deletes its row.
class DeleteRowButton final : public QToolButton {
    Q_OBJECT
public:
    explicit DeleteRowButton(std::function<void()> action, QWidget* parent = nullptr);
};

// The production notes: a title field and a body per note. Every change
// reports the whole list.
class NotesEditor final : public QWidget {
    Q_OBJECT
public:
    NotesEditor(QList<rivora::ProjectNote> rows,
                std::function<void(const QList<rivora::ProjectNote>&)> onChange, QWidget* parent = nullptr);
    // The notes as the document now holds them; fields keep their place and
    // cursor when the notes are the same ones.
    void setRows(const QList<rivora::ProjectNote>& rows);
    const QList<rivora::ProjectNote>& rows() const { return m_rows; }
    DataHeader* header() const { return m_header; }
    QLineEdit* titleField(int row) const;
    QPlainTextEdit* bodyField(int row) const;
    DeleteRowButton* deleteButton(int row) const;
    void addNote();

private:
    void rebuild();
    void changeField(const QUuid& id, bool title, const QString& text);

    QList<rivora::ProjectNote> m_rows;
    std::function<void(const QList<rivora::ProjectNote>&)> m_onChange;
    DataHeader* m_header;
    QStackedWidget* m_content;
    QWidget* m_list;
    QVBoxLayout* m_listLayout;
    bool m_updating = false;
};

// The preflight findings, each one a row that leads to what it is about.
class PreflightView final : public QWidget {
    Q_OBJECT
public:
    PreflightView(QList<rivora::PreflightIssue> issues,
                  std::function<void(const rivora::PreflightIssue&)> onNavigate, QWidget* parent = nullptr);
    void setIssues(const QList<rivora::PreflightIssue>& issues);
    QLabel* subtitleLabel() const { return m_subtitle; }
    QWidget* passedLabel() const { return m_passed; }
    // The row widget of each issue, in order.
    QList<QWidget*> issueRows() const { return m_rows; }

private:
    void rebuild();

    QList<rivora::PreflightIssue> m_issues;
    std::function<void(const rivora::PreflightIssue&)> m_onNavigate;
    QLabel* m_subtitle;
    QWidget* m_passed;
    QStackedWidget* m_content;
    QWidget* m_list;
    QVBoxLayout* m_listLayout;
    QList<QWidget*> m_rows;
};

// What the pane needs of its window besides the list hooks.
struct ProductionDataHooks {
    ProductionHooks lists;
    std::function<void(const QList<rivora::ProjectNote>&)> onReplaceNotes;
    std::function<void(const rivora::PreflightIssue&)> onNavigateIssue;
};

// The production-data pane: five tabs with counts and a preflight status
// over the content of the tab shown. It never changes the document itself.
class ProductionDataView final : public QWidget {
    Q_OBJECT

public:
    static rivora::ChangeSet everythingChanged() { return {{}, true, true, true}; }

    explicit ProductionDataView(ProductionDataHooks hooks, QWidget* parent = nullptr);

    // The project and its findings as they are now; `changes` says what
    // differs from the project shown before, and only the lists it names are
    // compared and refreshed.
    void setProject(const rivora::RivoraProject& project, const QList<rivora::PreflightIssue>& issues,
                    const rivora::ChangeSet& changes = everythingChanged());
    void setNavigation(const std::optional<ProductionNavigation>& navigation);
    void setSectionRequest(const std::optional<ProductionSectionRequest>& request);

    ProductionSection selection() const { return m_selection; }
    void select(ProductionSection section);

    ProductionTabButton* tabButton(ProductionSection section) const;
    ProductionRecordsEditor* recordsEditor() const;
    NotesEditor* notesEditor() const;
    PreflightView* preflightView() const;
    QLabel* statusText() const { return m_statusText; }
    QWidget* statusDot() const { return m_statusDot; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showContent();
    void updateBar();
    // Fits the tabs into the bar (whole, then without symbols, then with
    // their names elided), then shows the status text when room is left.
    void fitBar();

    ProductionDataHooks m_hooks;
    rivora::RivoraProject m_project;
    QList<rivora::PreflightIssue> m_issues;
    std::optional<ProductionNavigation> m_navigation;
    std::optional<ProductionSectionRequest> m_sectionRequest;
    ProductionSection m_selection = ProductionSection::inputs;

    QWidget* m_tabStrip;
    QList<ProductionTabButton*> m_tabs;
    QWidget* m_statusDot;
    QLabel* m_statusText;
    QWidget* m_bar;
    QVBoxLayout* m_contentLayout;
    QPointer<QWidget> m_content;
};

// Builds the pane for an editor window and wires it to the window's edit
// path and navigation.
ProductionDataView* makeProductionDataView(EditorSession& session, EditorNavigation& navigation);

} // namespace tarvelo
