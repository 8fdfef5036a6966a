/*
 * Builds the example project and each template's project and runs them past the symbol catalogue
 * and the preflight engine. A helper gathers the projects with their names, one test requires that
 * they raise no issue, and another swaps in an unknown symbol and requires one. Both tests hand
 * preflight the same set of known identifiers, so the second gives the silence of the first its
 * meaning.
 */
#include <RivoraCatalog/SymbolCatalog.h>
#include <RivoraCore/PreflightEngine.h>
#include <RivoraCore/RivoraTemplate.h>

#include <gtest/gtest.h>

namespace rivora {
namespace {

QList<std::pair<QString, RivoraProject>> readyMadeProjects()
{
    QList<std::pair<QString, RivoraProject>> projects{{QStringLiteral("example"), RivoraProject::example()}};
    for (const RivoraTemplate& t : RivoraTemplate::all())
        projects.append({rawValue(t.id()), t.project()});
    return projects;
}

// The example and the templates draw only built-in symbols, so preflight with
// the catalogue's identifiers finds nothing in them.
TEST(ReadyMadeProjectSymbols, AreAllBuiltInAndPassPreflight)
{
    for (const auto& [name, project] : readyMadeProjects()) {
        SCOPED_TRACE(name.toStdString());
        for (const PlotItem& item : project.items) {
            const std::optional<SymbolDescriptor> descriptor = SymbolCatalog::descriptor(item.assetID);
            // A fatal check: the first unknown symbol ends the test before the remaining projects
            // are looked at.
            ASSERT_TRUE(descriptor.has_value()) << item.assetID.toStdString();
            EXPECT_TRUE(SymbolCatalog::knownAssetIDs().contains(item.assetID));
        }
        for (const PreflightIssue& issue : PreflightEngine::inspect(project, SymbolCatalog::knownAssetIDs()))
            ADD_FAILURE() << issue.id.toStdString() << ": " << issue.title.toStdString();
    }
}

// With the catalogue known, a symbol the catalogue lacks is reported.
TEST(ReadyMadeProjectSymbols, AnUnknownSymbolIsReportedMissing)
{
    RivoraProject project = RivoraProject::example();
    // Needs at least three items in the example. The others stay known, which is why exactly one
    // issue is expected.
    project.items[2].assetID = QStringLiteral("tvl.backline.guitar-amp.v2");
    const QList<PreflightIssue> issues = PreflightEngine::inspect(project, SymbolCatalog::knownAssetIDs());
    ASSERT_EQ(issues.size(), 1);
    EXPECT_EQ(issues[0].rule, PreflightRule::missingAsset);
    EXPECT_EQ(issues[0].relatedID, project.items[2].id);
}

} // namespace
} // namespace rivora
