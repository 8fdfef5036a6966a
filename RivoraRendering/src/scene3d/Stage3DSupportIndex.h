#pragma once

// The support relations of a list of items, indexed once so that the
// elevation of every item of a scene is found without rescanning the list.

#include <RivoraCore/PlotItem.h>

#include <QHash>
#include <QList>
#include <QUuid>

#include <optional>

namespace rivora::scene3d {

class SupportIndex {
public:
    explicit SupportIndex(const QList<PlotItem>& items);

    double placementElevation(const PlotItem& item) const;
    bool hasValidExplicitSupport(const PlotItem& item) const;
    bool shouldUseMountedModel(const PlotItem& item) const;
    const QList<PlotItem>& risers() const { return m_risers; }

private:
    // The item (first of its identifier) that the list holds, or null.
    const PlotItem* find(const QUuid& id) const;
    std::optional<double> explicitSupportElevation(const PlotItem& item, QSet<QUuid>& visited) const;
    std::optional<double> memoizedSupportElevation(const PlotItem& support, QSet<QUuid>& visited) const;

    QList<PlotItem> m_items;
    QHash<QUuid, qsizetype> m_indexByID;
    QList<PlotItem> m_risers;
    // Results for supports, which do not depend on where the walk started:
    // a loop reached from a support is a loop of the support's own chain.
    mutable QHash<QUuid, std::optional<double>> m_supportElevations;
};

// The tier (1 lowest … 3 highest) of a tiered choir riser under a plan point:
// the third of its depth nearest the plan's bottom edge is tier 1, for a
// riser that is neither turned, flipped nor corrected.
int choirRiserTier(const PlotItem& riser, const StagePoint& point, double correctionDegrees);

// The placement offset of an item in metres: a usable placement height, else 0.
double placementOffset(const PlotItem& item);

} // namespace rivora::scene3d
