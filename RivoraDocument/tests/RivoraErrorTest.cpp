/*
 * Provokes one failure in each of several areas, namely validation, JSON decoding, package
 * reading, import and file reading, and catches them all as RivoraError. A table checks the
 * concrete type and the message of each; two further checks look at messages whose ending varies
 * and can only be compared by their start.
 */
#include <RivoraCore/DocumentValidation.h>
#include <RivoraCore/JsonCoding.h>
#include <RivoraCore/RivoraError.h>
#include <RivoraDocument/DocumentPackage.h>
#include <RivoraDocument/StageAssetImporter.h>

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <typeinfo>

using namespace rivora;

namespace {

// Every failure the libraries report reaches the user interface as one type,
// with its fixed message intact, whatever the area it comes from.
TEST(RivoraError, EveryAreaIsCaughtAsOneTypeWithItsMessage)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A real, readable file, so that the import is refused for its type and not because it is
    // missing.
    QFile text(dir.filePath(QStringLiteral("notes.txt")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("plain text");
    text.close();

    struct Case {
        const char* name;
        std::function<void()> fail;
        const std::type_info& type;
        // A null string means that no fixed text is expected; such a case still has to give a
        // non-empty message equal to what().
        QString message;
    };
    RivoraProject flat = RivoraProject::newDocument();
    flat.stage.size.width = 0;
    const Case cases[] = {
        {"validation", [&] { DocumentValidation::validate(flat); }, typeid(DocumentValidationError),
         QStringLiteral("The project contains invalid or unsupported dimensions.")},
        {"decoding", [] { decodeJsonData<RivoraProject>("[]", JsonStyle::package); }, typeid(JsonCodingError),
         QString()},
        {"package", [&] { DocumentPackage::readPackage(dir.filePath(QStringLiteral("Missing.tarvelo"))); },
         typeid(RivoraDocumentError), QStringLiteral("This is not a valid Tarvelo document.")},
        {"import", [&] { StageAssetImporter::importFile(text.fileName()); }, typeid(AssetImportError),
         QStringLiteral("Choose a PDF, PNG, or JPEG file.")},
        // A name outside ASCII survives the trip through what().
        {"read",
         [&] { StageAssetImporter::importFile(dir.filePath(QStringLiteral("Bühne \u201Cneu\u201D.png"))); },
         typeid(AssetReadError), QString()},
    };
    for (const Case& c : cases) {
        try {
            c.fail();
            // Reached only if nothing was thrown. It records the failure and lets the remaining
            // cases run.
            ADD_FAILURE() << c.name << " did not fail";
        } catch (const RivoraError& error) {
            // typeid on the reference gives the type actually thrown, so a class merely derived
            // from the expected one would not pass.
            EXPECT_EQ(typeid(error), c.type) << c.name;
            EXPECT_FALSE(error.userMessage().isEmpty()) << c.name;
            // what() carries the message as UTF-8; decoding it any other way would garble the
            // umlaut and the curly quotes.
            EXPECT_EQ(error.userMessage(), QString::fromUtf8(error.what())) << c.name;
            if (!c.message.isNull()) {
                EXPECT_EQ(error.userMessage(), c.message) << c.name;
            }
        }
    }

    try {
        // The text after the colon gives the reason and is not fixed, so only the part with the
        // file name is compared.
        StageAssetImporter::importFile(dir.filePath(QStringLiteral("Bühne \u201Cneu\u201D.png")));
        ADD_FAILURE() << "a missing file was read";
    } catch (const RivoraError& error) {
        EXPECT_TRUE(error.userMessage().startsWith(
            QStringLiteral("The file \u201CBühne \u201Cneu\u201D.png\u201D could not be read: ")))
            << error.what();
    }
    try {
        // Valid JSON of the wrong shape: the parser accepts it, and the failure comes from reading
        // the number as a stage, which gives the error a key path to report.
        decodeJsonData<RivoraProject>(R"({"stage": 1})", JsonStyle::package);
        ADD_FAILURE() << "a number was read as a stage";
    } catch (const JsonCodingError& error) {
        // The key path leads the message.
        EXPECT_TRUE(error.userMessage().startsWith(error.keyPath() + QStringLiteral(": "))) << error.what();
    }
}

} // namespace
