// A task inside a task: the nesting control looks its node up by TAG_ID in the hosting task's domain
// (in the database, or in the same fetched domain file), shows a nested task in an embedded task frame
// of the real runner, a nested folder as a tree that reopens the task chosen last, and says when the
// node is not found.
#include "TaskDbEnv.h"

#include "components/Label3D.h"
#include "components/TreeViews.h"
#include "foundation/Save.h"
#include "foundation/TaskScripts.h"
#include "foundation/TaskTree.h"
#include "platform/ui/ComCtrls.h"
#include "runner/NestingControl.h"
#include "taskmodel/Domains.h"
#include "tests/common/ModalAnswers.h"
#include "tests/platform/net/LocalServers.h"

#include <QDir>
#include <QFile>

using namespace kv;

namespace {

// Puts the same options header in front of whatever rows are passed, for hosting and nested tasks
// alike. The rows are appended as they are, so each must be a complete row block, such as
// kvtest::Row gives.
QString NestedTaskText(const QString &rows)
{
    return QStringLiteral("[HEADER]\nXML[<TTaskOptions>\n\t<Version>1</Version>\n</TTaskOptions>]XML\n") + rows;
}

// The control is row 5 under the root, so a task text can hold one of these and tests reach it
// with LiveObject(5). The default master, 3, is the ID of the Goods row; a text without Goods has
// to pass 0.
QString Nesting(int listTagId, int dataSetId = 3)
{
    return kvtest::Row(5, 1, "obtNesting",
                       QStringLiteral("<TNestingControl>\n\t<Align>alClient</Align>\n\t<ListTagID>%1</ListTagID>\n"
                                      "\t<DataSetID>%2</DataSetID>\n\t<MasterFields>KIND</MasterFields>\n</TNestingControl>")
                           .arg(listTagId)
                           .arg(dataSetId));
}

// Hosting and nested tasks both carry this row under ID 3, which lets a test compare LiveObject(3)
// of the two frames and see that they are separate objects.
const QString Goods = kvtest::Row(3, 1, "obtDataSet", kvtest::DataSet(QStringLiteral("select id, kind from bind_goods order by id")));

} // namespace

// MakeTree has to run before OpenHost, which needs the HostId and the domain row it fills in.
class NestingDb : public kvtest::TaskFrameDb {
protected:
    // domain 5001: folder (tag 7) with the nested task (tag 8), and the hosting task (tag 9); domain 5002
    // holds another task with tag 8.
    void MakeTree()
    {
        TDbSession *s = Admin.get();
        TaskHost->SchemaUserId = 1; // the database has the kv schema
        DomainId = InsertTreeNode(QStringLiteral("Домен"), 1, QString(), s, 5001, 0, true);
        FolderId = InsertTreeNode(QStringLiteral("Папка"), 2, DomainId, s, 7, 5001, false);
        NestedId = InsertTreeNode(QStringLiteral("Вложенная"), 3, FolderId, s, 8, 5001, false);
        HostId = InsertTreeNode(QStringLiteral("Главная"), 3, DomainId, s, 9, 5001, false);
        // This domain is a decoy: its task repeats tag 8, so a look-up by tag alone, without the
        // domain, could return either node.
        const QString other = InsertTreeNode(QStringLiteral("Чужой"), 1, QString(), s, 5002, 0, true);
        OtherId = InsertTreeNode(QStringLiteral("Чужая"), 3, other, s, 8, 5002, false);
        InsertTaskScript(NestedId, NestedTaskText(kvtest::RootRow + Goods), s);
        InsertTaskScript(OtherId, NestedTaskText(kvtest::RootRow), s);
        Admin->Commit();
        // The look-up is confined to the domain set here, and its tag also appears in the embedded
        // frame's expected name, TaskFrame_5001_8.
        Domain->TreeRow.TagID = 5001;
        Domain->TreeRow.ID = DomainId;
    }
    // Stores a new text for the hosting task and opens it in the same Frame, so callers take the
    // returned control afresh after each call. The result is null if object 5 is not a nesting
    // control.
    TNestingControl *OpenHost(int listTagId, int dataSetId = 3)
    {
        // Has to serve the first call, when MakeTree has stored no script for the host, as well as
        // later calls that replace the text.
        SaveTaskScript(HostId, NestedTaskText(kvtest::RootRow + Goods + Nesting(listTagId, dataSetId)), false, Admin.get());
        Admin->Commit();
        TTreeTask node;
        // These fields are filled by hand and must agree with the host row inserted by MakeTree:
        // type 3 as for the other tasks, tag 9. Nodes that come from domain files have source 2
        // instead.
        node.Source = 1;
        node.ID = HostId;
        node.FType = 3;
        node.TagID = 9;
        node.Name = QStringLiteral("Главная");
        Frame->OpenTask(node, Domain, false);
        return qobject_cast<TNestingControl *>(Frame->LiveObject(5));
    }
    QString DomainId, FolderId, NestedId, HostId, OtherId;
};

