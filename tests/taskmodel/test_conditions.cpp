// Run conditions, field descriptions, option records, icon lists and sealed passwords.
#include "tests/taskmodel/PairPassword.h"
#include "taskmodel/Fields.h"
#include "taskmodel/IconData.h"
#include "taskmodel/IconLists.h"
#include "taskmodel/OptionRecords.h"
#include "foundation/PasswordSeal.h"
#include "taskmodel/RunConditions.h"
#include "taskmodel/Task.h"
#include "test_icons.h"

#include "foundation/Serializer.h"
#include "platform/core/Notifier.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>

using namespace kv;

namespace {

// Items P, Q, R with fixed results, fetched through the value closure by ObjectID.
struct Level {
    TRunConditionItems items;
    // Keyed by ObjectID, not by the item's own ID; an object that was never added reads as false.
    std::map<int, bool> results;
    QList<int> fetched;
    Level()
    {
        // The closure holds this, so a Level has to stay where it was built. A true pass settles
        // the item; with false its value is compared with the meanings, which is why the value is
        // cleared there.
        items.SetOnGetValue([this](TRunConditionItems *, TRunConditionItem *item, bool &pass) {
            fetched << item->ObjectID();
            pass = results[item->ObjectID()];
            if (!pass)
                item->SetValue(QVariant()); // compared: unassigned fails vctEqually
        });
    }
    // Group 0 is the top level; children of a group are added with the group's ID. The single
    // meaning "1" gives the comparison something that a cleared value cannot equal.
    void add(int objectId, TOperationType op, bool result, int group = 0)
    {
        TRunConditionItem *it = items.AddItem(group, op);
        it->SetObjectID(objectId);
        it->SetConditionType(TaskEnums::vctEqually);
        it->Meanings()->AddItem("1", "один");
        results[objectId] = result;
    }
};

class TTestTreeItem : public TCollectionItem {
    Q_OBJECT
    Q_PROPERTY(int ID MEMBER ID)
    Q_PROPERTY(int FK_ID MEMBER FK_ID)
    Q_PROPERTY(QString Caption MEMBER Caption)
    Q_PROPERTY(kv::TaskEnums::TReportTreeType Type MEMBER Type)
    Q_PROPERTY(bool Enabled MEMBER Enabled)
    Q_PROPERTY(kv::TRunConditionItems *Condition MEMBER Condition)
public:
    // Q_INVOKABLE lets the meta-object call this constructor, so an item can be created by code
    // that knows just its class description.
    Q_INVOKABLE explicit TTestTreeItem(TCollection *c = nullptr) : TCollectionItem(c), Condition(new TRunConditionItems(this)) {}
    int ID = 0, FK_ID = 0;
    QString Caption;
    TReportTreeType Type = rttNone;
    bool Enabled = true;
    TRunConditionItems *Condition;
};

TTestTreeItem *treeItem(TCollection &c, int id, int fk, TReportTreeType type, bool enabled = true)
{
    auto *it = c.AddItem<TTestTreeItem>();
    it->ID = id;
    it->FK_ID = fk;
    it->Type = type;
    it->Enabled = enabled;
    it->Caption = QStringLiteral("item %1").arg(id);
    return it;
}

// Collects the texts of notifications while it lives and puts the former notifier back when it
// goes. The notifier holds this, so the object must not be copied or outlive its scope.
struct Notes {
    QStringList texts;
    NotifierFn old;
    Notes() { old = SetNotifier([this](NotifyKind, const QString &, const QString &t) { texts << t; return true; }); }
    ~Notes() { SetNotifier(old); }
};

} // namespace

