/*
 * Writes a component holding an SQL text and its named binds to the object text format, reads that
 * into a second holder and expects the same text again. The reloaded copy then shows how bind
 * names are looked up and how the owner's ID spreads to its binds. Last, a bind list is copied on
 * its own and emptied by copying an empty one.
 */
#include "controls/TaskSqlEdit.h"

#include "foundation/Serializer.h"

#include <gtest/gtest.h>

using namespace kv;

namespace {

// Holds a text as the task objects do, so that it is written as their nested object.
class TSqlHolder : public TNonVisualComponent {
    Q_OBJECT
    Q_PROPERTY(kv::TTaskSQLEdit *FileName READ FileName)
public:
    TSqlHolder() : TNonVisualComponent(nullptr), m_edit(new TTaskSQLEdit(this)) {}
    TTaskSQLEdit *FileName() const { return m_edit; }

private:
    TTaskSQLEdit *m_edit;
};

} // namespace

TEST(TaskSqlEdit, WritesItsTextAndBindsOnlyWhenThereAreAny)
{
    TSqlHolder holder;
    // With no text and no binds the whole nested property is left out, so this check has to come
    // before the text is set.
    EXPECT_FALSE(ObjectToText(&holder).contains(QLatin1String("FileName")));
    holder.FileName()->SetSQLText(QStringLiteral("select :A || :b"));
    TTaskSQLEditBind *a = holder.FileName()->Binds()->Add();
    a->SetName(QStringLiteral("A"));
    a->SetObjectID(3);
    TTaskSQLEditBind *b = holder.FileName()->Binds()->Add();
    b->SetName(QStringLiteral("b"));
    b->SetObjectName(QStringLiteral("FIELD"));
    const QString text = ObjectToText(&holder);
    EXPECT_TRUE(text.contains(QStringLiteral("<SQLText>select :A || :b</SQLText>")));
    TSqlHolder copy;
    ObjectFromText(&copy, text);
    EXPECT_EQ(ObjectToText(&copy), text);

    // Upper-cased names compared with the argument as given.
    const TTaskSQLEditBinds *binds = copy.FileName()->Binds();
    EXPECT_TRUE(binds->Exists(QStringLiteral("A")));
    // The stored b is raised to B before the comparison, so B is found and b is not.
    EXPECT_TRUE(binds->Exists(QStringLiteral("B")));
    EXPECT_FALSE(binds->Exists(QStringLiteral("b")));
    EXPECT_TRUE(binds->HasUnbound());

    // The owner's ID reaches the binds held and those added later.
    copy.FileName()->SetOID(21);
    EXPECT_EQ(binds->GetItem(0)->OID(), 21);
    EXPECT_EQ(copy.FileName()->Binds()->Add()->OID(), 21);

    TTaskSQLEditBinds other;
    other.CopyFrom(holder.FileName()->Binds());
    ASSERT_EQ(other.Count(), 2);
    EXPECT_EQ(other.GetItem(1)->Name(), QStringLiteral("b"));
    EXPECT_EQ(other.GetItem(1)->ObjectName(), QStringLiteral("FIELD"));
    EXPECT_EQ(other.GetItem(0)->ObjectID(), 3);
    TTaskSQLEditBinds empty;
    other.CopyFrom(&empty);
    // CopyFrom replaces what the list held, so the count falls from 2 to 0.
    EXPECT_EQ(other.Count(), 0);
    EXPECT_FALSE(other.HasUnbound());
}

#include "test_task_sql_edit.moc"
