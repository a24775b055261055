// Rows of a task: look-ups over the parent links, change tracking, references and object files; and
// the owner-ID hand-down of the task collections.
#include "taskmodel/RunConditions.h"
#include "taskmodel/TaskEvents.h"
#include "taskmodel/TaskObjects.h"

#include "foundation/Archive.h"
#include "foundation/TextScanner.h"

#include <QFile>
#include <QMetaProperty>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kv;

namespace {

// Adds one row with its fields set through the setters. It leaves tracking switched on whatever it
// was before, so a test that wants tracking off must switch it off after its last addRow.
TTaskCollectionObject *addRow(TTaskCollectionObjects &rows, int id, int fk, TObjectType type, const QString &caption,
                              const QString &xml = QString())
{
    TTaskCollectionObject *r = rows.Add();
    r->SetID(id);
    r->SetFK_ID(fk);
    r->SetType(type);
    r->SetCaption(caption);
    // Setting a new XML on a row records a change. With tracking on here, buildForm would leave
    // five recorded changes, one for each row with XML, and the change counts of the tests would
    // be off.
    rows.SetTracking(false);
    r->SetXML(xml);
    rows.SetTracking(true);
    return r;
}

// Форма(1) > Панель(2) > Таблица(7); Форма > Панель 2(3) > Grid 2(8); plus a data set(12) on the form.
void buildForm(TTaskCollectionObjects &rows)
{
    // The rows are not in ID order: 7 comes before 3, so tests can tell list order from ID order.
    // Row 3 has no XML, row 7 refers to the data set 12, and row 8 refers to 15, which is no row
    // here.
    addRow(rows, 1, 0, obtForm, QStringLiteral("Форма"), "<TTaskForm>\n</TTaskForm>");
    addRow(rows, 2, 1, obtPanel, QStringLiteral("Панель"), "<TTaskPanel>\n</TTaskPanel>");
    addRow(rows, 7, 2, obtDBGrid, QStringLiteral("Таблица"), "<TTaskDBGrid>\n\t<DataSetID>12</DataSetID>\n</TTaskDBGrid>");
    addRow(rows, 3, 1, obtPanel, QStringLiteral("Панель 2"));
    addRow(rows, 8, 3, obtDBGrid, QStringLiteral("Grid 2"), "<TTaskDBGrid>\n\t<DataSetID>15</DataSetID>\n</TTaskDBGrid>");
    addRow(rows, 12, 1, obtDataSet, QStringLiteral("Заказы"), "<TTaskDataSet>\n\t<SessionID>0</SessionID>\n</TTaskDataSet>");
}

} // namespace

TEST(Objects, NextIdAndClassNames)
{
    TTaskCollectionObjects rows;
    EXPECT_EQ(rows.GetNextID(), 1);
    addRow(rows, -4, 0, obtForm, "a");
    // A negative ID doesn't pull the next one down: with -4 alone the answer is still 1.
    EXPECT_EQ(rows.GetNextID(), 1);
    for (int id : {3, 9, 4})
        addRow(rows, id, 0, obtPanel, "p");
    // The next ID is the highest plus one, 9 + 1, and not the last added plus one, which would be
    // 5.
    EXPECT_EQ(rows.GetNextID(), 10);

    TTaskCollectionObject *panel = addRow(rows, 5, 0, obtPanel, "P", "<TTaskPanel>\n\t<Caption>x</Caption>\n</TTaskPanel>");
    EXPECT_EQ(panel->GetClassName(), "TTaskPanel_5");
    EXPECT_EQ(panel->GetDisplayText(), "[P] (ID = 5)");
    // The class name comes from the root tag of the XML and not from the type: once the XML is
    // empty the row is called "Object_5", though its type is still obtPanel.
    panel->SetXML(QString());
    EXPECT_EQ(panel->GetClassName(), "Object_5");
    // Each field stands between its name and "[" and then "]" and its name again, and an empty XML
    // is still written as "XML[]XML".
    EXPECT_EQ(panel->GetRowText(), "[ROW]\nID[5]ID\nFK_ID[0]FK_ID\nXML[]XML\nTYPE[obtPanel]TYPE\nCAPTION[P]CAPTION\n");
}