TEST(RunConditions, EvaluateTable)
{
    {   // P true, Q and false, R or true: true
        Level l;
        l.add(1, otNone, true);
        l.add(2, otAnd, false);
        l.add(3, otOr, true);
        EXPECT_TRUE(l.items.Evaluate(0));
    }
    {   // P true, Q or: Q is fetched, then true without fetching R
        Level l;
        l.add(1, otNone, true);
        l.add(2, otOr, false);
        l.add(3, otAnd, false);
        // The early stop decides the answer here, not just the number of fetches: folding on would
        // give (true or false) and false, which is false. Q is fetched first because an item is
        // read before its operator is applied.
        EXPECT_TRUE(l.items.Evaluate(0));
        EXPECT_EQ(l.fetched, (QList<int>{1, 2}));
    }
    {   // otIf after the first is fetched but changes nothing
        Level l;
        l.add(1, otNone, true);
        l.add(2, otIf, false);
        // Had otIf worked like otAnd, the false second item would have made this false.
        EXPECT_TRUE(l.items.Evaluate(0));
        EXPECT_EQ(l.fetched, (QList<int>{1, 2}));
    }
    {   // a group evaluates its children; an empty level is false
        Level l;
        // AddItem has already given the group its ID, so the children can name it as their parent
        // at once.
        TRunConditionItem *g = l.items.AddItem(0, otNone);
        g->SetGroup(true);
        l.add(1, otNone, true, g->ID());
        l.add(2, otAnd, false, g->ID());
        EXPECT_FALSE(l.items.Evaluate(0));
        EXPECT_FALSE(l.items.Evaluate(77));
        // Level g->ID() now holds the group itself beside its two children, so evaluating that
        // level comes back to the same level.
        g->SetFK_ID(g->ID()); // a group naming itself ends instead of recursing forever
        EXPECT_FALSE(l.items.Evaluate(g->ID()));
    }
}

// v1 > 10 and (v2 in (А, Б) or v3 is null and v6 is not null) or v4 like x and v5 < 0, folded left to right
// at each level; every row of values gives the result and the objects fetched, in order.
TEST(RunConditions, GroupsOverATableOfValues)
{
    TRunConditionItems items;
    std::map<int, QVariant> values;
    QList<int> fetched;
    // The pass argument is left alone, so each item is decided by comparing the value set here
    // with its condition type and meanings.
    items.SetOnGetValue([&](TRunConditionItems *, TRunConditionItem *item, bool &) {
        fetched << item->ObjectID();
        item->SetValue(values[item->ObjectID()]);
    });
    // Each meaning serves as both value and name, since this test looks at results and not at
    // texts.
    const auto add = [&](int group, TOperationType op, int objectId, TaskEnums::TValueConditionType type,
                         QStringList meanings) {
        TRunConditionItem *it = items.AddItem(group, op);
        it->SetObjectID(objectId);
        it->SetConditionType(type);
        for (const QString &m : meanings)
            it->Meanings()->AddItem(m, m);
        return it;
    };
    add(0, otNone, 1, TaskEnums::vctMore, {"10"});
    TRunConditionItem *g = items.AddItem(0, otAnd);
    g->SetGroup(true);
    add(g->ID(), otNone, 2, TaskEnums::vctEqually, {QString::fromUtf8("А"), QString::fromUtf8("Б")});
    add(g->ID(), otOr, 3, TaskEnums::vctIsNull, {});
    add(g->ID(), otAnd, 6, TaskEnums::vctIsNotNull, {});
    add(0, otOr, 4, TaskEnums::vctLike, {"x"});
    add(0, otAnd, 5, TaskEnums::vctLess, {"0"});

    // Row 1 traced: 5 > 10 is false, but the group is still evaluated: В is not in the list, v3 is
    // null and v6 is set, so it gives true. False and true is false, "axb" contains x and turns it
    // true, and -1 < 0 keeps it true. A false left side of an "and" thus does not skip the fetches
    // to its right.
    struct Row {
        QVariantList v; // objects 1..6
        bool result;
        QList<int> fetched;
    };
    const QVariant null;
    // In row 2 the group is true through Б and stops at object 3, so the null in v6 is not looked
    // at. The result is still false: 5 > 10 fails, "y" has no x, and the final "and" cannot raise
    // false to true.
    const std::vector<Row> rows = {
        // the group's OR ends the group at once; the top-level OR then ends everything
        {{15, QString::fromUtf8("А"), null, "y", 1, 1}, true, {1, 2, 3, 4}},
        {{5, QString::fromUtf8("В"), null, "axb", -1, 7}, true, {1, 2, 3, 6, 4, 5}},
        {{5, QString::fromUtf8("Б"), 1, "y", -1, null}, false, {1, 2, 3, 4, 5}},
        {{20, QString::fromUtf8("В"), 2, "x", 3, 1}, false, {1, 2, 3, 6, 4, 5}},
        {{20, QString::fromUtf8("В"), null, "x", -3, 1}, true, {1, 2, 3, 6, 4}},
    };
    for (size_t r = 0; r < rows.size(); ++r) {
        SCOPED_TRACE(r);
        // The list counts from 0, the objects from 1.
        for (int i = 0; i < 6; ++i)
            values[i + 1] = rows[r].v[i];
        // Without this the fetches of the row before would stand in front of this row's list.
        fetched.clear();
        EXPECT_EQ(items.Evaluate(0), rows[r].result);
        EXPECT_EQ(fetched, rows[r].fetched);
    }
}

