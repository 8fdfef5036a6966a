#pragma once

#include <RivoraCatalog/SymbolDescriptor.h>

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace tarvelo {

// The sections of the symbol picker's one list. Rows are numbered across all
// sections in display order (the flat index); a section starts at the number
// of rows before it.
namespace SymbolPickerModel {

struct Section {
    QString title;
    QList<rivora::SymbolDescriptor> symbols;
    int startIndex = 0;
};

// Without a query (white space counts as none): "Favorites" and "Recent" when
// they have symbols, then always "All Symbols". With a query: one section
// "Results" (favourites, then recent symbols newest first, then the other
// matches), or no section when nothing matches.
QList<Section> sections(const QString& query, const QSet<QString>& favorites, const QStringList& recent,
                        const QList<rivora::SymbolDescriptor>& symbols);

int totalCount(const QList<Section>& sections);

} // namespace SymbolPickerModel

// The highlighted row of the picker, by flat index.
struct SymbolPickerNavigation {
    int highlightedIndex = 0;

    std::optional<rivora::SymbolDescriptor>
    highlightedSymbol(const QList<SymbolPickerModel::Section>& sections) const;
    void moveDown(int total);
    void moveUp();
    // Keeps the highlight on an existing row after the list changed.
    void clamp(int total);
};

} // namespace tarvelo
