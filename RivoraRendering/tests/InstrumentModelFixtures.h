#pragma once

// Helpers of the instrument and equipment model tests: profiles, the node
// tree the dispatcher attaches, and finding parts by name.

#include <RivoraRendering/Stage3DModels.h>

#include <gtest/gtest.h>

#include <memory>

namespace rivora::fixtures {

inline StageSymbolProfile modelProfile(const QString& family, const QString& variant, double height = 1,
                                       qint64 count = 0, qint64 strings = 0)
{
    StageSymbolProfile p;
    p.assetID = QStringLiteral("tvl.test.") + variant;
    p.family = family;
    p.variant = variant;
    p.width = 1000;
    p.depth = 1000;
    p.height = height;
    p.count = count;
    p.strings = strings;
    return p;
}

// A parent and the model the instrument dispatcher attached to it.
struct BuiltInstrument {
    std::unique_ptr<Scene3DNode> parent = std::make_unique<Scene3DNode>(QStringLiteral("item"));
    std::optional<double> height;
    Scene3DNode* model = nullptr; // the "instrument." node, null when nothing was attached
};

inline BuiltInstrument buildInstrument(Stage3DModels& kit, const StageSymbolProfile& profile)
{
    BuiltInstrument b;
    b.height = kit.addInstrumentModel(b.parent.get(), profile);
    if (!b.parent->children().empty()) b.model = b.parent->children().back().get();
    return b;
}

// Nodes below `root` whose name starts with `prefix` followed only by
// decimal digits ("drum-kit.rack-tom." finds "drum-kit.rack-tom.0" …).
inline int indexedCount(const Scene3DNode& root, const QString& prefix)
{
    int n = 0;
    for (const auto& child : root.children()) {
        if (child->name.startsWith(prefix) && child->name.size() > prefix.size()) {
            bool digits = true;
            for (qsizetype i = prefix.size(); i < child->name.size(); ++i)
                digits = digits && child->name[i].isDigit();
            n += digits ? 1 : 0;
        }
        n += indexedCount(*child, prefix);
    }
    return n;
}

// The origin of the first node named `name` below `root`, in root's space.
inline QVector3D partPosition(const Scene3DNode& root, const QString& name)
{
    const Scene3DNode* node = root.childNode(name);
    if (!node) {
        ADD_FAILURE() << "no node " << name.toStdString();
        return {};
    }
    return node->convertPosition({}, &root);
}

// Checks that a fitted model lies inside 0.98 of the footprint in x and z,
// rests on y 0 and reaches `height` exactly (bounds in the parent's space).
inline void expectFitted(const BuiltInstrument& b, double height, const std::string& what)
{
    ASSERT_TRUE(b.height) << what;
    ASSERT_NE(b.model, nullptr) << what;
    EXPECT_DOUBLE_EQ(*b.height, height) << what;
    auto bounds = Stage3DModels::instrumentModelBounds(*b.model);
    ASSERT_TRUE(bounds) << what;
    const QMatrix4x4 m = b.model->localTransform();
    const QVector3D lo = bounds->first;
    const QVector3D hi = bounds->second;
    // Scale and translation only: the corners map straight.
    const QVector3D a = m.map(lo);
    const QVector3D c = m.map(hi);
    constexpr float eps = 1e-4f;
    EXPECT_GE(a.x(), -0.49f - eps) << what;
    EXPECT_LE(c.x(), 0.49f + eps) << what;
    EXPECT_GE(a.z(), -0.49f - eps) << what;
    EXPECT_LE(c.z(), 0.49f + eps) << what;
    EXPECT_NEAR(a.y(), 0, eps) << what;
    EXPECT_NEAR(c.y(), height, eps * std::max(1.0, height)) << what;
    EXPECT_NEAR(a.x() + c.x(), 0, eps) << what;
    EXPECT_NEAR(a.z() + c.z(), 0, eps) << what;
}

} // namespace rivora::fixtures