TEST(RunConditions, CheckTextCopyAndIds)
{
    TRunConditionItems items;
    TRunConditionItem *c = items.AddItem(0, otNone);
    EXPECT_EQ(c->ID(), 1);
    c->SetConditionType(TaskEnums::vctEqually);
    c->Meanings()->AddItem("1", "один");
    c->Meanings()->AddItem("2", "два");
    c->SetValue(2); // two meanings: compared as "contains" against "1,2"
    EXPECT_TRUE(c->Check());
    c->SetValue(3);
    EXPECT_FALSE(c->Check());
    c->SetConditionType(TaskEnums::vctNotEqually);
    EXPECT_TRUE(c->Check());
    // Leaves the one meaning "1", so its name stands without brackets in the texts built below.
    c->Meanings()->DeleteValue("2");
    EXPECT_EQ(c->Meanings()->Count(), 1);

    TRunConditionItem *d = items.AddItem(0, otAnd);
    d->SetConditionType(TaskEnums::vctIsNull);
    d->SetValueName("PRICE");
    EXPECT_EQ(d->ID(), 2);

    // texts come from the task handed in
    TTask task;
    // This row gives condition d its subject: ObjectID 5 finds the caption Заказы, and the value
    // name PRICE follows it. Condition c names no object and stays (None) -> (None) even with the
    // task at hand.
    TTaskCollectionObject *row = task.Objects()->Add();
    row->SetID(5);
    row->SetType(obtDataSet);
    row->SetCaption(QStringLiteral("Заказы"));
    d->SetObjectID(5);
    EXPECT_EQ(d->GetConditionText(&task), QString::fromUtf8("И [Заказы -> PRICE] <пусто>"));
    QString text;
    // The second argument is put between the conditions, the third is the level to start from.
    items.BuildText(text, " ", 0, &task);
    EXPECT_EQ(text, QString::fromUtf8("[(None) -> (None)] <не равно> один И [Заказы -> PRICE] <пусто>"));
    // without a task every subject is missing
    EXPECT_EQ(d->GetConditionText(), QString::fromUtf8("И [(None) -> (None)] <пусто>"));
    // d still holds ObjectID 5 and the value name PRICE, yet both parts read (None): the value
    // name is shown once its object has been found.
    EXPECT_EQ(d->GetConditionText(nullptr), QString::fromUtf8("И [(None) -> (None)] <пусто>"));
    QString without;
    items.BuildText(without, " ", 0, nullptr);
    EXPECT_EQ(without, QString::fromUtf8("[(None) -> (None)] <не равно> один И [(None) -> (None)] <пусто>"));

    TRunConditionItems copy;
    // An item put in beforehand: the count of 2 after the copy shows that the target's old items
    // are replaced and not added to.
    copy.AddItem(0, otNone);
    CopyRunConditions(&items, &copy);
    ASSERT_EQ(copy.Count(), 2);
    EXPECT_EQ(copy.GetItem(1)->ValueName(), "PRICE");
    EXPECT_EQ(copy.GetItem(1)->OperationType(), otAnd);
    EXPECT_FALSE(copy.GetItem(0)->Value().isValid()); // values are not copied
    EXPECT_EQ(copy.GetItem(0)->Meanings()->GetItem(0)->Name(), QString::fromUtf8("один"));

    // stored form: defaults left out, Value only when it holds one
    EXPECT_EQ(ObjectToText(copy.GetItem(1)),
              "<TRunConditionItem>\n\t<ID>2</ID>\n\t<OperationType>otAnd</OperationType>\n"
              "\t<ConditionType>vctIsNull</ConditionType>\n\t<ValueName>PRICE</ValueName>\n\t<ObjectID>5</ObjectID>\n"
              "</TRunConditionItem>");
}

