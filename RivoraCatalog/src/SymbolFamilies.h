#pragma once

#include <RivoraCatalog/SymbolDescriptor.h>

#include <QList>
#include <QString>

namespace rivora::SymbolCatalog {

// The descriptors generated from the named families, in family and name
// order; computed once.
const QList<SymbolDescriptor>& familyDescriptors();

// The identifier slug of a display name ("Hi-Hat Mic" gives "hi-hat-mic").
QString slug(const QString& name);

// The drawing shape that the keyword rules of a family give to a name.
BuiltInSymbolShape inferredShape(const QString& name, const QString& family);

} // namespace rivora::SymbolCatalog