TEST(Objects, LookupsOverParentLinks)
{
    TTaskCollectionObjects rows;
    buildForm(rows);
    EXPECT_EQ(rows.FindParent(7)->ID(), 2);
    // Null means two things here: row 1 exists but has no parent, and row 99 doesn't exist.
    EXPECT_EQ(rows.FindParent(1), nullptr);
    EXPECT_EQ(rows.FindParent(99), nullptr);
    // The walk goes 7, 2, 1 and stops at 1, whose FK_ID is 0.
    EXPECT_EQ(rows.FindTopObject(7)->ID(), 1);
    EXPECT_EQ(rows.FindTopObject(99), nullptr);
    EXPECT_EQ(rows.FindAncestorOfType(7, {obtPanel})->ID(), 2);
    // The search starts with the row itself, so a grid asked for a grid finds itself.
    EXPECT_EQ(rows.FindAncestorOfType(7, {obtDBGrid})->ID(), 7);
    EXPECT_EQ(rows.FindAncestorOfType(7, {obtRoot}), nullptr);
    EXPECT_TRUE(rows.HasChildOfType(1, obtDataSet));
    EXPECT_FALSE(rows.HasChildOfType(2, obtDataSet));
    EXPECT_EQ(rows.FindRoot(), nullptr);

    EXPECT_EQ(rows.GetPathText(7, QString()), QString::fromUtf8("Форма -> Панель -> Таблица"));
    // For an unknown ID the text passed in comes back unchanged.
    EXPECT_EQ(rows.GetPathText(99, "tail"), "tail");
    EXPECT_EQ(rows.GetObjectText(12), QString::fromUtf8("<Заказы> [ID = 12]"));
    EXPECT_EQ(rows.GetObjectText(99), QString::fromUtf8("(Объект не найден [ID = 99])"));

    const QStringList offered{QString::fromUtf8("таблица  [форма -> панель]")}; // the list ignores case
    EXPECT_EQ(rows.GetObjectCaption(7), QString::fromUtf8("Таблица  [Форма -> Панель]"));
    // When the caption is already among those offered, a suffix with the ID keeps the two apart.
    EXPECT_EQ(rows.GetObjectCaption(7, &offered), QString::fromUtf8("Таблица  [Форма -> Панель] - дубль[7]"));
    EXPECT_EQ(rows.GetObjectCaption(1), QString::fromUtf8("Форма")); // its own container
    EXPECT_EQ(rows.GetObjectCaption(42), QString::fromUtf8("Объект не найден [ID = 42]"));

    // a cycle in the parent links ends the walks instead of looping
    addRow(rows, 20, 21, obtPanel, "c1");
    // 20 points to 21 and 21 back to 20, so neither walk can reach a row without a parent, and the
    // answer is null.
    addRow(rows, 21, 20, obtPanel, "c2");
    EXPECT_EQ(rows.FindTopObject(20), nullptr);
    EXPECT_EQ(rows.FindAncestorOfType(20, {obtForm}), nullptr);
}

TEST(Objects, ReferencesMatchWholeValues)
{
    TTaskCollectionObjects rows;
    buildForm(rows);
    addRow(rows, 30, 1, obtButton, "b", "<TTaskButton>\n\t<PopupMenuID>12</PopupMenuID>\n\t<ObjectID>12</ObjectID>\n</TTaskButton>");
    // Row 30 holds 12 in two tags but appears once. The IDs come back as strings.
    EXPECT_EQ(rows.FindReferences(12), (QStringList{"7", "30"})); // listed once; 15 is not 12
    // 0 is matched like any other value and is not taken as "no reference".
    EXPECT_EQ(rows.FindReferences(0), QStringList{"12"});           // SessionID 0
    EXPECT_TRUE(rows.FindReferences(5).isEmpty());
}