TEST_P(NestingDb, LookUpInTheDatabase)
{
    // Both recorders exist before the task opens, so whatever is shown during the opening is
    // caught and its absence can be checked.
    kvtest::DialogAnswerer answers;
    kvtest::TMessageBoxAnswerer boxes;
    MakeTree();
    TNestingControl *c = OpenHost(8);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->HostKey(), HostId);
    EXPECT_TRUE(boxes.Boxes.empty());
    EXPECT_TRUE(answers.Texts.isEmpty()) << answers.Texts.join(u'\n').toStdString();
    // Compared by node ID, because the tag is 8 in both domains and would prove nothing.
    EXPECT_EQ(c->Entry().ID, NestedId) << "the node of the hosting task's domain, not the other domain's";
    ASSERT_NE(c->Frame(), nullptr);
    EXPECT_EQ(c->Frame()->Name(), QStringLiteral("TaskFrame_5001_8"));
    EXPECT_EQ(c->Frame()->Node().ID, NestedId);
    auto *nested = qobject_cast<TTaskDataSet *>(c->Frame()->LiveObject(3));
    ASSERT_NE(nested, nullptr) << "the nested task runs in a real embedded task frame";
    // Object 3 exists in both tasks; equal pointers would mean that the nested task had been
    // resolved in the hosting frame.
    EXPECT_NE(nested, Frame->LiveObject(3));
    ASSERT_NE(c->CaptionLabel(), nullptr) << "an administrator sees what is nested";
    EXPECT_EQ(c->CaptionLabel()->Caption(), QStringLiteral("Вложение: Вложенная - [%1/8]").arg(NestedId));
    // the same value again looks nothing up
    c->SetListTagID(8);
    EXPECT_EQ(c->Entry().ID, NestedId);

    // No node has tag 99. That is no error for the user: the entry stays empty with type 0, no
    // frame is made, no dialog or message box comes up, and just the label in the control tells
    // it.
    c = OpenHost(99);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->Entry().FType, 0);
    EXPECT_EQ(c->Frame(), nullptr);
    EXPECT_TRUE(boxes.Boxes.empty());
    EXPECT_TRUE(answers.Texts.isEmpty()) << answers.Texts.join(u'\n').toStdString();
    ASSERT_NE(c->NotFoundLabel(), nullptr);
    EXPECT_EQ(c->NotFoundLabel()->Caption(), QStringLiteral("Вложение не найдено [TAG_ID = 99]"));
}

// A task that nests itself, directly or through a nested folder that holds it, is refused with a message
// instead of opening without end.
TEST_P(NestingDb, ATaskNestingItselfIsRefused)
{
    kvtest::DialogAnswerer answers;
    MakeTree();
    // Directly: the host, tag 9, lists 9 and its own control refuses at once. Through its folder:
    // the host lists folder 7, whose one task, tag 8, opens; that task lists folder 7 again, which
    // would open tag 8 inside itself, so the inner control refuses.
    const struct {
        const char *how;
        int hostNests;      // what the hosting task (tag 9) nests
        int nestedNests;    // what the nested task (tag 8, in folder 7) nests; 0: nothing
        // The tag of the task that would open again, which can differ from the tag the control
        // lists: in the second case the control lists 7 and the label names 8.
        int refusedTag;
    } cases[] = {{"directly", 9, 0, 9}, {"through its folder", 7, 7, 8}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.how);
        // The recorder lives through both cases, so it is emptied to keep the count of one message
        // per case.
        answers.Texts.clear();
        // Saved before OpenHost, which opens the nested task straight away. Writing it in each
        // case also replaces what the case before left there.
        SaveTaskScript(NestedId, NestedTaskText(kvtest::RootRow + Goods + (c.nestedNests ? Nesting(c.nestedNests) : QString())),
                       false, Admin.get());
        Admin->Commit();
        TNestingControl *c0 = OpenHost(c.hostNests);
        ASSERT_NE(c0, nullptr);
        // down the chain of nested frames to the control that refused
        TNestingControl *refused = c0;
        // Every nesting row has ID 5, so the same look-up works at each level. The walk ends at
        // the control without a frame: no step in the first case, one in the second.
        while (refused->Frame())
            refused = qobject_cast<TNestingControl *>(refused->Frame()->LiveObject(5));
        ASSERT_NE(refused, nullptr);
        ASSERT_NE(refused->NotFoundLabel(), nullptr);
        EXPECT_TRUE(refused->NotFoundLabel()->Caption().contains(QStringLiteral("TAG_ID = %1").arg(c.refusedTag)))
            << refused->NotFoundLabel()->Caption().toStdString();
        // Exactly one message: the chain is cut at the first repetition, and the outer frames do
        // not tell it again.
        ASSERT_EQ(answers.Texts.size(), 1) << answers.Texts.join(u'\n').toStdString();
        EXPECT_TRUE(answers.Texts[0].contains(QStringLiteral("не может быть вложена сама в себя")));
    }
}

