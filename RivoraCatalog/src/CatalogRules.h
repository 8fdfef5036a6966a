#pragma once

#include "CatalogText.h"

#include <RivoraCatalog/StageCatalogExpansion.h>
#include <RivoraCatalog/SymbolDescriptor.h>

#include <optional>

// The descriptor rules with the expansion data passed in, so that they can be
// applied to records other than the library's own resource.
namespace rivora::catalogrules {

bool matches(const SymbolDescriptor& descriptor, const catalogtext::SearchQuery& query,
             const QStringList& aliases);

std::optional<double> supportHeightMeters(const SymbolDescriptor& descriptor,
                                          const StageSymbolProfile* profile);

} // namespace rivora::catalogrules
