#pragma once

#include "editing/ProductionRecords.h"

#include <RivoraCore/DocumentCommand.h>
#include <RivoraCore/PlotItem.h>

#include <QLocale>
#include <QPointer>
#include <QWidget>

#include <functional>

class QComboBox;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace tarvelo {

class EditorSession;
class TarveloPaneHeader;

// The trailing column of the editor window. It shows the project and stage
// settings when nothing is selected, the fields of one symbol when one is
// selected and the shared settings of several otherwise. After an edit that
// only changed values of what it shows, its fields take the new values in
// place; another selection or a change of the document's structure builds
// it anew. It changes the document only through the session, one undo step
// per committed field.
//
// Number fields write when editing ends (Return or focus leaving) and read
// the text in `locale()`; text that does not read as a number writes nothing.
class InspectorView final : public QWidget {
    Q_OBJECT

public:
    // Side of the selected symbol's drawing beside its label.
    static constexpr int identityIconSide = 38;

    explicit InspectorView(EditorSession& session, QWidget* parent = nullptr);

    // The locale number fields show and read numbers in; the user's by default.
    QLocale numberLocale() const { return m_locale; }
    void setNumberLocale(const QLocale& locale);

    // Where a production link leads: the production pane shows that row.
    void setNavigationHandler(std::function<void(const ProductionNavigation&)> handler)
    {
        m_navigate = std::move(handler);
    }

    TarveloPaneHeader* header() const { return m_header; }
    QWidget* content() const { return m_content; }

private:
    void rebuild();
    void projectChanged(const rivora::ChangeSet& changes);
    // Sets the text of a number field unless the user is typing in it.
    static void showNumber(QLineEdit* edit, const QString& text);
    // "Floor / riser" and the symbols that may carry the item, the current one chosen.
    void fillSupportPicker(QComboBox* support, const rivora::RivoraProject& project,
                           const rivora::PlotItem& item);
    void applyFocusRequest();

    QWidget* buildSingle(const rivora::PlotItem& item);
    QWidget* buildMultiple(const QList<rivora::PlotItem>& selected);
    QWidget* buildProjectAndStage();

    // Writes the symbol as one "Edit Symbol" step unless it equals the stored one.
    void commitItem(const rivora::PlotItem& item);
    // Moves the symbols `targets` names, read when the user picks a layer.
    QComboBox* layerPicker(const QList<rivora::PlotItem>& items, std::function<QSet<QUuid>()> targets,
                           QWidget* parent);
    // Shows the layer the items share, or "Mixed".
    void showLayer(QComboBox* picker, const QList<rivora::PlotItem>& items);
    QLineEdit* numberField(const QString& placeholder, const QString& unit, const QString& text,
                           std::function<void(const QString&)> commit, QWidget*& row, QWidget* parent);

    EditorSession& m_session;
    QLocale m_locale;
    TarveloPaneHeader* m_header;
    QScrollArea* m_scroll;
    QPointer<QWidget> m_content;
    std::function<void(const ProductionNavigation&)> m_navigate;
    // The selection the content shows, and how the content takes new values
    // of it in place (false: it must be built again); none when it cannot.
    QSet<QUuid> m_shownSelection;
    std::function<bool(const rivora::RivoraProject&, const rivora::ChangeSet&)> m_updateInPlace;
};

} // namespace tarvelo