TEST(RunConditions, FilterReportTree)
{
    auto source = std::unique_ptr<TCollection>(TCollection::Make<TTestTreeItem>());
    // folder 1 whose first child is an empty folder 2; template 3 in folder 1; disabled template 4
    treeItem(*source, 1, 0, rttFolder);
    treeItem(*source, 2, 1, rttFolder);
    treeItem(*source, 3, 1, rttTemplate);
    treeItem(*source, 4, 0, rttTemplate, false);
    auto target = std::unique_ptr<TCollection>(TCollection::Make<TTestTreeItem>());
    // The result 2 stands for a single template left, 1 for several to choose from as in the case
    // below, and 0 for none. Both folders are dropped, folder 1 too although template 3 stands in
    // it. Template 3 has no conditions and passes, while Evaluate on an empty level gives false,
    // so the two cases must be kept apart.
    EXPECT_EQ(FilterReportTree(source.get(), target.get()), 2);
    ASSERT_EQ(target->Count(), 1);
    EXPECT_EQ(target->ItemAs<TTestTreeItem>(0)->ID, 3);
    EXPECT_EQ(target->ItemAs<TTestTreeItem>(0)->Caption, "item 3");

    // a failing condition drops a template; two passing templates give 1
    auto more = std::unique_ptr<TCollection>(TCollection::Make<TTestTreeItem>());
    treeItem(*more, 1, 0, rttTemplate);
    treeItem(*more, 2, 0, rttTemplate);
    TTestTreeItem *failing = treeItem(*more, 3, 0, rttTemplate);
    // No value closure is set on these conditions, so the value stays unassigned and "is not null"
    // fails.
    TRunConditionItem *never = failing->Condition->AddItem(0, otNone);
    never->SetConditionType(TaskEnums::vctIsNotNull);
    auto out = std::unique_ptr<TCollection>(TCollection::Make<TTestTreeItem>());
    EXPECT_EQ(FilterReportTree(more.get(), out.get()), 1);
    EXPECT_EQ(out->Count(), 2);
    auto empty = std::unique_ptr<TCollection>(TCollection::Make<TTestTreeItem>());
    // out was filled by the call before, so the 0 speaks for the empty source and not for what the
    // target held.
    EXPECT_EQ(FilterReportTree(empty.get(), out.get()), 0);
}

