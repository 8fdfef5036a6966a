/*
 * Holds the launcher entry and the MIME type definition in the source tree to the names the
 * program uses for itself. Both tests find their file through desktopFileName, so changing that
 * constant without renaming the files fails before any content is compared.
 */
#include "theme/AppIdentity.h"

#include <QFile>
#include <QSettings>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

using tarvelo::AppIdentity::desktopFileName;
using tarvelo::AppIdentity::documentMimeType;

namespace {

QString desktopFolder()
{
    return QStringLiteral(TARVELO_TEST_SOURCE_DIR "/../desktop/");
}

TEST(DesktopIntegration, TheLauncherOpensProjectsOfTheDeclaredType)
{
    const QString path = desktopFolder() + desktopFileName + QStringLiteral(".desktop");
    ASSERT_TRUE(QFile::exists(path)) << path.toStdString();
    QSettings entry(path, QSettings::IniFormat);
    entry.beginGroup(QStringLiteral("Desktop Entry"));
    EXPECT_EQ(entry.value(QStringLiteral("Type")).toString(), QStringLiteral("Application"));
    EXPECT_EQ(entry.value(QStringLiteral("Icon")).toString(), desktopFileName);
    // Files handed over by the desktop arrive as command-line paths.
    EXPECT_TRUE(entry.value(QStringLiteral("Exec")).toString().startsWith(QStringLiteral("tarvelo %")));
    // The value is a list separated by semicolons. Whole elements are compared, so a longer type
    // that merely contains the name does not pass.
    EXPECT_TRUE(entry.value(QStringLiteral("MimeType"))
                    .toString()
                    .split(QLatin1Char(';'))
                    .contains(documentMimeType));
}

TEST(DesktopIntegration, TheFileTypeMatchesPackagesByTheirExtension)
{
    QFile file(desktopFolder() + desktopFileName + QStringLiteral(".xml"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    QString type;
    QStringList globs;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        if (xml.name() == QLatin1String("mime-type"))
            type = xml.attributes().value(QStringLiteral("type")).toString();
        if (xml.name() == QLatin1String("glob"))
            globs.append(xml.attributes().value(QStringLiteral("pattern")).toString());
    }
    // atEnd also becomes true when the parser meets an error, so the loop ends on malformed XML
    // too and only this check tells the two apart.
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(type, documentMimeType);
    // Compares the whole list, so a second pattern fails as well.
    EXPECT_EQ(globs, QStringList{QStringLiteral("*.tarvelo")});
}

} // namespace
