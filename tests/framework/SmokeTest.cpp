/*
 * Checks that the root tree's identifier converts to the text plugindata.
 */
#include "framework/processor/Identifiers.h"

#include <gtest/gtest.h>

TEST (Vocabulary, RootTypeText)
{
    EXPECT_EQ (tesk::id::plugindata.toString(), "plugindata");
}
