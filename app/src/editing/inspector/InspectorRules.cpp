/*
 * Holds the rules behind the inspector's fields as functions without state: what a field shows,
 * what typed text or numbers become, and which items a change touches. Text goes through
 * parseNumber and then through the rule for its quantity, where an empty optional means the entry
 * is to be refused. The shared functions reduce a selection to one value, and their counterparts
 * return only the items that really change. supportCandidates is the one larger algorithm, walking
 * support links to leave out choices that would form a loop.
 */
#include "editing/inspector/InspectorRules.h"

#include <RivoraCatalog/StageCatalogExpansion.h>
#include <RivoraCatalog/SymbolCatalog.h>
#include <RivoraCore/RivoraGeometry.h>
#include <RivoraRendering/Stage3DScene.h>

#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>

using namespace rivora;

namespace tarvelo::InspectorRules {

QString headerSubtitle(qsizetype count, const QString& label)
{
    if (count == 0) return QStringLiteral("Project and stage settings");
    if (count == 1) return label.isEmpty() ? QStringLiteral("Selected symbol") : shownLabelText(label);
    return QString::number(count) + QStringLiteral(" symbols selected");
}

namespace {

// Whether `field` is `label` cut: its start and the ellipsis.
bool showsLabelCut(const QString& field, const QString& label)
{
    // The ellipsis test comes first, so chopping one character cannot hit an empty field. The
    // field may not be longer than the label: for label "ABCD", the text "ABCD…" is an ellipsis
    // someone typed, not a cut.
    return field.size() <= label.size() && field.endsWith(QChar(shownLabelEllipsis)) &&
           QStringView(label).startsWith(QStringView(field).chopped(1));
}

} // namespace

bool fieldShowsLabel(const QString& field, const QString& label)
{
    return field == label || showsLabelCut(field, label);
}

// Carries an edit made on the shortened text over to the full label, so the hidden rest is not
// lost. It finds the one span that differs between the two texts and places it in the label
// according to where it lies relative to the ellipsis.
QString editedLabel(const QString& label, const QString& before, const QString& after)
{
    // The equality test covers a label that itself ends in an ellipsis, which would otherwise pass
    // for a cut one.
    if (before == label || !showsLabelCut(before, label)) return after;
    // The changed span: `before` [start, beforeEnd) became `after` [start, afterEnd).
    const qsizetype shortest = std::min(before.size(), after.size());
    qsizetype start = 0;
    while (start < shortest && before[start] == after[start])
        ++start;
    qsizetype kept = 0; // common end
    // The limit stops the common end from overlapping the common start. For "AA…" edited to "A…",
    // the start takes one character, so the end may take only the ellipsis; otherwise the typed
    // span would get a negative length.
    while (kept < shortest - start && before[before.size() - 1 - kept] == after[after.size() - 1 - kept])
        ++kept;
    const qsizetype beforeEnd = before.size() - kept;
    const qsizetype afterEnd = after.size() - kept;
    const QStringView typed = QStringView(after).sliced(start, afterEnd - start);
    // Index of the ellipsis, the last character. With label "ABCDEFGH" shown as "ABCD…", it is 4.
    const qsizetype ellipsis = before.size() - 1;
    QString result;
    // Editing "ABCD…" to "ABXD…" gives start 2 and beforeEnd 3, so the result is "AB", "X" and
    // "DEFGH".
    if (beforeEnd <= ellipsis) {
        // Within the shown start: the rest follows unchanged.
        result = label.left(start);
        result.append(typed);
        result.append(QStringView(label).sliced(beforeEnd));
    } else if (start > ellipsis) {
        // Typed after the ellipsis: the whole label, then the new text.
        result = label;
        result.append(typed);
    } else {
        // The ellipsis itself was replaced or removed, and the rest with it.
        result = label.left(start);
        result.append(QStringView(after).sliced(start));
    }
    return result;
}

std::optional<double> parseNumber(const QString& text, const QLocale& locale)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    bool ok = false;
    double value = locale.toDouble(trimmed, &ok);
    if (!ok) {
        // Digits typed without the locale's grouping, or with a plain minus.
        QLocale relaxed = locale;
        relaxed.setNumberOptions(locale.numberOptions() & ~QLocale::RejectGroupSeparator);
        value = relaxed.toDouble(trimmed, &ok);
    }
    // Text that reads as infinity or NaN counts as no number, just like text that cannot be read.
    if (!ok || !std::isfinite(value)) return std::nullopt;
    return value;
}

