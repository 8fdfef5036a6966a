/*
 * Turns the symbol catalogue, favourites and recent identifiers into the picker's sections, and
 * moves a highlight over them by one flat row number. The sections function assigns each section's
 * start index last, once the order is settled, and highlightedSymbol relies on those indexes to
 * find the symbol behind a row. The navigation holds nothing but the index, so the row total has
 * to be passed in to moveDown, and to clamp after the list changes.
 */
#include "editing/SymbolPickerModel.h"

#include <QHash>

#include <algorithm>

using rivora::SymbolDescriptor;

namespace tarvelo {

namespace SymbolPickerModel {

QList<Section> sections(const QString& query, const QSet<QString>& favorites, const QStringList& recent,
                        const QList<SymbolDescriptor>& symbols)
{
    QList<Section> result;
    const QString trimmed = query.trimmed();
    if (!trimmed.isEmpty()) {
        QHash<QString, int> rank;
        // An identifier listed twice keeps its first, lowest rank.
        for (int i = 0; i < recent.size(); ++i)
            if (!rank.contains(recent[i])) rank.insert(recent[i], i);

        QList<SymbolDescriptor> favoriteMatches, recentMatches, otherMatches;
        for (const SymbolDescriptor& symbol : symbols) {
            if (!symbol.matches(trimmed)) continue;
            // Favourites are tested first, so a symbol that is both favourite and recent appears
            // once in the results.
            if (favorites.contains(symbol.id))
                favoriteMatches.append(symbol);
            else if (rank.contains(symbol.id))
                recentMatches.append(symbol);
            else
                otherMatches.append(symbol);
        }
        // The matches were gathered in catalogue order, so they are sorted by their place in the
        // recent list.
        std::stable_sort(recentMatches.begin(), recentMatches.end(),
                         [&](const SymbolDescriptor& a, const SymbolDescriptor& b) {
                             return rank.value(a.id) < rank.value(b.id);
                         });
        QList<SymbolDescriptor> list = favoriteMatches + recentMatches + otherMatches;
        if (!list.isEmpty()) result.append(Section{QStringLiteral("Results"), list, 0});
    } else {
        QList<SymbolDescriptor> favoriteSymbols;
        for (const SymbolDescriptor& symbol : symbols)
            if (favorites.contains(symbol.id)) favoriteSymbols.append(symbol);

        // Walks the recent list rather than the catalogue to keep its order. Favourites are left
        // out because they already have a section, and identifiers no longer found among the
        // symbols are dropped.
        QList<SymbolDescriptor> recentSymbols;
        for (const QString& id : recent) {
            if (favorites.contains(id)) continue;
            const auto found = std::find_if(symbols.begin(), symbols.end(),
                                            [&](const SymbolDescriptor& symbol) { return symbol.id == id; });
            if (found != symbols.end()) recentSymbols.append(*found);
        }
        if (!favoriteSymbols.isEmpty())
            result.append(Section{QStringLiteral("Favorites"), favoriteSymbols, 0});
        if (!recentSymbols.isEmpty()) result.append(Section{QStringLiteral("Recent"), recentSymbols, 0});
        // Holds the full catalogue, so a favourite or recent symbol takes up a second row here,
        // with its own flat index.
        result.append(Section{QStringLiteral("All Symbols"), symbols, 0});
    }

    // Sections of 2, 3 and 40 symbols start at 0, 2 and 5.
    int start = 0;
    for (Section& section : result) {
        section.startIndex = start;
        start += int(section.symbols.size());
    }
    return result;
}

int totalCount(const QList<Section>& sections)
{
    int total = 0;
    for (const Section& section : sections)
        total += int(section.symbols.size());
    return total;
}

} // namespace SymbolPickerModel

std::optional<SymbolDescriptor>
SymbolPickerNavigation::highlightedSymbol(const QList<SymbolPickerModel::Section>& sections) const
{
    for (const SymbolPickerModel::Section& section : sections) {
        // With starts 0, 2 and 5, index 4 is past the end of the first section and gives offset 2
        // in the second, its third symbol. An index outside every section yields no symbol.
        const int offset = highlightedIndex - section.startIndex;
        if (offset >= 0 && offset < section.symbols.size()) return section.symbols[offset];
    }
    return std::nullopt;
}

void SymbolPickerNavigation::moveDown(int total)
{
    // Stops at the last row without wrapping round. An empty list gives 0, not -1.
    highlightedIndex = std::min(highlightedIndex + 1, std::max(total - 1, 0));
}

void SymbolPickerNavigation::moveUp()
{
    highlightedIndex = std::max(highlightedIndex - 1, 0);
}

void SymbolPickerNavigation::clamp(int total)
{
    // The inner max keeps the upper bound at 0 for an empty list, as std::clamp needs bounds in
    // order. A highlight on 9 moves to 3 when only 4 rows remain.
    highlightedIndex = std::clamp(highlightedIndex, 0, std::max(total - 1, 0));
}

} // namespace tarvelo
