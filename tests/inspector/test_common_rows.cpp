// The common rows of several selected objects: for a table of selections (one object, one class, mixed classes,
// grids, panels, data sets, records of other classes, shown and hidden names, an editor that serves one object
// only) they are the rows, editors, objects and values that every object's full list intersected and merged gives.
#include "CommonRows.h"
#include "InspectorEnv.h"
#include "SampleObjects.h"

#include "platform/core/ClassRegistry.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/StdCtrls.h"
#include "taskmodel/Fields.h"
#include "taskmodel/TaskDataSet.h"

#include <functional>

namespace kvtest {

namespace {

using namespace kv;

// Two views of one feature: a table of selections compares the inspector's common rows with the
// merge of full lists, and a second test types into such rows and looks at the objects behind
// them. SetUp adds the editors that serve one object only, which several cases depend on, and the
// helpers build inspected objects on Form.
class CommonRowsTest : public InspectorTest {
protected:
    void SetUp() override
    {
        InspectorTest::SetUp();
        // The editor registry outlives a test while SetUp runs before each one, so the flag keeps
        // the same editors from being registered again by the second test.
        static bool registered = false;
        if (!registered) {
            // dialogs that serve one object: such an object first keeps no such row, another one is left out of it
            for (const QMetaObject *cls : {&TOneObjectNote::staticMetaObject, &TOneObjectRecord::staticMetaObject})
                GetPropertyEditors()->Register(TTypeInfo(), cls, EditorClassOf<TMStrDlgProperty>, QStringLiteral("Note"));
            // Here the whole Record row gets the one-object dialog, not a Note inside it, so a
            // holder of this class drops out of the row together with its nested rows.
            GetPropertyEditors()->Register(TTypeInfo(), &TWholeRecordHolder::staticMetaObject, EditorClassOf<TMStrDlgProperty>,
                                           QStringLiteral("Record"));
            registered = true;
        }
    }
    // A class name that cannot be created is recorded as a failure under that name, but the test
    // goes on and the caller gets the null.
    QObject *Make(const char *className)
    {
        QObject *o = CreateObject(QLatin1String(className), Form);
        EXPECT_NE(o, nullptr) << className;
        return o;
    }
    // Fields are named from F0 upwards, so data sets of 3 and 5 fields share F0 to F2 and differ
    // in how many follow.
    TTaskDataSet *DataSet(int fields)
    {
        auto *ds = qobject_cast<TTaskDataSet *>(Make("TTaskDataSet"));
        for (int i = 0; i < fields; ++i) {
            TTaskField *f = ds->BaseFields()->Add();
            f->SetFieldName(QStringLiteral("F%1").arg(i));
        }
        return ds;
    }
};

TEST_F(CommonRowsTest, AreTheRowsOfTheMergedFullListsForEverySelection)
{
    // The first two panels get Tag 7 and later ones their index: four panels carry 7, 7, 2, 3. One
    // selection thus holds both equal and differing values of a property.
    auto panels = [this](int n) {
        std::vector<TListObjects> out;
        for (int i = 0; i < n; ++i) {
            auto *p = Make("TTaskPanel");
            SetOrdProp(p, "Tag", i < 2 ? 7 : i);
            out.push_back({p, {}, {}});
        }
        return out;
    };
    // Every object made here gets the same shown and hidden lists; cases that need lists of their
    // own add objects by hand.
    auto of = [this](std::initializer_list<const char *> classes, const QString &shown = QString(),
                     const QString &hidden = QString()) {
        std::vector<TListObjects> out;
        for (const char *c : classes)
            out.push_back({Make(c), shown, hidden});
        return out;
    };
    // The link targets are made once, outside the cases, so that several holders can point at the
    // same component or the same plain QObject.
    auto *component = Make("TTaskPanel");
    auto *plain = new QObject(Form);
    auto holder = [&](QObject *link) {
        auto *h = new TLinkHolder(Form);
        h->m_link = link;
        return h;
    };
    struct Case {
        const char *name;
        // A function rather than a ready list: the objects of a case are made when its turn comes
        // in the loop below.
        std::function<std::vector<TListObjects>()> selection;
        // The last two cases set this to false, as they expect an empty common list.
        bool rows = true; // any row in common
    };
    const std::vector<Case> cases = {
        {"one object", [&] { return of({"TTaskPanel"}); }},
        {"one class", [&] { return panels(4); }},
        {"mixed classes",
         [&] { return of({"TTaskPanel", "TTaskLabel", "TTaskGroupBox", "TTaskDBEdit", "TTaskBevel", "TTaskPanel"}); }},
        {"mixed classes, another first", [&] { return of({"TTaskBevel", "TTaskPanel", "TTaskDBEdit"}); }},
        {"grids", [&] { return of({"TTaskDBGrid", "TTaskDBGrid", "TTaskDBInspector"}); }},
        {"panels", [&] { return of({"TTaskPanel", "TTaskSizePanel", "TTaskGroupBox"}); }},
        {"data sets", [&] {
             return std::vector<TListObjects>{{DataSet(3), {}, {}}, {DataSet(5), {}, {}}};
         }},
        {"shown names", [&] { return of({"TTaskPanel", "TTaskLabel"}, QStringLiteral("Left;Top;Width;Font;Hint")); }},
        {"shown names differing",
         [&] {
             // The two lists overlap in Top and Font only, and they use different separators, a
             // semicolon and a comma.
             std::vector<TListObjects> out = of({"TTaskPanel"}, QStringLiteral("Left;Top;Font"));
             out.push_back({Make("TTaskPanel"), QStringLiteral("Top,Font,Color"), {}});
             return out;
         }},
        {"hidden names", [&] { return of({"TTaskPanel", "TTaskLabel"}, {}, QStringLiteral("TTaskPanel::Hint;Tag;Color")); }},
        {"records of other classes",
         [&] { return std::vector<TListObjects>{{new TSampleObject(Form), {}, {}}, {new TSampleOther(Form), {}, {}}}; }},
        {"records of other classes, other first",
         [&] { return std::vector<TListObjects>{{new TSampleOther(Form), {}, {}}, {new TSampleObject(Form), {}, {}}}; }},
        {"sets", [&] {
             auto *a = new TSampleObject(Form);
             auto *b = new TSampleObject(Form);
             a->SetFlags(TSampleObject::sfRed);
             // The objects agree on sfRed and differ on sfBlue, so the set as a whole differs
             // while one of its elements is common.
             b->SetFlags(TSampleObject::TSampleFlags(TSampleObject::sfRed) | TSampleObject::sfBlue);
             return std::vector<TListObjects>{{a, {}, {}}, {b, {}, {}}};
         }},
        {"links by their objects",
         [&] { return std::vector<TListObjects>{{holder(component), {}, {}}, {holder(plain), {}, {}}, {holder(nullptr), {}, {}}}; }},
        {"links, a plain object first",
         [&] { return std::vector<TListObjects>{{holder(plain), {}, {}}, {holder(component), {}, {}}}; }},
        {"an editor for one object, not first",
         [&] { return std::vector<TListObjects>{{holder(nullptr), {}, {}}, {new TOneObjectNote(Form), {}, {}}, {holder(nullptr), {}, {}}}; }},
        {"an editor for one object, first",
         [&] { return std::vector<TListObjects>{{new TOneObjectNote(Form), {}, {}}, {holder(nullptr), {}, {}}}; }},
        {"nested rows of an object the row serves",
         [&] { return std::vector<TListObjects>{{holder(nullptr), {}, {}}, {new TOneObjectNote(Form), {}, {}}}; }},
        {"nested rows of an object the row leaves out",
         [&] { return std::vector<TListObjects>{{holder(nullptr), {}, {}}, {new TWholeRecordHolder(Form), {}, {}}, {holder(plain), {}, {}}}; }},
        {"nothing in common", [&] { return std::vector<TListObjects>{{new TSampleRecord(Form), {}, {}}, {holder(nullptr), QStringLiteral("Link"), {}}}; },
         false},
        {"a missing object", [&] { return std::vector<TListObjects>{{Make("TTaskPanel"), {}, {}}, {nullptr, {}, {}}}; }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Called once per case: both lists must be built from the same objects, and a second call
        // would create new ones.
        const std::vector<TListObjects> selection = c.selection();
        const auto common = Inspector->CreatePropertyList(selection);
        // The expected side: each object's full list is built and then merged, without the
        // inspector's own way to the common rows.
        const auto merged = MergedFullLists(selection, Inspector->Task());
        ASSERT_TRUE(common);
        EXPECT_EQ(DescribeRows(*common).join(QLatin1Char('\n')), DescribeRows(*merged).join(QLatin1Char('\n')));
        // Two empty lists would also be equal above, so the table says separately whether rows
        // must exist.
        EXPECT_EQ(common->Count() > 0, c.rows);
    }
}

// The edits go through the inspector as a user makes them: select a row, type, press Return. The
// fields are then read directly from the objects.
TEST_F(CommonRowsTest, AnEditOfACommonRowWritesEveryObjectItServes)
{
    auto *first = new TLinkHolder(Form);
    auto *second = new TLinkHolder(Form);
    auto *other = new TOneObjectNote(Form);
    // The object with the one-object Note editor stands last, so the two holders keep their Note
    // row and it is left out of that row.
    Inspector->Load({{first, {}, {}}, {second, {}, {}}, {other, {}, {}}});
    Inspector->SetItemIndex(Row(QStringLiteral("Note")));
    Type(QStringLiteral("общая"));
    Key(Qt::Key_Return);
    EXPECT_EQ(first->m_note, QStringLiteral("общая"));
    EXPECT_EQ(second->m_note, QStringLiteral("общая"));
    EXPECT_EQ(Row(QStringLiteral("Count")), -1) << "a number of another kind is not common";
    // the records' common rows serve every record
    Inspector->SetExpanded(Row(QStringLiteral("Record")), true);
    EXPECT_EQ(Row(QStringLiteral("Record.Note")), -1) << "one record's note serves one object only";
    // Unlike Note, Record.Count has an ordinary editor in all three records, so one edit must
    // reach the third object too.
    Inspector->SetItemIndex(Row(QStringLiteral("Record.Count")));
    Type(QStringLiteral("5"));
    Key(Qt::Key_Return);
    EXPECT_EQ(first->SampleRecord()->m_count, 5);
    EXPECT_EQ(second->SampleRecord()->m_count, 5);
    EXPECT_EQ(other->SampleRecord()->m_count, 5);
    // The row is looked up again after the edit; with 5 in all three records it has one common
    // value to show.
    EXPECT_EQ(Inspector->GetValue(Row(QStringLiteral("Record.Count"))), QStringLiteral("5"));
}

} // namespace
} // namespace kvtest
