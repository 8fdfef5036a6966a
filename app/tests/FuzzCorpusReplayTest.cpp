// Replays the fuzz corpora of the program's own readers: the clipboard, saved
// symbol sets and pasted spreadsheet text. Every input reads as nothing or
// fails with the program's own error, or reads as content that passes the
// reader's checks and writes back unchanged.

#include "../../fuzz/FuzzCorpus.h"
#include "../../fuzz/SavedSymbolSetCheck.h"
#include "../../fuzz/SpreadsheetTextCheck.h"
#include "../../fuzz/SymbolClipboardCheck.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

QList<rivora::fuzzing::CorpusInput> corpus(const char* name)
{
    return rivora::fuzzing::corpusInputs(QStringLiteral(TARVELO_TEST_SOURCE_DIR "/../.."),
                                         QString::fromLatin1(name));
}

} // namespace

TEST(FuzzCorpus, ProgramReaderInputsReadOrFailCleanly)
{
    struct Reader {
        const char* corpus;
        std::function<void(const QByteArray&)> check;
        // Whether an input reads as content, not as nothing or an error.
        std::function<bool(const QByteArray&)> reads;
    };
    const Reader readers[] = {
        {"symbol-clipboard", rivora::fuzzing::checkSymbolClipboard,
         [](const QByteArray& bytes) { return tarvelo::SymbolClipboard::decode(bytes).has_value(); }},
        {"saved-symbol-set", rivora::fuzzing::checkSavedSymbolSet,
         [](const QByteArray& bytes) {
             try {
                 tarvelo::SavedSymbolSet::decode(bytes).checkContent();
                 return true;
             } catch (const rivora::RivoraError&) {
                 return false;
             }
         }},
        {"spreadsheet-text", rivora::fuzzing::checkSpreadsheetText,
         [](const QByteArray& bytes) {
             try {
                 return !tarvelo::parseSpreadsheetRows(QString::fromUtf8(bytes)).isEmpty();
             } catch (const tarvelo::ProductionEditError&) {
                 return false;
             }
         }},
    };
    for (const Reader& reader : readers) {
        SCOPED_TRACE(reader.corpus);
        const auto inputs = corpus(reader.corpus);
        ASSERT_FALSE(inputs.isEmpty());
        int read = 0;
        for (const auto& input : inputs) {
            EXPECT_NO_THROW(reader.check(input.bytes)) << input.name.toStdString();
            read += reader.reads(input.bytes);
        }
        // The seeds reach past the reader, and into its refusals.
        EXPECT_GT(read, 0);
        EXPECT_LT(read, inputs.size());
    }
}
