/*
 * Keeps an editor window's side columns and production pane in step with the root view, the
 * session and the preferences. Setters update the members first, then call applyColumns or
 * layoutProductionPane, which push the state to the root view and emit a signal. Pane changes are
 * also written to the preferences here, column changes are not. The navigation calls build on
 * these setters and make the pane or the inspector visible before asking the session to go to a
 * place in it.
 */
#include "editor/EditorWorkspace.h"

#include "editing/EditorToolbarModel.h"
#include "editing/Preferences.h"
#include "editor/EditorRootView.h"
#include "session/EditorSession.h"

#include <QCryptographicHash>
#include <QTimer>

#include <cmath>

namespace tarvelo {

using namespace rivora;

EditorWorkspace::EditorWorkspace(EditorSession& session, EditorRootView& root, Preferences& preferences,
                                 DocumentPath documentPath, QWidget* dialogParent)
    : QObject(&root), m_session(session), m_root(root), m_preferences(preferences),
      m_documentPath(std::move(documentPath)), m_dialogParent(dialogParent)
{
    setObjectName(QStringLiteral("editorWorkspace"));
    // The pane's stored state; a project without production data opens with it collapsed.
    m_productionDataVisible = m_preferences.boolValue(windowKey(productionDataVisibleKey), true);
    const QVariant storedHeight = m_preferences.value(windowKey(productionDataHeightKey));
    bool ok = false;
    const double height = storedHeight.toDouble(&ok);
    if (ok && std::isfinite(height)) m_productionDataHeight = height;
    // Set directly rather than through setProductionDataVisible, so the stored choice is not
    // overwritten just because the project has no data now.
    if (!m_session.hasProductionData()) m_productionDataVisible = false;

    // Grid locking is one setting for every window.
    m_session.setGridLockingEnabled(m_preferences.boolValue(gridLockingKey, true));
    connect(&m_preferences, &Preferences::changed, this, [this](const QString& key) {
        if (key == gridLockingKey)
            m_session.setGridLockingEnabled(m_preferences.boolValue(gridLockingKey, true));
    });
    // Connected after the first setGridLockingEnabled above, so loading the setting does not write
    // it straight back.
    connect(&m_session, &EditorSession::gridLockingChanged, this,
            [this](bool enabled) { m_preferences.setValue(gridLockingKey, enabled); });

    connect(&m_root, &EditorRootView::widthChanged, this, [this](int width) {
        if (m_columns.applyWidth(width)) applyColumns();
        // The pane is laid out on each width change, even when no column changes, because its
        // height is worked out from the root view's current detail height.
        layoutProductionPane();
    });
    connect(&m_root, &EditorRootView::productionDataVisibilityRequested, this,
            &EditorWorkspace::setProductionDataVisible);
    connect(&m_root, &EditorRootView::productionDataHeightDragged, this,
            &EditorWorkspace::setRequestedProductionDataHeight);
    connect(&m_root, &EditorRootView::slotsChanged, this, &EditorWorkspace::applyColumns);
    applyColumns();
    layoutProductionPane();
}

void EditorWorkspace::focusCanvas()
{
    if (m_focusCanvas) m_focusCanvas();
}

void EditorWorkspace::toggleSymbolLibrary()
{
    // Outside the expansive width class, opening the sidebar closes the inspector. Both flags
    // change before the single applyColumns, so listeners do not see the state in between.
    const bool show = !m_columns.panels.sidebarVisible;
    if (show && m_columns.widthClass != EditorWidthClass::expansive)
        m_columns.panels.inspectorVisible = false;
    m_columns.setSidebarVisible(show);
    applyColumns();
}

void EditorWorkspace::toggleProductionData()
{
    if (!m_productionDataVisible && m_columns.widthClass == EditorWidthClass::compact) {
        m_columns.panels.inspectorVisible = false;
        applyColumns();
    }
    setProductionDataVisible(!m_productionDataVisible);
}

void EditorWorkspace::revealPreflight()
{
    // Going through toggleProductionData rather than the setter also closes the inspector in a
    // compact window.
    if (!m_productionDataVisible) toggleProductionData();
    setRequestedProductionDataHeight(EditorToolbarModel::heightForRevealingPreflight(m_productionDataHeight));
    // The two kinds of request replace each other: the older one is cleared so that only the
    // latest stands. navigateToProduction does the reverse.
    m_productionNavigation.reset();
    m_preflightRequest = QUuid::createUuid();
    m_session.requestPreflightSection(*m_preflightRequest);
}

void EditorWorkspace::navigateToProduction(const ProductionNavigation& navigation)
{
    setProductionDataVisible(true);
    setRequestedProductionDataHeight(ProductionPane::heightForNavigation(m_productionDataHeight));
    m_preflightRequest.reset();
    m_productionNavigation = navigation;
    m_session.requestProductionNavigation(navigation);
}

void EditorWorkspace::navigateToIssue(const PreflightIssue& issue)
{
    if (const auto row = EditorToolbarModel::issueRow(issue, m_session.project())) {
        navigateToProduction(
            ProductionNavigation{QUuid::createUuid(), row->kind, row->recordID, row->column});
        return;
    }
    // An issue with neither a production row nor a related item leads nowhere.
    if (!issue.relatedID) return;
    m_session.setSelection({*issue.relatedID});
    if (!m_columns.panels.inspectorVisible) toggleInspector();
    m_session.setInspectorFocus(std::nullopt);
    // Waits for the event loop, so the new selection and the cleared focus come first. With the
    // session as context the call is dropped if the session is destroyed, and it does not touch
    // the workspace.
    QTimer::singleShot(0, &m_session, [session = &m_session, issue] { session->focusInspector(issue); });
}

void EditorWorkspace::editItem(const QUuid& itemID)
{
    m_session.setSelection({itemID});
    int delay = labelFocusDelayMs;
    if (!m_columns.panels.inspectorVisible) {
        toggleInspector();
        delay = labelFocusDelayAfterShowingMs;
    }
    m_session.setInspectorFocus(std::nullopt);
    // Runs even when the window's state changed meanwhile: it only asks for the focus.
    QTimer::singleShot(delay, &m_session, [session = &m_session] { session->focusInspectorLabel(); });
}

QString EditorWorkspace::windowKey(const QString& key) const
{
    // Per document: the package path names the window's stored layout.
    const std::optional<QString> path = m_documentPath ? m_documentPath() : std::nullopt;
    if (!path) return key;
    // The first 16 of the 40 hex digits of the SHA-1 follow the key and a slash. The path is asked
    // for on each call, so a document gets its own key once it has a path. Changing the digest or
    // its length would orphan stored layouts.
    const QByteArray digest =
        QCryptographicHash::hash(path->toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    return key + u'/' + QString::fromLatin1(digest);
}

void EditorWorkspace::storePaneState()
{
    m_preferences.setValue(windowKey(productionDataVisibleKey), m_productionDataVisible);
    m_preferences.setValue(windowKey(productionDataHeightKey), m_productionDataHeight);
}

void EditorWorkspace::setSidebarVisible(bool visible)
{
    m_columns.setSidebarVisible(visible);
    applyColumns();
}

void EditorWorkspace::setInspectorVisible(bool visible)
{
    m_columns.setInspectorVisible(visible);
    applyColumns();
}

void EditorWorkspace::toggleInspector()
{
    // A true result means the pane has to give way to the inspector.
    if (m_columns.toggleInspector()) setProductionDataVisible(false);
    applyColumns();
}

void EditorWorkspace::applyColumns()
{
    m_root.showColumns(m_columns.panels);
    Q_EMIT columnsChanged();
}

void EditorWorkspace::setProductionDataVisible(bool visible)
{
    if (visible == m_productionDataVisible) return;
    m_productionDataVisible = visible;
    storePaneState();
    layoutProductionPane();
}

void EditorWorkspace::setRequestedProductionDataHeight(qreal height)
{
    // NaN and infinity are dropped before they can be stored. The value kept is the request, not
    // the displayed height, so a pane squeezed by a small window can grow back.
    if (!std::isfinite(height) || height == m_productionDataHeight) return;
    m_productionDataHeight = height;
    storePaneState();
    layoutProductionPane();
}

qreal EditorWorkspace::displayedProductionDataHeight() const
{
    return ProductionPane::displayedHeight(m_root.detailHeight(), m_productionDataHeight);
}

void EditorWorkspace::layoutProductionPane()
{
    m_root.showProductionPane(m_productionDataVisible, displayedProductionDataHeight());
    Q_EMIT productionDataLayoutChanged();
}

} // namespace tarvelo