TEST(Objects, DeleteSubtreeRecordsChangesInOrder)
{
    TTaskCollectionObjects rows;
    buildForm(rows);
    QList<int> forwarded;
    QObject::connect(&rows, &TTaskCollectionObjects::Changed,
                     [&](QObject *sender) { forwarded << static_cast<TTaskCollectionObject *>(sender)->ID(); });

    // the first record of an object wins: its caption before the rename
    TTaskCollectionObject *grid = rows.FindByID(7);
    // This is the first change to row 7, so its record is made now, while the caption is still the
    // old one.
    grid->SetXML("<TTaskDBGrid>\n</TTaskDBGrid>");
    grid->SetCaption(QStringLiteral("Переименована"));
    rows.DeleteObject(1);
    // The first 7 comes from SetXML, and the rename sends nothing. The deletion then reports each
    // parent before its children: 1, 2, 7, 3, 8, 12.
    EXPECT_EQ(forwarded, (QList<int>{7, 1, 2, 7, 3, 8, 12}));
    EXPECT_EQ(rows.Count(), 0);
    // Seven signals but six records, because row 7 was changed and then deleted and keeps one
    // record.
    EXPECT_EQ(rows.GetChangeCount(), 6);
    // The text lists these rows as 1, 2, 3, 7, 8, 12, not in the order of the signals.
    EXPECT_EQ(rows.GetChangesText(),
              QString::fromUtf8("obtForm -  [Форма] (ID: 1)\nobtPanel -  [Панель] (ID: 2)\nobtPanel -  [Панель 2] (ID: 3)\n"
                                "obtDBGrid -  [Таблица] (ID: 7)\nobtDBGrid -  [Grid 2] (ID: 8)\nobtDataSet -  [Заказы] (ID: 12)"));
    rows.DeleteObject(99); // nothing
    EXPECT_EQ(rows.GetChangeCount(), 6);

    // with tracking off nothing is recorded nor forwarded
    TTaskCollectionObjects quiet;
    buildForm(quiet);
    int calls = 0;
    QObject::connect(&quiet, &TTaskCollectionObjects::Changed, [&](QObject *) { ++calls; });
    // This has to follow buildForm, because addRow switches tracking on again.
    quiet.SetTracking(false);
    quiet.DeleteObject(2);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(quiet.GetChangeCount(), 0);
    // Row 2 takes its grid 7 with it, so 6 - 2 = 4 rows stay.
    EXPECT_EQ(quiet.Count(), 4);
}

TEST(Objects, ObjectFilesPlainAndPacked)
{
    TTaskCollectionObjects rows;
    buildForm(rows);
    QTemporaryDir dir;
    const QString plain = dir.filePath("objects.okvn");
    const QString packed = dir.filePath("objects.okvn.gz");
    SaveObjectsFile(plain, &rows, false);
    SaveObjectsFile(packed, &rows, true);
    SaveObjectsFile(QString(), &rows, false); // nothing, no error

    QString expected;
    for (int i = 0; i < rows.Count(); ++i)
        expected += rows.GetItem(i)->GetRowText();
    QFile f(plain);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The plain file is the row texts one after another in UTF-8, with no header or separator.
    EXPECT_EQ(QString::fromUtf8(f.readAll()), expected);
    EXPECT_TRUE(expected.startsWith("[ROW]\nID[1]ID\nFK_ID[0]FK_ID\nXML[<TTaskForm>\n</TTaskForm>]XML\nTYPE[obtForm]TYPE\n"));

    // The same loader takes both forms, and the text must match whether the file was packed or
    // not. Reading it into a new collection and writing the rows again must give the same text
    // too.
    for (const QString &name : {plain, packed}) {
        auto stream = LoadArchiveFile(name);
        ASSERT_TRUE(stream);
        const QString text = QString::fromUtf8(stream->data());
        EXPECT_EQ(text, expected) << name.toStdString();
        TTextScanner scanner(text);
        TTaskCollectionObjects back;
        ReadObjectRows(scanner, &back);
        ASSERT_EQ(back.Count(), rows.Count());
        QString again;
        for (int i = 0; i < back.Count(); ++i)
            again += back.GetItem(i)->GetRowText();
        EXPECT_EQ(again, expected);
        EXPECT_EQ(back.GetChangeCount(), 5); // recorded when their XML is set; the empty XML of row 3 changes nothing
    }
}