TEST(Fields, StoredFormAndTexts)
{
    TTaskFields fields;
    // Set before the field is added: the field takes the ID over and hands it on to its lookup
    // group and events.
    fields.SetOID(18);
    TTaskField *f = fields.AddField("NAME", cftString, ltNone);
    EXPECT_EQ(f->OID(), 18);
    EXPECT_EQ(f->LookupGroup()->OID(), 18);
    EXPECT_EQ(f->Events()->OID(), 18);
    EXPECT_EQ(f->AttrOptions()->OID(), 0); // not handed the ID
    EXPECT_EQ(ObjectToText(f), "<TTaskField>\n\t<FieldType>cftString</FieldType>\n\t<FieldName>NAME</FieldName>\n</TTaskField>");
    EXPECT_EQ(f->GetDisplayText(), "NAME");
    // A label equal to the field name counts as no label, otherwise the text would read "NAME
    // (NAME)".
    f->SetDisplayLabel("NAME");
    EXPECT_EQ(f->GetDisplayText(), "NAME");
    f->SetDisplayLabel(QStringLiteral("Имя"));
    EXPECT_EQ(f->GetDisplayText(), QString::fromUtf8("Имя  (NAME)"));
    EXPECT_EQ(f->GetLookupFieldName(), "L_NAME");
    EXPECT_EQ(f->GetNullExpression(), "to_char(null)");
    // A select item brings its own leading comma and line break, so it can be appended straight to
    // a select list. Without a script or table the column is a null in the field's type, here
    // to_char(null) for a string.
    EXPECT_EQ(f->AttrOptions()->GetSelectItem(f, false), ",\nto_char(null) as NAME");
    // The outer spaces are trimmed and the script is wrapped in brackets as a subquery. With true
    // as the second argument the script is passed over and the typed null is selected instead.
    f->AttrOptions()->SetSQLScript("  select 1 from dual ");
    EXPECT_EQ(f->AttrOptions()->GetSelectItem(f, false), ",\n(select 1 from dual) as NAME");
    EXPECT_EQ(f->AttrOptions()->GetSelectItem(f, true), ",\nto_char(null) as NAME");
    // The script is emptied so that the subquery below can come from the update table alone.
    f->AttrOptions()->SetSQLScript(QString());
    TUpdateTable *t = f->AttrOptions()->UpdateTable();
    t->SetTableName("attr");
    // Master and detail fields are lists split at ";" and paired by position: obj_id goes with
    // a.id and kind with a.kind. Both lists therefore need the same order.
    t->SetMasterField("a.id;a.kind");
    t->SetDetailField("obj_id;kind");
    t->SetFieldName("val");
    EXPECT_TRUE(f->AttrOptions()->IsActive());
    EXPECT_EQ(f->AttrOptions()->GetSelectItem(f, false).toStdString(),
              ",\n(select val from attr where obj_id = a.id and kind = a.kind) as NAME");

    f->SetDisable(true);
    f->LookupGroup()->SetLookupType(ltDic);
    f->LookupGroup()->SetLookupNum(4);
    // Being disabled outweighs the dictionary lookup: f shows picture 1, while its enabled copy
    // below shows 111.
    EXPECT_EQ(f->GetImageIndex(), 1);
    // cftNone keeps the field type of the source, so the copy is a string field again.
    TTaskField *copy = fields.AddCopy(f, "NAME2", cftNone, QString());
    EXPECT_FALSE(copy->Disable()); // a copy is enabled
    EXPECT_EQ(copy->FieldType(), cftString);
    EXPECT_EQ(copy->DisplayLabel(), QString::fromUtf8("Имя"));
    EXPECT_EQ(copy->GetImageIndex(), 111);
    EXPECT_EQ(copy->AttrOptions()->UpdateTable()->MasterField(), "a.id;a.kind");
    EXPECT_EQ(fields.FindByName("NAME2"), copy);
    // Field names are matched with their case.
    EXPECT_EQ(fields.FindByName("name2"), nullptr);
    std::unique_ptr<TStringList> list(fields.GetFieldList());
    // Two fields are held by now, NAME disabled and NAME2 enabled, and one name is listed.
    EXPECT_EQ(list->Count(), 1);

    TTaskDataSetBinds binds;
    // Currency and blob share the code 5 with strings; the other types listed have codes of their
    // own.
    const std::vector<std::pair<TCreateFieldType, int>> types = {
        {cftFloat, 4}, {cftDate, 12}, {cftInteger, 3}, {cftObject, 108}, {cftCurrency, 5}, {cftBlob, 5}, {cftString, 5}};
    for (auto [type, code] : types) {
        TTaskDataSetBind *b = binds.Add();
        b->SetType(type);
        EXPECT_EQ(b->GetOracleType(), code);
    }
    TTaskAgrOptions agr;
    // Only sum and min of these give a function name; the last three give an empty one, so a
    // caller has to check before building a call from it.
    for (auto [type, name] : std::vector<std::pair<TAgrType, const char *>>{
             {agrSum, "sum"}, {agrMin, "min"}, {agrVariable, ""}, {agrCustom, ""}, {agrNone, ""}}) {
        agr.SetType(type);
        EXPECT_EQ(agr.GetFunctionName(), QLatin1String(name));
    }
}

