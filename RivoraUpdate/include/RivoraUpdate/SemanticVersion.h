#pragma once

#include <QList>
#include <QString>

#include <optional>
#include <variant>

namespace rivora {

// A release version such as 1.4, v2.0.1 or 1.0.0-rc.1. Build metadata after
// "+" takes no part in comparisons.
struct SemanticVersion {
    // One dot-separated pre-release identifier: a number or any other text.
    using Identifier = std::variant<qint64, QString>;

    // Numeric components, most significant first, without trailing zeros
    // (at least one component remains): 1.2 and 1.2.0 are equal.
    QList<qint64> core;
    // Empty for a release.
    QList<Identifier> prerelease;

    // Trims white space, drops one leading "v" or "V", then reads the core and
    // the pre-release identifiers. Build metadata may hold only ASCII letters,
    // digits, "." and "-"; any other character refuses the whole text, so a
    // version cannot carry a path or a query into a download address.
    static std::optional<SemanticVersion> parse(const QString& text);

    // Equal exactly when neither orders before the other, so texts that are
    // canonically equivalent (composed or decomposed accents) compare equal.
    bool operator==(const SemanticVersion& other) const { return !(*this < other) && !(other < *this); }
    bool operator<(const SemanticVersion& other) const;
    bool operator>(const SemanticVersion& other) const { return other < *this; }
    bool operator<=(const SemanticVersion& other) const { return !(other < *this); }
    bool operator>=(const SemanticVersion& other) const { return !(*this < other); }
};

} // namespace rivora
