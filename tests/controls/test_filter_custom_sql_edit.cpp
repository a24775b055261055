// The list SQL of filters: written as a nested object of its owner only with a text, names compared
// upper-cased against the argument as given, copies, unbound binds and the look-up by object.
#include "controls/FilterCustomSqlEdit.h"

#include "foundation/Serializer.h"

#include <gtest/gtest.h>

using namespace kv;

namespace {

// Holds the list SQL as a filter does, so that it is written as the filter's nested object.
class TListSqlHolder : public TNonVisualComponent {
    Q_OBJECT
    Q_PROPERTY(kv::TFilterCustomSQLEdit *CustomSQLText READ CustomSQLText)
public:
    TListSqlHolder() : TNonVisualComponent(nullptr), m_edit(new TFilterCustomSQLEdit(this)) {}
    TFilterCustomSQLEdit *CustomSQLText() const { return m_edit; }

private:
    TFilterCustomSQLEdit *m_edit;
};

} // namespace

TEST(FilterCustomSqlEdit, TextBindsCopiesAndLookUps)
{
    TListSqlHolder holder;
    EXPECT_FALSE(ObjectToText(&holder).contains(QLatin1String("<SQLText>")));
    holder.CustomSQLText()->SetSQLText(QStringLiteral("select id, name from goods where kind = :kind and :DEP = 1"));
    TFilterCustomSQLBind *kind = holder.CustomSQLText()->Binds()->Add();
    kind->SetName(QStringLiteral("kind"));
    kind->SetObjectID(36);
    TFilterCustomSQLBind *dep = holder.CustomSQLText()->Binds()->Add();
    dep->SetName(QStringLiteral("DEP"));
    dep->SetObjectName(QStringLiteral("ID"));
    const QString text = ObjectToText(&holder);
    EXPECT_TRUE(text.contains(QStringLiteral("<ObjectID>36</ObjectID>"))) << text.toStdString();
    TListSqlHolder copy;
    ObjectFromText(&copy, text);
    EXPECT_EQ(ObjectToText(&copy), text);

    const TFilterCustomSQLBinds *binds = copy.CustomSQLText()->Binds();
    struct Case {
        const char *name;
        bool exists;
    };
    for (const Case &c : {Case{"KIND", true}, Case{"kind", false}, Case{"DEP", true}, Case{"OTHER", false}})
        EXPECT_EQ(binds->Exists(QString::fromLatin1(c.name)), c.exists) << c.name;
    EXPECT_TRUE(binds->HasUnbound());
    EXPECT_EQ(binds->FindByObjectID(36), binds->GetItem(0));
    EXPECT_EQ(binds->FindByObjectID(0), binds->GetItem(1)) << "0 finds the first unbound bind";
    EXPECT_EQ(binds->FindByObjectID(7), nullptr);

    copy.CustomSQLText()->SetOID(41);
    EXPECT_EQ(binds->GetItem(0)->OID(), 41);
    EXPECT_EQ(copy.CustomSQLText()->Binds()->Add()->OID(), 41);

    TFilterCustomSQLBinds other;
    other.CopyFrom(holder.CustomSQLText()->Binds());
    ASSERT_EQ(other.Count(), 2);
    EXPECT_EQ(other.GetItem(0)->Name(), QStringLiteral("kind"));
    EXPECT_EQ(other.GetItem(0)->ObjectID(), 36);
    EXPECT_EQ(other.GetItem(1)->ObjectName(), QStringLiteral("ID"));
    TFilterCustomSQLBinds empty;
    other.CopyFrom(&empty);
    EXPECT_EQ(other.Count(), 0);
    EXPECT_FALSE(other.HasUnbound());
}

#include "test_filter_custom_sql_edit.moc"