TEST(OptionRecords, StoredRulesAndHelpers)
{
    // IsEmpty asks whether there is an entry that can be used, not whether there are entries: one
    // counts when it is enabled and has both a host and a file name.
    TUpdateOptions upd;
    EXPECT_TRUE(upd.IsEmpty());
    TUpdateURLItem *u = upd.URLItems()->Add();
    u->SetHost("http://a");
    EXPECT_TRUE(upd.IsEmpty()); // no file name
    u->SetFileName("v.version");
    EXPECT_FALSE(upd.IsEmpty());
    u->SetEnabled(false);
    EXPECT_TRUE(upd.IsEmpty());
    // A slash is added when the host lacks one and not doubled when it is there.
    EXPECT_EQ(u->GetBaseURL(), "http://a/");
    u->SetHost("http://a/");
    EXPECT_EQ(u->GetBaseURL(), "http://a/");

    TSendURLItems send;
    send.Add()->SetHost("first");
    TSendURLItems other;
    other.Add()->SetHost("on");
    other.Add()->SetHost(QString());
    TSendURLItem *off = other.Add();
    off->SetHost("off");
    off->SetEnabled(false);
    // Appends to what is held: "first" stays and "on" joins it, while the entry without a host and
    // the disabled one are skipped, which makes 2.
    send.AddEnabled(&other);
    ASSERT_EQ(send.Count(), 2);
    EXPECT_EQ(send.GetItem(1)->Host(), "on");
    EXPECT_EQ(ObjectToText(send.GetItem(1)), "<TSendURLItem>\n\t<Host>on</Host>\n</TSendURLItem>");
    EXPECT_EQ(ObjectToText(off), "<TSendURLItem>\n\t<Host>off</Host>\n\t<Enabled>false</Enabled>\n</TSendURLItem>");

    TExpOptions exp;
    EXPECT_TRUE(exp.IsIncomplete());
    exp.SetHost("db");
    exp.SetUser("u");
    exp.SetPass("p");
    EXPECT_FALSE(exp.IsIncomplete());

    TDomainOptions dom;
    // The start and the end of the default block are compared, so the caption between them may
    // change without breaking this test.
    EXPECT_TRUE(dom.CaptionSQLText().startsWith("declare\r\nbegin\r\n  :NAME := '"));
    EXPECT_TRUE(dom.CaptionSQLText().endsWith(":IMAGE_INDEX := -1;\r\nend;"));
}

TEST(Passwords, SealedUnderTheInstallationKey)
{
    QByteArray key(32, 'k');
    // The source reads the variable key at each call, so assigning to key further down is enough
    // to play another installation. The former source is kept because the setting is shared by the
    // whole process.
    PasswordKeySource old = SetPasswordKeySource([&] { return key; });
    const QString sealed = SealPassword(QStringLiteral("секрет"));
    EXPECT_TRUE(IsSealedPassword(sealed));
    EXPECT_FALSE(sealed.contains(QStringLiteral("секрет")));
    EXPECT_NE(SealPassword(QStringLiteral("секрет")), sealed); // a fresh nonce every time
    EXPECT_EQ(UnsealPassword(sealed), QStringLiteral("секрет"));
    EXPECT_EQ(SealPassword(QString()), QString());
    {   // a scrambled text of another installation: empty, with a warning, never guessed
        Notes notes;
        // A text without the mark of a sealed password gives an empty result and one note. The
        // empty text after it is no error and adds none, so the count stays at 1.
        EXPECT_EQ(UnsealPassword("4A1F0C77E2"), QString());
        EXPECT_EQ(notes.texts.size(), 1);
        EXPECT_EQ(UnsealPassword(QString()), QString());
        EXPECT_EQ(notes.texts.size(), 1);
    }

    TLogonParam logon;
    logon.SetUser("loader");
    // SetPassword seals what it is given, so Pass() returns the sealed text and the plain one has
    // to be opened through the pair's own log-on.
    logon.SetPassword("pw");
    EXPECT_TRUE(IsSealedPassword(logon.Pass()));
    EXPECT_EQ(kvtest::PairPassword(logon), "pw");
    EXPECT_TRUE(logon.IsGiven());

    key = QByteArray(32, 'x'); // another installation's key
    EXPECT_THROW(UnsealPassword(sealed), EConvertError);
    // A marked text with a damaged body throws like one sealed under another key; it does not end
    // in an empty password and a note as the unmarked text did.
    EXPECT_THROW(UnsealPassword("$kvsb1$AAAA"), EConvertError);
    // Checks above this line use EXPECT, which carries on after a failure. An ASSERT would return
    // before the former key source is back.
    SetPasswordKeySource(old);
}

