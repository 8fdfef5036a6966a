#pragma once

#include <QString>
#include <QStringView>

namespace rivora {

// Compares two texts by their Unicode scalar values (code points), not by
// UTF-16 code units: a character outside the Basic Multilingual Plane sorts
// after every character inside it. Returns <0, 0 or >0.
int compareScalarOrder(QStringView lhs, QStringView rhs) noexcept;

// The canonically composed form, under which canonically equivalent texts
// ("é" as one scalar or as "e" with a combining accent) are the same text.
QString canonicalForm(const QString& text);

// compareScalarOrder of the canonical forms.
int compareCanonically(const QString& lhs, const QString& rhs);

} // namespace rivora
