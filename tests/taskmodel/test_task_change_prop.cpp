// The change-of-properties object: its events around the runner's apply, the owner ID handed down to
// every change's meanings, and the stored rules of the changes.
#include "taskmodel/TaskChangeProp.h"

#include "foundation/Serializer.h"

#include <gtest/gtest.h>

using namespace kv;

namespace {

// Gives the object one event before and one after the execution, each with its type's name as
// function, so the words show which event fired and when. The sink keeps a reference to words,
// which must outlive its use, but its own copy of cancelOn. With an empty cancelOn no function
// name matches and the flag is set to false.
void Listen(TTaskChangeProp &c, QStringList &words, const QString &cancelOn = QString())
{
    for (TEventType k : {etBeforeExecute, etAfterExecute}) {
        TTaskEvent *e = c.Events()->Add();
        e->SetType(k);
        e->SetObjectID(2);
        e->SetFunction(k == etBeforeExecute ? QStringLiteral("etBeforeExecute") : QStringLiteral("etAfterExecute"));
    }
    c.SetSink([&words, cancelOn](QObject *, int, bool &cancel, QString &fn) {
        words << fn;
        cancel = fn == cancelOn;
    });
}

} // namespace

TEST(TaskChangeProp, ExecuteFiresAroundTheApply)
{
    struct Case {
        const char *name;
        QString cancelOn;
        bool applyFails;
        QStringList words;
        bool applied, callerCancelled;
    };
    // The two ways to stop differ for the caller. A failing apply suppresses the after event but
    // leaves the caller's flag false. A cancel in the before event skips the apply and does reach
    // the caller.
    const QList<Case> cases = {
        {"applied", {}, false, {"etBeforeExecute", "apply", "etAfterExecute"}, true, false},
        {"a failing change", {}, true, {"etBeforeExecute", "apply"}, true, false},
        {"cancelled before", QStringLiteral("etBeforeExecute"), false, {"etBeforeExecute"}, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TTaskChangeProp change;
        QStringList words;
        Listen(change, words, c.cancelOn);
        bool applied = false;
        change.OnApply = [&](TTaskChangeProp *sender, bool &cancel) {
            EXPECT_EQ(sender, &change);
            EXPECT_FALSE(cancel) << "the apply starts with a clear flag";
            words << QStringLiteral("apply");
            applied = true;
            cancel = c.applyFails;
        };
        bool cancel = false;
        change.CallFunction(QStringLiteral("Execute"), cancel);
        EXPECT_EQ(words, c.words);
        EXPECT_EQ(applied, c.applied);
        EXPECT_EQ(cancel, c.callerCancelled);
    }
    // This object has no OnApply, so there is nothing to wrap: even the before event stays silent.
    TTaskChangeProp idle;
    QStringList words;
    Listen(idle, words);
    bool cancel = false;
    idle.CallFunction(QStringLiteral("EXECUTE"), cancel);
    EXPECT_TRUE(words.isEmpty());
}

TEST(TaskChangeProp, OwnerIdAndStoredText)
{
    TTaskChangeProp change;
    change.SetOID(31); // the factory gives the ID before the text is read
    TChangePropItem *first = change.Items()->Add();
    first->SetObjectID(4);
    first->SetPropName(QStringLiteral("Font - Style"));
    first->Meanings()->SetValueType(pvtDeduct);
    first->Meanings()->Values()->AddItem(QStringLiteral("0"), QStringLiteral("fsBold"));
    TChangePropItem *second = change.Items()->Add();
    second->SetObjectID(5);
    second->SetPropName(QStringLiteral("Caption"));
    second->Meanings()->SetMeaningType(pmtObject);
    second->Meanings()->SetObjectID(9);
    second->Meanings()->SetObjectName(QStringLiteral("NAME"));
    // The 31 was set on the outer object alone. The items and their meanings, added afterwards,
    // get it through their owners, while the object IDs 4 and 5 remain their own.
    EXPECT_EQ(first->OID(), 31);
    EXPECT_EQ(first->Meanings()->OID(), 31);
    EXPECT_EQ(second->Meanings()->OID(), 31);

    const QString text = ObjectToText(&change);
    // Each item departs from the defaults in a different property: the first in its value type,
    // the second in its meaning type. So each non-default word appears in the text, and the
    // default of the other item must not.
    EXPECT_TRUE(text.contains(QStringLiteral("pvtDeduct")));
    EXPECT_TRUE(text.contains(QStringLiteral("pmtObject")));
    EXPECT_FALSE(text.contains(QStringLiteral("pmtConstant"))) << "defaults are not written";
    EXPECT_FALSE(text.contains(QStringLiteral("pvtAssign")));
    TTaskChangeProp back;
    ObjectFromText(&back, text);
    ASSERT_EQ(back.Items()->Count(), 2);
    EXPECT_EQ(back.Items()->GetItem(0)->PropName(), QStringLiteral("Font - Style"));
    EXPECT_EQ(back.Items()->GetItem(1)->Meanings()->ObjectName(), QStringLiteral("NAME"));
    // Writing the object that was read back must give the same text. This also covers stored
    // properties that are not compared one by one above, such as the deduct value and the object
    // IDs.
    EXPECT_EQ(ObjectToText(&back), text);
}
