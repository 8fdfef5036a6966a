/*
 * Checks that a new project starts with exactly one layer.
 */
#include <RivoraCore/RivoraProject.h>
#include <gtest/gtest.h>
TEST(Smoke, Blank)
{
    EXPECT_EQ(rivora::RivoraProject::newDocument().layers.size(), 1);
}
