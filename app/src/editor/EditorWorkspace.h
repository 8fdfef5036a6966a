#pragma once

#include "editing/EditorLayout.h"
#include "editing/ProductionRecords.h"
#include "session/EditorNavigation.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace tarvelo {

class EditorRootView;
class EditorSession;
class Preferences;

// The layout state of an editor window, apart from its widgets: which side
// columns show, whether the production pane shows and how tall the user
// asked it to be (kept per document in the preferences), and the last
// requests the pane was sent. As the views' navigation it shows the pane and
// the columns they ask for and leads to what a link or a finding is about.
// It lays the window's slots out through the root view, which it follows
// for the window's width and the pane's own controls.
class EditorWorkspace final : public QObject, public EditorNavigation {
    Q_OBJECT

public:
    static inline const QString productionDataVisibleKey = QStringLiteral("editor.isProductionDataVisible");
    static inline const QString productionDataHeightKey = QStringLiteral("editor.productionDataHeight");
    static inline const QString gridLockingKey = QStringLiteral("canvasGridLockingEnabled");

    // `documentPath` gives the package whose stored pane layout the window
    // uses (none for a document never saved); `dialogParent` is the window.
    using DocumentPath = std::function<std::optional<QString>()>;
    EditorWorkspace(EditorSession& session, EditorRootView& root, Preferences& preferences,
                    DocumentPath documentPath, QWidget* dialogParent);

    EditorSession& session() { return m_session; }
    // Gives the keyboard to the canvas (nothing until set).
    void setCanvasFocus(std::function<void()> focus) { m_focusCanvas = std::move(focus); }

    const EditorColumnState& columns() const { return m_columns; }
    void setSidebarVisible(bool visible);
    void setInspectorVisible(bool visible);

    // EditorNavigation
    void navigateToProduction(const ProductionNavigation& navigation) override;
    void revealPreflight() override;
    void navigateToIssue(const rivora::PreflightIssue& issue) override;
    void showInspector() override { setInspectorVisible(true); }
    EditorPanels visiblePanels() const override { return m_columns.panels; }
    bool isProductionDataVisible() const override { return m_productionDataVisible; }
    void toggleSymbolLibrary() override;
    void toggleProductionData() override;
    void toggleInspector() override;
    void editItem(const QUuid& itemID) override;
    void focusCanvas() override;
    QWidget* dialogParent() override { return m_dialogParent; }

    // A double-clicked symbol asks the inspector for its label field after a
    // moment (longer when the inspector first had to be shown).
    static constexpr int labelFocusDelayMs = 20;
    static constexpr int labelFocusDelayAfterShowingMs = 350;

    // The last requests for the production-data pane, each with a fresh identifier.
    const std::optional<ProductionNavigation>& productionNavigation() const { return m_productionNavigation; }
    const std::optional<QUuid>& preflightSectionRequest() const { return m_preflightRequest; }

    void setProductionDataVisible(bool visible);
    // The pane height the user asked for; the pane shows it clamped to the room there is.
    qreal requestedProductionDataHeight() const { return m_productionDataHeight; }
    void setRequestedProductionDataHeight(qreal height);
    qreal displayedProductionDataHeight() const;

Q_SIGNALS:
    void columnsChanged();
    void productionDataLayoutChanged();

private:
    void applyColumns();
    void layoutProductionPane();
    QString windowKey(const QString& key) const;
    void storePaneState();

    EditorSession& m_session;
    EditorRootView& m_root;
    Preferences& m_preferences;
    DocumentPath m_documentPath;
    QWidget* m_dialogParent;
    std::function<void()> m_focusCanvas;

    EditorColumnState m_columns;
    bool m_productionDataVisible = true;
    qreal m_productionDataHeight = ProductionPane::defaultHeight;
    std::optional<ProductionNavigation> m_productionNavigation;
    std::optional<QUuid> m_preflightRequest;
};

} // namespace tarvelo
