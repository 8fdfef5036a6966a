#pragma once

#include <QJsonObject>
#include <QString>

// A manifest that passes every check for an arm64 .dmg from
// updates.example.org: build 57 of version 2.1.0, 1234 bytes.
inline QJsonObject validManifestObject()
{
    return QJsonObject{
        {QStringLiteral("version"), QStringLiteral("2.1.0")},
        {QStringLiteral("build"), 57},
        {QStringLiteral("minimumSystemVersion"), QStringLiteral("14.0")},
        {QStringLiteral("architecture"), QStringLiteral("arm64")},
        {QStringLiteral("downloadURL"),
         QStringLiteral("https://updates.example.org/downloads/Tarvelo-2.1.0.dmg")},
        {QStringLiteral("sha256"), QString(64, u'a')},
        {QStringLiteral("byteCount"), 1234},
        {QStringLiteral("publishedAt"), QStringLiteral("2026-03-01T12:00:00Z")},
    };
}