// The row text a save writes is kept until the row changes: every writable property of a row, set through its
// setter or by its name (as a reader or the inspector sets it), leaves the kept text the text of the row as it
// now stands; a value equal to the old one changes nothing.
TEST(Objects, EverySetterOfARowRenewsItsSavedText)
{
    TTaskCollectionObjects rows;
    TTaskCollectionObject *row = addRow(rows, 5, 1, obtPanel, "P", "<TTaskPanel>\n\t<Caption>x</Caption>\n</TTaskPanel>");
    // Builds the expected text from the getters of the single fields instead of GetRowText, so a
    // kept text that is out of date shows up as a difference.
    auto fresh = [row] {
        return QStringLiteral("[ROW]\n") + row->GetIDText() + row->GetFKIDText() + row->GetXMLText() + row->GetTypeText() +
               row->GetCaptionText();
    };
    const QMetaObject *meta = row->metaObject();
    int walked = 0;
    // Starting at propertyOffset leaves out inherited properties such as objectName, which are no
    // part of the row's own class.
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        const QMetaProperty p = meta->property(i);
        if (!p.isWritable())
            continue;
        ++walked;
        for (int by = 0; by < 2; ++by) {
            SCOPED_TRACE(std::string(p.name()) + (by ? " by name" : " by its setter"));
            QString kept;
            // Without this call there might be no kept text yet, and a setter that forgets to
            // renew it would go unnoticed.
            row->AppendRowText(kept); // the text kept before the change
            const QVariant old = p.read(row);
            // The new value must differ from the old, or the setter has nothing to renew. A type
            // switches between obtPanel and obtLabel, a string gets "+" and a number goes up by
            // one.
            QVariant next;
            if (p.isEnumType())
                next = QVariant::fromValue(old.toInt() == int(obtPanel) ? int(obtLabel) : int(obtPanel));
            else if (old.typeId() == QMetaType::QString)
                next = old.toString() + QStringLiteral("+");
            else
                next = old.toInt() + 1;
            // The enum property is written by name in both passes; its own setter is called after
            // the loop.
            if (by == 1 || p.isEnumType()) {
                ASSERT_TRUE(p.write(row, next));
            } else if (p.name() == QByteArrayLiteral("ID")) {
                row->SetID(next.toInt());
            } else if (p.name() == QByteArrayLiteral("FK_ID")) {
                row->SetFK_ID(next.toInt());
            } else if (p.name() == QByteArrayLiteral("XML")) {
                row->SetXML(next.toString());
            } else if (p.name() == QByteArrayLiteral("Caption")) {
                row->SetCaption(next.toString());
            } else if (p.name() == QByteArrayLiteral("NEW_ID")) {
                row->SetNEW_ID(next.toInt());
            } else {
                // A writable property added to the row later fails here until its setter gets a
                // branch above.
                ADD_FAILURE() << "a writable property without its setter here: " << p.name();
            }
            EXPECT_EQ(row->GetRowText(), fresh());
            // the same value again: the text stays
            ASSERT_TRUE(p.write(row, p.read(row)));
            EXPECT_EQ(row->GetRowText(), fresh());
        }
    }
    // Guards against a loop that finds no properties and so passes without checking anything.
    EXPECT_GE(walked, 6) << "ID, FK_ID, XML, Type, Caption, NEW_ID";
    // the type by its code, as a reader of an unknown TYPE sets it
    QString kept;
    row->AppendRowText(kept);
    row->SetTypeCode(-1);
    EXPECT_EQ(row->GetRowText(), fresh());
    // The GetRowText call just before has filled the kept text again, so this setter too has an
    // old text to renew.
    row->SetType(obtButton);
    EXPECT_EQ(row->GetRowText(), fresh());
}

TEST(Objects, ReadRowsSkipsOtherText)
{
    const QString text = QStringLiteral("garbage\n[row]\nID[4]ID\nFK_ID[0]FK_ID\nXML[<A>\n</A>]XML\nTYPE[obtLabel]TYPE\n"
                                        "CAPTION[L]CAPTION\nmore [ROWS] text\n");
    TTextScanner scanner(text);
    TTaskCollectionObjects rows;
    ReadObjectRows(scanner, &rows);
    // Were "[ROWS]" taken for a marker, a second row would appear and the count would be 2.
    ASSERT_EQ(rows.Count(), 1); // "[row]" in any case; "[ROWS" is not the marker
    EXPECT_EQ(rows.GetItem(0)->ID(), 4);
    EXPECT_EQ(rows.GetItem(0)->Type(), obtLabel);
}

