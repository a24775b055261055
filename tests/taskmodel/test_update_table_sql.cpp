/*
 * Checks the SQL text built for writing one attribute value back, without a database: key pairs
 * become bind names and three statements, while mismatched key lists or names of the wrong form
 * throw before a statement is returned.
 */
#include "taskmodel/UpdateTableSql.h"

#include "platform/core/Exceptions.h"
#include "tests/foundation/TestHost.h"

#include <gtest/gtest.h>

using namespace kv;


TEST(UpdateTableSql, KeysBindsAndStatements)
{
    kvtest::TTestHost host;
    // Keys pair with columns by position, and the space after the semicolon is dropped. A bind is
    // f_ plus the key without its dot, so a.kind becomes f_akind and is compared with kind.
    const TUpdateTableStatements st =
        BuildUpdateTableStatements(&host, "attr_tab", "a.id; a.kind", "obj_id;kind", "val", true);
    EXPECT_EQ(st.KeyBinds, (QStringList{"f_aid", "f_akind"}));
    EXPECT_EQ(st.Update, "update attr_tab set val = :VALUE where obj_id = :f_aid and kind = :f_akind");
    EXPECT_EQ(st.Insert, "insert into attr_tab (val,obj_id,kind) values(:VALUE,:f_aid,:f_akind)");
    EXPECT_EQ(st.Clear, "delete from attr_tab where obj_id = :f_aid and kind = :f_akind");
    EXPECT_TRUE(host.Boxes.isEmpty());

    // With the last argument false, clearing keeps the row and nulls the column instead of
    // deleting it.
    const TUpdateTableStatements nulling = BuildUpdateTableStatements(&host, "kv.attr", "id", "obj_id", "val", false);
    EXPECT_EQ(nulling.Clear, "update kv.attr set val = null where obj_id = :f_id");
}

TEST(UpdateTableSql, MismatchAndUnsafeNames)
{
    kvtest::TTestHost host;
    // either way round: shown once in the host's box, then the silent abort, so no statement is built
    for (auto [master, detail] : {std::pair{"a;b", "x"}, std::pair{"a", "x;y"}}) {
        // The host is shared by both rounds, so the box count of 1 holds only after emptying.
        host.Boxes.clear();
        EXPECT_THROW(BuildUpdateTableStatements(&host, "t", master, detail, "v", true), EAbort) << master << detail;
        ASSERT_EQ(host.Boxes.size(), 1);
        EXPECT_EQ(host.Boxes[0].Caption + "|" + host.Boxes[0].Text,
                  QString::fromUtf8("Внимание|Ошибка в функции TUpdateTable::UpdateValue\n"
                                    "Разное кол-во полей в MasterField и DetailField"));
        EXPECT_EQ(host.Boxes[0].Icon, TBoxIcon::Error);
    }

    for (const char *bad : {"t; drop table x", "t--", "1t", "t t", "\"t\""})
        EXPECT_THROW(BuildUpdateTableStatements(&host, bad, "a", "x", "v", true), Exception) << bad;
    EXPECT_THROW(BuildUpdateTableStatements(&host, "t", "a", "x=1 or 1", "v", true), Exception);
    EXPECT_THROW(BuildUpdateTableStatements(&host, "t", "a", "x", "v from y", true), Exception);
    // One dot, for schema and table, is accepted; a second is refused.
    EXPECT_TRUE(IsSafeSqlName("kv.attr_1$"));
    EXPECT_FALSE(IsSafeSqlName("a.b.c"));
}