// A master that is not in the task, or is no data set, is reported; the nested task still opens, without master.
TEST_P(NestingDb, AMasterThatIsNoDataSetIsReported)
{
    kvtest::DialogAnswerer answers;
    MakeTree();
    // Two different failures: 77 is not in the task at all, while 1 is there but is the root, not
    // a data set. Each has its own wording.
    const struct {
        int dataSetId;
        const char *said;
    } cases[] = {{77, "[ID = 77]"}, {1, "не является набором данных"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.said);
        answers.Texts.clear();
        TNestingControl *control = OpenHost(8, c.dataSetId);
        ASSERT_NE(control, nullptr);
        ASSERT_NE(control->Frame(), nullptr);
        // The report goes to the task's log, not to a dialog. Other log lines do not matter, as
        // one that contains the text is enough.
        const QStringList log = LogTexts();
        EXPECT_TRUE(std::any_of(log.cbegin(), log.cend(), [&](const QString &t) { return t.contains(QString::fromUtf8(c.said)); }))
            << log.join(u'\n').toStdString();
    }
}

TEST_P(NestingDb, NestedFolderReopensTheTaskChosenLast)
{
    MakeTree();
    // Inserted after MakeTree, since it hangs under FolderId. It becomes the second sibling, after
    // the task with tag 8.
    const QString second = InsertTreeNode(QStringLiteral("Вторая"), 3, FolderId, Admin.get(), 10, 5001, false);
    InsertTaskScript(second, NestedTaskText(kvtest::RootRow), Admin.get());
    Admin->Commit();
    TNestingControl *c = OpenHost(7);
    ASSERT_NE(c, nullptr);
    ASSERT_NE(c->Tree(), nullptr);
    EXPECT_EQ(c->Tree()->NodeCount(), 2);
    ASSERT_NE(c->Frame(), nullptr) << "the first node opens";
    EXPECT_EQ(c->Frame()->Node().TagID, 8);
    // Selecting a node opens its task, so the frame is asked for again below instead of being kept
    // from before.
    c->Tree()->SetSelected(c->Tree()->GetFirstNode()->GetNextSibling());
    ASSERT_NE(c->Frame(), nullptr);
    EXPECT_EQ(c->Frame()->Node().TagID, 10);

    // A new control is built from the same text, so the choice has to outlive the old one. Without
    // it the first node, tag 8, would open as it did above.
    c = OpenHost(7);
    ASSERT_NE(c->Frame(), nullptr);
    EXPECT_EQ(c->Frame()->Node().TagID, 10) << "the task chosen last, by its TAG_ID";
}

// Runs the NestingDb tests on the database engines the macro covers; NestingFiles below uses plain
// TEST_F because it needs no database.
KV_DB_TEST_ENGINES(NestingDb);