// ---- owner IDs

TEST(OwnerIds, CollectionHandsItsIdToNewItems)
{
    TTaskEvents events;
    TTaskEvent *early = events.Add();
    events.SetOID(7);
    TTaskEvent *late = events.Add();
    // The ID is handed over when an item enters the collection, so setting it later reaches just
    // the items added from then on.
    EXPECT_EQ(early->OID(), 0); // items already held are not touched
    EXPECT_EQ(late->OID(), 7);

    TTaskEvents other;
    other.SetOID(9);
    TTaskEvents from;
    from.SetOID(3);
    TTaskEvent *moved = from.Add();
    EXPECT_EQ(moved->OID(), 3);
    // Moving an item takes it out of the old collection and gives it the ID of the new one, 9 in
    // place of 3.
    moved->SetCollection(&other);
    EXPECT_EQ(moved->OID(), 9);
    EXPECT_EQ(other.Count(), 1);
    EXPECT_EQ(from.Count(), 0);

    // an item built straight into a collection gets the ID as well
    auto *direct = new TTaskEvent(&other);
    EXPECT_EQ(direct->OID(), 9);

    // a plain collection item in a task collection is inserted without an ID call
    TTaskCollection mixed(TCollectionItemClass::Of<TMeaningItem>());
    mixed.SetOID(5);
    EXPECT_NE(qobject_cast<TMeaningItem *>(mixed.Add()), nullptr);
    EXPECT_EQ(mixed.Count(), 1);
}

TEST(OwnerIds, RunningHandsNothingAndBasesStore)
{
    TTaskPersistent record;
    record.SetOID(11);
    EXPECT_EQ(record.OID(), 11);
    TTaskComponent component;
    EXPECT_EQ(component.OID(), 0);
    component.SetOID(4);
    EXPECT_EQ(component.OID(), 4);
}

// ---- events

TEST(Events, FireInOrderUntilCancelled)
{
    TTaskEvents events;
    const auto add = [&](TEventType type, int objectId, const QString &fn) {
        TTaskEvent *e = events.Add();
        e->SetType(type);
        e->SetObjectID(objectId);
        e->SetFunction(fn);
    };
    // Two of these should fire for etAfterPost. "Close" has another type and "Never" has object ID
    // 0, which names no object to call.
    add(etAfterPost, 5, "Open");
    add(etBeforePost, 6, "Close");
    add(etAfterPost, 0, "Never");
    add(etAfterPost, 8, "Refresh");

    QStringList calls;
    QObject sender;
    TTaskEventSink sink = [&](QObject *s, int id, bool &cancel, QString &fn) {
        EXPECT_EQ(s, &sender);
        // Each call must start with cancel false.
        EXPECT_FALSE(cancel);
        calls << QStringLiteral("%1:%2").arg(id).arg(fn);
    };
    EXPECT_FALSE(FireTaskEvent(&sender, &events, etAfterPost, sink));
    // The calls come in the order the events were added, not by object ID or name.
    EXPECT_EQ(calls, (QStringList{"5:Open", "8:Refresh"}));

    calls.clear();
    TTaskEventSink cancelling = [&](QObject *, int id, bool &cancel, QString &) {
        calls << QString::number(id);
        cancel = true;
    };
    // True means a handler cancelled. The walk stops at once, so object 8 is not called.
    EXPECT_TRUE(FireTaskEvent(&sender, &events, etAfterPost, cancelling));
    EXPECT_EQ(calls, QStringList{"5"});

    // No collection, no sink and no events all count as not cancelled, so a caller need not test
    // for them first.
    EXPECT_FALSE(FireTaskEvent(&sender, nullptr, etAfterPost, sink));
    EXPECT_FALSE(FireTaskEvent(&sender, &events, etAfterPost, TTaskEventSink()));
    TTaskEvents empty;
    EXPECT_FALSE(FireTaskEvent(&sender, &empty, etAfterPost, cancelling));

    TTaskEventSink throwing = [](QObject *, int, bool &, QString &) { throw Exception("handler"); };
    // An exception from a handler passes through to the caller and is not turned into a cancel.
    EXPECT_THROW(FireTaskEvent(&sender, &events, etBeforePost, throwing), Exception);
}
