#pragma once

#include <RivoraCore/DocumentCommand.h>
#include <RivoraCore/RivoraProject.h>

#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QMenu;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace tarvelo {

class EditorSession;

// What the layers panel builds, apart from its widgets.
namespace LayersPanelRules {

inline constexpr char dragPrefix[] = "tvl-layer:";
// "tvl-layer:" and the layer's identifier with upper-case hexadecimal digits.
QString layerDragText(const QUuid& layerID);
// The command a drop of `strings` onto the target layer performs; none refuses the drop.
std::optional<rivora::DocumentCommand> acceptDrop(const QStringList& strings, const QUuid& targetID,
                                                  const rivora::RivoraProject& project);
// A new frontmost layer named "Layer N" appended to the layers.
rivora::PlotLayer newLayer(const rivora::RivoraProject& project);
// What the delete confirmation says: how many symbols move where.
QString deletionMessage(const QUuid& layerID, const rivora::RivoraProject& project);
// "3 layers · front to back".
QString countCaption(qsizetype count);

} // namespace LayersPanelRules

// The project's layers from front to back, with visibility, lock, the active
// layer, rename in place, reordering by menu or drag, moving the selection and
// adding and deleting layers. Every change goes through the session as one
// undo step.
class LayersPanel final : public QWidget {
    Q_OBJECT

public:
    explicit LayersPanel(EditorSession& session, QWidget* parent = nullptr);

    // The row of a layer, or null.
    QWidget* row(const QUuid& layerID) const;
    QScrollArea* list() const { return m_scroll; }
    QLabel* caption() const { return m_caption; }
    QToolButton* addButton() const { return m_add; }
    // The rename field while a rename is in progress.
    QLineEdit* renameField() const;
    // The layer menu of a row, built afresh.
    QMenu* layerMenu(const QUuid& layerID, QWidget* parent);

    void addLayer();
    void activate(const QUuid& layerID);
    void toggleVisibility(const QUuid& layerID);
    void toggleLock(const QUuid& layerID);
    void beginRename(const QUuid& layerID);
    void commitRename();
    void cancelRename();
    void moveLayer(const QUuid& layerID, bool up);
    // Deletes an empty layer at once; asks first when symbols would move.
    void requestDeletion(const QUuid& layerID);
    void confirmDeletion(const QUuid& layerID);
    bool drop(const QStringList& strings, const QUuid& targetID);
    std::optional<QUuid> dropTarget() const { return m_dropTarget; }
    void setDropTarget(const QUuid& layerID, bool entered);

private:
    void rebuild();
    QWidget* buildRow(const rivora::PlotLayer& layer, bool active);

    EditorSession& m_session;
    QScrollArea* m_scroll;
    QLabel* m_caption;
    QToolButton* m_add;
    QPointer<QWidget> m_rows;
    std::optional<QUuid> m_renamingID;
    QString m_renameText;
    std::optional<QUuid> m_dropTarget;
};

} // namespace tarvelo