TEST(IconLists, AddReplaceSizesAndLibraryFiles)
{
    QTemporaryDir dir;
    // The QFile goes out of scope on return, which closes it, so the bytes are on disk before the
    // path is used.
    const auto write = [&](const QString &name, const QByteArray &bytes) {
        QFile f(dir.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return f.fileName();
    };
    const QString ico16 = write("a.ico", kvtest::IcoBytes(16));
    const QString ico32 = write("b.ico", kvtest::IcoBytes(32));
    const QString bad = write("c.ico", "not an icon");

    TImageListItems lists;
    QList<TImageListItem *> changed;
    lists.SetOnChange([&](TImageListItem *i) { changed << i; });
    TImageListItem *l1 = lists.AddList("one", 16, 16);
    lists.Add()->SetID(2);
    lists.Add()->SetID(5);
    EXPECT_EQ(l1->ID(), 1);
    // The new ID is the highest one plus 1, not the count plus 1: after 1, 2 and 5 it is 6, where
    // 4 would follow from counting.
    EXPECT_EQ(lists.AddList("x", 16, 16)->ID(), 6);

    Notes notes;
    // Position -1 appends. A readable icon of the wrong size is refused with a note and false;
    // bytes that are no icon throw, as the next case shows.
    EXPECT_FALSE(l1->AddIconFile(ico32, -1));
    ASSERT_EQ(notes.texts.size(), 1);
    EXPECT_EQ(notes.texts[0], QString::fromUtf8("Высота загружаемой иконки (32) отличается от указанной в настройках списка (16)"));
    EXPECT_EQ(l1->ImageItems()->Count(), 0);
    EXPECT_THROW(l1->AddIconFile(bad, -1), EInvalidGraphic);

    changed.clear();
    EXPECT_TRUE(l1->AddIconFile(ico16, -1));
    EXPECT_TRUE(l1->AddIconFile(ico16, -1));
    EXPECT_TRUE(l1->AddIconFile(ico16, 0)); // replaces, keeps the count
    EXPECT_EQ(l1->ImageItems()->Count(), 2);
    // Two icons were added and one replaced: three reports for a count of 2.
    EXPECT_EQ(changed.size(), 3);
    EXPECT_EQ(l1->GetCaption(), "1 - (16x16) one");

    const QString back = dir.filePath("back.ico");
    l1->SaveIconToFile(back, 1);
    QFile f(back);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QFile original(ico16);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    // The saved file equals the loaded one byte for byte, so the list keeps the icon file itself
    // and not a picture made from it.
    EXPECT_EQ(f.readAll(), original.readAll());

    const QString lib = dir.filePath("lib.ikvn");
    l1->SaveToFile(lib);
    TTask other;
    // Size, name and ID differ from those of the saved list, so the checks below can tell what
    // came from the file and what stayed.
    TImageListItem *target = other.Options()->ImageListItems()->AddList("empty", 32, 32);
    target->SetID(9);
    target->LoadFromFile(lib);
    EXPECT_EQ(target->ID(), 9); // keeps its own ID
    EXPECT_EQ(target->Width(), 16);
    EXPECT_EQ(target->Name(), "one");
    ASSERT_EQ(target->ImageItems()->Count(), 2);
    EXPECT_EQ(target->ImageItems()->GetItem(1)->Data(), l1->ImageItems()->GetItem(1)->Data());
    // The pictures are built from the stored icon data by this call, so it comes before Images()
    // is read.
    target->UpdateImages();
    EXPECT_EQ(target->Images().Images.size(), 2);

    l1->DeleteIcon(0);
    EXPECT_EQ(l1->ImageItems()->Count(), 1);
    changed.clear();
    lists.DeleteList(l1);
    EXPECT_EQ(changed.size(), 1);
    EXPECT_EQ(lists.FindByID(1), nullptr);
}

TEST(ImageLists, SizesFromATextStopAt256Pixels)
{
    // a hostile text asks for icons 100,000 pixels a side: every picture would take 40 GB
    TTask task;
    TImageListItem *list = task.Options()->ImageListItems()->AddList("huge", 16, 16);
    list->ImageItems()->Add()->SetData(EncodeIconBase64(kvtest::IcoBytes(16)));
    list->SetWidth(100000);
    list->SetHeight(100000);
    // The limit is applied while the pictures are built: each side is cut to 256 and the 16 pixel
    // icon comes out at that size.
    list->UpdateImages();
    EXPECT_EQ(list->Images().Width, 256);
    EXPECT_EQ(list->Images().Height, 256);
    ASSERT_EQ(list->Images().Images.size(), 1);
    EXPECT_EQ(list->Images().Images[0].size(), QSize(256, 256));
    EXPECT_EQ(list->Width(), 100000) << "the text itself is kept as it was";
}

// An entry whose own header says it is larger than the list is refused before it is decoded: a planted
// PNG of 5600 pixels a side in a few kilobytes never becomes a picture; one of the list's size still does.
TEST(ImageLists, AnEntryLargerThanTheListIsRefusedByItsHeader)
{
    const QByteArray planted = kvtest::IcoWithPngEntry(5600);
    // Keeps the sample honest: the file is small, so its length cannot be the reason for the
    // refusal.
    ASSERT_LT(planted.size(), 200 * 1024);
    EXPECT_THROW(DecodeIcon(planted), EInvalidGraphic);
    EXPECT_EQ(DecodeIcon(kvtest::IcoWithPngEntry(16)).size(), QSize(16, 16));
    // The second argument lowers the limit: 32 pixels are too many for 16, even though the icon
    // itself is quite ordinary.
    EXPECT_THROW(DecodeIcon(kvtest::IcoWithPngEntry(32), 16), EInvalidGraphic);

    TTask task;
    TImageListItem *list = task.Options()->ImageListItems()->AddList("planted", 16, 16);
    list->ImageItems()->Add()->SetData(EncodeIconBase64(planted));
    list->ImageItems()->Add()->SetData(EncodeIconBase64(kvtest::IcoWithPngEntry(16)));
    list->UpdateImages();
    // A refused entry still takes up its position as a null picture. If it were left out, the
    // second icon would move to index 0 and references by index would show the wrong one.
    ASSERT_EQ(list->Images().Images.size(), 2);
    EXPECT_TRUE(list->Images().Images[0].isNull()) << "the planted entry keeps its place, empty";
    EXPECT_EQ(list->Images().Images[1].size(), QSize(16, 16));

    // a file of that kind is not taken into a list either
    QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral("planted.ico")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Bytes 6 and 7 of an icon file are the width and height in its first directory entry. Set to
    // 16 they match the list, while the PNG inside still says 5600, so the directory alone cannot
    // be relied on.
    f.write(kvtest::IcoWithPngEntry(5600).replace(6, 2, QByteArray(2, char(16))));
    f.close();
    EXPECT_THROW(list->AddIconFile(f.fileName(), -1), EInvalidGraphic);
    // The refused file leaves no half-added item behind.
    EXPECT_EQ(list->ImageItems()->Count(), 2);
}

#include "test_conditions.moc"