QString formatNumber(double value, int decimals, const QLocale& locale)
{
    return locale.toString(value, 'f', decimals);
}

std::optional<double> positionValue(double entered)
{
    if (!std::isfinite(entered)) return std::nullopt;
    // Out-of-range entries are limited, not refused; only a non-finite number is refused.
    return std::clamp(entered, -1000000.0, 1000000.0);
}

std::optional<double> sizeValue(double entered)
{
    if (!std::isfinite(entered)) return std::nullopt;
    // The lower bound keeps a size positive: 0 or a negative entry becomes 10.
    return std::clamp(entered, 10.0, 1000000.0);
}

std::optional<double> rotationValue(double entered)
{
    if (!std::isfinite(entered)) return std::nullopt;
    // Not brought into one turn, so 370 stays 370.
    return entered;
}

std::optional<double> riserHeightMillimeters(const std::optional<double>& enteredMeters)
{
    // Zero and negative heights are refused here, unlike stage lengths, which are raised to a
    // minimum. An entry of 0.4 m gives 400.
    if (!enteredMeters || !std::isfinite(*enteredMeters) || *enteredMeters <= 0) return std::nullopt;
    return std::min(*enteredMeters, 1000.0) * 1000;
}

std::optional<double> placementHeightMillimeters(double entered)
{
    if (!std::isfinite(entered)) return std::nullopt;
    return std::clamp(entered, 0.0, 10000.0);
}

std::optional<double> stageLengthMillimeters(double enteredMeters)
{
    if (!std::isfinite(enteredMeters)) return std::nullopt;
    // Anything below one metre, negative entries included, becomes 1000 mm; 12 m gives 12000.
    if (enteredMeters < 1) return 1000.0;
    return std::min(enteredMeters, 1000.0) * 1000;
}

std::optional<double> sharedRotation(const QList<PlotItem>& items)
{
    if (items.isEmpty()) return std::nullopt;
    const double first = items.first().rotationDegrees;
    // Compared exactly, so 0 and 360 count as different and give no shared value.
    for (const PlotItem& item : items)
        if (item.rotationDegrees != first) return std::nullopt;
    return first;
}

QList<PlotItem> rotated(const QList<PlotItem>& items, double degrees)
{
    QList<PlotItem> changed;
    // Iterates by value, so the caller's items stay unchanged. Items already at the angle are left
    // out, and an empty result means there is nothing to apply.
    for (PlotItem item : items) {
        if (item.rotationDegrees == degrees) continue;
        item.rotationDegrees = degrees;
        changed.append(item);
    }
    return changed;
}

bool sharedFlag(const QList<PlotItem>& items, bool PlotItem::*flag)
{
    // The empty check is needed because all_of is true for an empty list, which would show the
    // flag as set with nothing selected.
    return !items.isEmpty() &&
           std::all_of(items.begin(), items.end(), [&](const PlotItem& i) { return i.*flag; });
}

bool sharedLabelVisible(const QList<PlotItem>& items)
{
    return !items.isEmpty() &&
           std::all_of(items.begin(), items.end(), [](const PlotItem& i) { return i.style.labelVisible; });
}

QList<PlotItem> withFlag(const QList<PlotItem>& items, bool PlotItem::*flag, bool value)
{
    QList<PlotItem> changed;
    for (PlotItem item : items) {
        if (item.*flag == value) continue;
        item.*flag = value;
        changed.append(item);
    }
    return changed;
}

QList<PlotItem> withLabelVisible(const QList<PlotItem>& items, bool value)
{
    QList<PlotItem> changed;
    for (PlotItem item : items) {
        if (item.style.labelVisible == value) continue;
        item.style.labelVisible = value;
        changed.append(item);
    }
    return changed;
}

QList<PlotItem> selectedItems(const RivoraProject& project, const QSet<QUuid>& selection)
{
    QList<PlotItem> result;
    if (selection.isEmpty()) return result;
    // Every symbol selected (Select All, a paste into an empty plot): the
    // project's own list, shared rather than copied symbol by symbol.
    if (selection.size() >= project.items.size() &&
        std::all_of(project.items.cbegin(), project.items.cend(),
                    [&](const PlotItem& item) { return selection.contains(item.id); }))
        return project.items;
    result.reserve(std::min(selection.size(), project.items.size()));
    // Walks the project, so the result has project order; identifiers that are no longer in it are
    // ignored.
    for (const PlotItem& item : project.items)
        if (selection.contains(item.id)) result.append(item);
    return result;
}

