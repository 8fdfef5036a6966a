#pragma once

#include "editing/SymbolPickerModel.h"

#include <QFrame>
#include <QPixmap>

#include <functional>

class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace tarvelo {

class TarveloEmptyState;

// What the picker reads of the personal symbol library, on every rebuild.
// Empty functions give no favourites and no recent symbols.
struct SymbolPickerLibrary {
    std::function<QSet<QString>()> favorites;
    std::function<QStringList()> recent;
    // The library's icon of a symbol at the given side; a plain tile when empty.
    std::function<QPixmap(const rivora::SymbolDescriptor&, int side)> icon;
};

// One row of the picker: icon, name, category and a star for favourites.
class SymbolPickerRow final : public QWidget {
    Q_OBJECT

public:
    SymbolPickerRow(const rivora::SymbolDescriptor& descriptor, int flatIndex, bool isFavorite,
                    const QPixmap& icon, QWidget* parent = nullptr);

    const rivora::SymbolDescriptor& descriptor() const { return m_descriptor; }
    int flatIndex() const { return m_flatIndex; }
    bool isFavorite() const { return m_isFavorite; }
    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool highlighted);

Q_SIGNALS:
    void hovered(int flatIndex);
    void clicked(const rivora::SymbolDescriptor& descriptor);

protected:
    void enterEvent(QEnterEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    rivora::SymbolDescriptor m_descriptor;
    int m_flatIndex;
    bool m_isFavorite;
    bool m_highlighted = false;
};

// The keyboard-first way to add a built-in symbol: a search field over one
// list of symbols. The arrow keys move the highlight, Return picks the
// highlighted symbol, Escape cancels. Shown as a frameless popup under the
// button that opens it; it only reports the choice.
class SymbolPickerPopover final : public QFrame {
    Q_OBJECT

public:
    static constexpr QSize popoverSize{340, 430};

    SymbolPickerPopover(SymbolPickerLibrary library,
                        std::function<void(const rivora::SymbolDescriptor&)> onPick,
                        std::function<void()> onCancel, QWidget* parent = nullptr);

    // The symbols offered; the built-in catalogue unless set.
    void setSymbols(QList<rivora::SymbolDescriptor> symbols);

    // Shows the popover below `anchor`, with an empty search and the highlight on the first row.
    void popup(QWidget* anchor);
    // Reads the library again (favourites or recent symbols changed), keeping
    // the highlight on an existing row.
    void refresh();

    QLineEdit* searchField() const { return m_search; }
    const QList<SymbolPickerModel::Section>& sections() const { return m_sections; }
    const SymbolPickerNavigation& navigation() const { return m_navigation; }
    QList<SymbolPickerRow*> rows() const { return m_rows; }
    bool isShowingEmptyState() const;

Q_SIGNALS:
    // The popover was closed by any means (a pick, Escape, a click outside).
    void closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void rebuild();
    void setHighlightedIndex(int index);
    void pickHighlighted();
    void pick(const rivora::SymbolDescriptor& descriptor);
    QPixmap iconFor(const rivora::SymbolDescriptor& descriptor) const;

    SymbolPickerLibrary m_library;
    std::function<void(const rivora::SymbolDescriptor&)> m_onPick;
    std::function<void()> m_onCancel;
    QList<rivora::SymbolDescriptor> m_symbols;

    QList<SymbolPickerModel::Section> m_sections;
    SymbolPickerNavigation m_navigation;
    QSet<QString> m_favorites;

    QLineEdit* m_search;
    QScrollArea* m_scroll;
    QWidget* m_list = nullptr;
    TarveloEmptyState* m_empty;
    QList<SymbolPickerRow*> m_rows;
};

} // namespace tarvelo