namespace {

// fk is the LIST_ID of the parent row in the same file, 0 for the domain itself. The ID also
// serves as the sort value, so rows keep their ID order. The text is filled in last, so a percent
// sign in it cannot be taken for a place marker.
QString ListBlock(int id, int fk, int ftype, const QString &name, int tag, const QString &text = QString())
{
    return QStringLiteral("[LIST]\nLIST_ID[%1]ID_LIST\nLIST_FK_ID[%2]FK_ID_LIST\nLIST_FTYPE[%3]FTYPE_LIST\n"
                          "LIST_NAME[%4]NAME_LIST\nLIST_TAG_ID[%5]TAG_ID_LIST\nLIST_SORT[%1]SORT_LIST\n"
                          "LIST_ICON[-1]ICON_LIST\nLIST_HIDE[0]HIDE_LIST\nLIST_XML[%6]XML_LIST\n")
        .arg(id)
        .arg(fk)
        .arg(ftype)
        .arg(name)
        .arg(tag)
        .arg(text);
}

// The domain takes row 1 itself, so the rows passed in start at ID 2 and name 1 as their parent.
QString DomainFile(const QString &name, int tag, const QString &lists)
{
    return QStringLiteral("[INFO]\nXML[<TFileInfo>\n\t<Name>%1</Name>\n\t<Version>1</Version>\n\t<Type>ctDomain</Type>\n"
                          "\t<TagID>%2</TagID>\n\t<IconIndex>-1</IconIndex>\n</TFileInfo>]XML\n")
               .arg(name)
               .arg(tag) +
           ListBlock(1, 0, 1, name, tag) + lists;
}

} // namespace

class NestingFiles : public kvtest::RunnerTest {
protected:
    // GetDomains() is shared beyond this fixture, so its items are removed here or they would
    // still be there for the next test.
    void TearDown() override
    {
        GetDomains()->Items()->Clear();
        kvtest::RunnerTest::TearDown();
    }
    // Returns the full path. The file is closed when f goes out of scope, so the text is on disk
    // by the time the caller loads it.
    QString Write(const QString &name, const QString &text)
    {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
        return f.fileName();
    }
    QTemporaryDir dir;
};

// A task of a fetched domain file nests rows of the same file only.
TEST_F(NestingFiles, LookUpInDomainFiles)
{
    // Panel 2 exists in the nested text alone; the hosting text has rows 1 and 5. Finding object 2
    // in the embedded frame therefore shows which text it was built from.
    const QString nestedText = NestedTaskText(kvtest::RootRow + kvtest::Row(2, 1, "obtPanel", QStringLiteral("<TTaskPanel>\n</TTaskPanel>")));
    const QString hostText = NestedTaskText(kvtest::RootRow + Nesting(8, 0)); // no master: the file's task has no data set
    // A local list that just produces the settings text; LoadDomainFiles takes that text, and the
    // rows are then read from GetDomains().
    TDomains list;
    for (const QString &path :
         {Write(QStringLiteral("a.dkvn"), DomainFile(QStringLiteral("Склад"), 6001,
                                                     ListBlock(2, 1, 3, QStringLiteral("Главная"), 9, hostText) +
                                                         ListBlock(3, 1, 3, QStringLiteral("Вложенная"), 8, nestedText))),
          Write(QStringLiteral("b.dkvn"), DomainFile(QStringLiteral("Касса"), 6002,
                                                     ListBlock(2, 1, 3, QStringLiteral("Чужая"), 8, nestedText)))}) {
        TDomainItem *item = qobject_cast<TDomainItem *>(list.Items()->Add());
        item->SetURL(path);
        item->SetEnabled(true);
    }
    LoadDomainFiles(list.SaveToText());
    TTreeTaskMap rows;
    int counter = 1;
    GetDomains()->ParseItems(rows, counter);
    // Three rows from the first file, the domain and two tasks, and two from the second.
    ASSERT_EQ(rows.size(), 5u);

    Domain->TreeRow.TagID = 6001;
    // The counter starts at 1, so key 2 is the second row of the first file, the hosting task; the
    // ID check below guards that numbering.
    TTreeTask host = rows[2];
    ASSERT_EQ(host.ID, QStringLiteral("0_2"));
    Frame->OpenTask(host, Domain, false);
    auto *c = qobject_cast<TNestingControl *>(Frame->LiveObject(5));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->HostKey(), QStringLiteral("0_2"));
    EXPECT_EQ(c->Entry().ID, QStringLiteral("0_3")) << "the other file's row with the same TAG_ID is no candidate";
    EXPECT_EQ(c->Entry().Source, 2);
    ASSERT_NE(c->Frame(), nullptr);
    EXPECT_NE(c->Frame()->LiveObject(2), nullptr) << "the nested task is built from the file's text";
    EXPECT_EQ(c->CaptionLabel(), nullptr) << "no session, no designer's caption";
}