QList<PlotItem> supportCandidates(const RivoraProject& project, const PlotItem& item)
{
    QList<PlotItem> candidates;
    // A riser stands on the floor; it never takes an explicit support.
    if (Stage3DScene::isRiser(item)) return candidates;

    QSet<QUuid> visibleLayers;
    for (const PlotLayer& layer : project.layers)
        if (layer.isVisible) visibleLayers.insert(layer.id);

    // The first visible item of each identifier, and whether it offers a surface.
    struct Entry {
        const PlotItem* item;
        bool isSurface;
    };
    QHash<QUuid, Entry> visible;
    visible.reserve(project.items.size());
    // The hash has no stable order, so this list keeps the candidates in project order. Its
    // pointers refer to the project's own items, which do not change during the call.
    QList<const PlotItem*> order;
    for (const PlotItem& other : project.items) {
        if (!visibleLayers.contains(other.layerID) || visible.contains(other.id)) continue;
        visible.insert(other.id, {&other, Stage3DScene::supportSurfaceHeight(other).has_value()});
        order.append(&other);
    }

    // Whether the chain of surfaces below `surface` reaches the symbol: then
    // choosing it would close a loop. Results are remembered per surface.
    QHash<QUuid, bool> reachesItem;
    // Follows support links from the surface downwards. If C rests on B and B on the symbol, the
    // walk from C records true for both, and B is later answered from the map.
    const auto closesLoop = [&](const PlotItem* surface) {
        QList<QUuid> walked;
        QSet<QUuid> seen;
        bool result = false;
        const PlotItem* current = surface;
        while (true) {
            if (current->id == item.id) {
                result = true;
                break;
            }
            // An earlier walk already settled everything below this item.
            if (const auto known = reachesItem.constFind(current->id); known != reachesItem.constEnd()) {
                result = *known;
                break;
            }
            if (seen.contains(current->id)) {
                // A loop that does not pass through the symbol.
                result = true;
                break;
            }
            seen.insert(current->id);
            walked.append(current->id);
            // A riser's own support link is ignored, in line with the rule at the top.
            if (Stage3DScene::isRiser(*current) || !current->supportItemID) break;
            const auto next = visible.constFind(*current->supportItemID);
            // A link to a hidden item or to one without a surface ends the chain, so it cannot
            // close a loop.
            if (next == visible.constEnd() || !next->isSurface) break;
            current = next->item;
        }
        // Every item walked shares the outcome, since each one leads to the same end.
        for (const QUuid& id : walked)
            reachesItem.insert(id, result);
        return result;
    };

    for (const PlotItem* other : order) {
        if (other->id == item.id) continue;
        const Entry& entry = visible[other->id];
        if (!entry.isSurface) continue;
        if (closesLoop(other)) continue;
        candidates.append(*other);
    }
    return candidates;
}

QString supportTitle(const PlotItem& candidate)
{
    // The item's own label wins over the catalogue name, and the fixed word serves when neither
    // exists.
    if (!candidate.label.isEmpty()) return candidate.shownLabel();
    if (const std::optional<SymbolDescriptor> descriptor = SymbolCatalog::descriptor(candidate.assetID))
        return descriptor->name;
    return QStringLiteral("Support");
}

QStringList catalogueCaptions(const QString& assetID)
{
    QStringList captions;
    const std::optional<StageSymbolProfile> profile = StageCatalogExpansion::profile(assetID);
    if (!profile) return captions;
    if (profile->strings >= 1)
        captions.append(QString::number(profile->strings) + QStringLiteral(" strings"));
    // Either count brings in both, so a profile with no inputs and 2 outputs reads "0 inputs · 2
    // outputs".
    if (profile->inputs >= 1 || profile->outputs >= 1)
        captions.append(QString::number(profile->inputs) + QStringLiteral(" inputs · ") +
                        QString::number(profile->outputs) + QStringLiteral(" outputs"));
    return captions;
}

std::optional<QUuid> commonLayer(const QList<PlotItem>& items)
{
    if (items.isEmpty()) return std::nullopt;
    const QUuid first = items.first().layerID;
    // Items on different layers, like an empty list, have no common layer.
    for (const PlotItem& item : items)
        if (item.layerID != first) return std::nullopt;
    return first;
}

} // namespace tarvelo::InspectorRules
