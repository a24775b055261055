// The statement headers stand on their own: this file includes them without the session header,
// so a member that needs the complete session class breaks the build here.
#include "platform/db/DbPackage.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbScript.h"

#include <gtest/gtest.h>

using namespace kv;

TEST(DbHeaders, SessionAccessorsWorkWithoutTheSessionHeader)
{
    TDbScript script;
    TDbPackage package;
    TDbQuery query;
    script.SetSession(nullptr);
    package.SetSession(nullptr);
    query.SetSession(nullptr);
    EXPECT_EQ(script.Session(), nullptr);
    EXPECT_EQ(package.Session(), nullptr);
    EXPECT_EQ(query.Session(), nullptr);
}
