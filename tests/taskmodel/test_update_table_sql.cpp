#include "taskmodel/UpdateTableSql.h"

#include "platform/core/Exceptions.h"
#include "platform/core/Notifier.h"

#include <gtest/gtest.h>

using namespace kv;

namespace {
struct CapturedNotes {
    QStringList texts;
    NotifierFn old;
    CapturedNotes()
    {
        old = SetNotifier([this](NotifyKind, const QString &caption, const QString &text) {
            texts << caption + "|" + text;
            return true;
        });
    }
    ~CapturedNotes() { SetNotifier(old); }
};
} // namespace

TEST(UpdateTableSql, KeysBindsAndStatements)
{
    CapturedNotes notes;
    const TUpdateTableStatements st =
        BuildUpdateTableStatements("attr_tab", "a.id; a.kind", "obj_id;kind", "val", true);
    EXPECT_EQ(st.KeyBinds, (QStringList{"f_aid", "f_akind"}));
    EXPECT_EQ(st.Update, "update attr_tab set val = :VALUE where obj_id = :f_aid and kind = :f_akind");
    EXPECT_EQ(st.Insert, "insert into attr_tab (val,obj_id,kind) values(:VALUE,:f_aid,:f_akind)");
    EXPECT_EQ(st.Clear, "delete from attr_tab where obj_id = :f_aid and kind = :f_akind");
    EXPECT_TRUE(notes.texts.isEmpty());

    const TUpdateTableStatements nulling = BuildUpdateTableStatements("kv.attr", "id", "obj_id", "val", false);
    EXPECT_EQ(nulling.Clear, "update kv.attr set val = null where obj_id = :f_id");
}

TEST(UpdateTableSql, MismatchAndUnsafeNames)
{
    CapturedNotes notes;
    // either way round: shown once, then the silent abort, so no statement is built
    for (auto [master, detail] : {std::pair{"a;b", "x"}, std::pair{"a", "x;y"}}) {
        notes.texts.clear();
        EXPECT_THROW(BuildUpdateTableStatements("t", master, detail, "v", true), EAbort) << master << detail;
        ASSERT_EQ(notes.texts.size(), 1);
        EXPECT_EQ(notes.texts[0], QString::fromUtf8("Внимание|Ошибка в функции TUpdateTable::UpdateValue\n"
                                                    "Разное кол-во полей в MasterField и DetailField"));
    }

    for (const char *bad : {"t; drop table x", "t--", "1t", "t t", "\"t\""})
        EXPECT_THROW(BuildUpdateTableStatements(bad, "a", "x", "v", true), Exception) << bad;
    EXPECT_THROW(BuildUpdateTableStatements("t", "a", "x=1 or 1", "v", true), Exception);
    EXPECT_THROW(BuildUpdateTableStatements("t", "a", "x", "v from y", true), Exception);
    EXPECT_TRUE(IsSafeSqlName("kv.attr_1$"));
    EXPECT_FALSE(IsSafeSqlName("a.b.c"));
}
