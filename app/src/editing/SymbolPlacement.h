#pragma once

#include <RivoraCatalog/SymbolDescriptor.h>
#include <RivoraCore/RivoraProject.h>

#include <optional>

namespace tarvelo {

// Where new symbols go when the user does not point at a spot.
namespace SymbolPlacement {

// Step between the spots tried when grid locking is off or the grid is finer
// than `minimumGridStep`.
inline constexpr double defaultStep = 250;
inline constexpr double minimumGridStep = 100;
// Spots tried (0 … 95) before the next one is taken unchecked.
inline constexpr int checkedCandidates = 96;

// The stage point under the middle of the visible canvas (the stage origin
// when there is no canvas), rounded to the grid (halves away from zero) when
// grid locking is on and the spacing is at least 1 mm.
rivora::StagePoint snappedCenter(const std::optional<rivora::StagePoint>& visibleCenter, double gridSpacing,
                                 bool gridLocking);

// The n-th spot tried around the centre: (c.x + s × (n mod 8 + n div 8), c.y + s × (n mod 8)),
// kept on the stage.
rivora::StagePoint candidate(const rivora::StagePoint& center, double step, int n,
                             const rivora::StageSize& stageSize);

// The first free spot near the centre: the centre itself, then candidates 1 …
// 95 while a symbol centre lies within 1 mm on both axes; candidate 96 when
// every one of them is taken.
rivora::StagePoint newSymbolPosition(const rivora::RivoraProject& project, const rivora::StagePoint& center,
                                     bool gridLocking);

// A new symbol of the catalogue entry at the position on the layer, turned to
// face the audience when the symbol does.
rivora::PlotItem newSymbol(const rivora::SymbolDescriptor& descriptor, const rivora::StagePoint& position,
                           const QUuid& layerID, rivora::AudienceEdge audienceEdge);

} // namespace SymbolPlacement

} // namespace tarvelo
