/*
 * Runs the folder picking dialog modally against a real database and checks which nodes of the
 * task tree it offers and what it reports back. The fixture commits a small tree, and each test
 * then arms a zero timer that inspects and answers the dialog from inside its modal loop. The
 * timer has to be armed before Execute, which blocks until the dialog closes. Captured values are
 * compared after Execute returns.
 */
#include "components/CodeDialogs.h"
#include "foundation/TaskTree.h"
#include "tests/foundation/test_db_env.h"

#include <QTimer>

using namespace kv;

namespace {

class FolderDialogTest : public kvtest::DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        // A return or skip inside the base SetUp leaves just that function, so the outcome is
        // tested here before the session is used.
        if (IsSkipped() || HasFatalFailure())
            return;
        TDbSession *s = Admin.get();
        Domain = InsertTreeNode(QStringLiteral("Домен"), 1, QString(), s, 10000, 0, false);
        Other = InsertTreeNode(QStringLiteral("Второй"), 1, QString(), s, 10001, 0, false);
        Reports = InsertTreeNode(QStringLiteral("Отчёты"), 2, Domain, s, 1, 10000, false);
        Monthly = InsertTreeNode(QStringLiteral("Месячные"), 2, Reports, s, 2, 10000, false);
        InsertTreeNode(QStringLiteral("Задача"), 3, Reports, s, 3, 10000, false);
        Lists = InsertTreeNode(QStringLiteral("Справочники"), 2, Domain, s, 4, 10000, false);
        // Gives one folder an icon of its own, so the tests can tell a stored icon (55) from the
        // default folder icon (19).
        kvtest::Exec(*s, QStringLiteral("update kv.list set icon_index = 55 where id = ") + Lists);
        // Uncommitted rows would stay invisible to other database sessions.
        Admin->Commit();
    }
    // Texts of the tree, depth-first, indented by level, with the image index.
    static QStringList Shape(TTreeView *tree)
    {
        QStringList out;
        for (TTreeNode *n = tree->GetFirstNode(); n; n = n->GetNext())
            out << QString(n->Level() * 2, QLatin1Char(' ')) + n->Text() + QStringLiteral(":%1").arg(n->ImageIndex());
        return out;
    }
    QString Domain, Other, Reports, Monthly, Lists;
};

} // namespace

TEST_P(FolderDialogTest, ShowsDomainsAndFoldersAndKeepsTheChosenRow)
{
    auto *d = Create<TTreeFolderDialog>(nullptr);
    EXPECT_TRUE(d->Caption().isEmpty());
    QStringList shape;
    int refusedOk = -1;
    QTimer::singleShot(0, [&] {
        shape = Shape(d->TreeFrame);
        d->TreeFrame->SetSelected(nullptr);
        d->OKButton->Click(); // nothing chosen: the dialog stays open
        // Queued again so that the refused click is over before the result is read; 0 means the
        // dialog is still open.
        QTimer::singleShot(0, [&] {
            refusedOk = d->ModalResult();
            for (TTreeNode *n = d->TreeFrame->GetFirstNode(); n; n = n->GetNext())
                if (n->Text() == QStringLiteral("Месячные"))
                    d->TreeFrame->SetSelected(n);
            d->OKButton->Click();
        });
    });
    ASSERT_TRUE(d->Execute(Host, QString()));
    EXPECT_EQ(refusedOk, 0);
    EXPECT_EQ(shape, QStringList({QStringLiteral("Домен:228"), QStringLiteral("  Отчёты:19"),
                                  QStringLiteral("    Месячные:19"), QStringLiteral("  Справочники:55"),
                                  QStringLiteral("Второй:228")}));
    EXPECT_EQ(d->ID(), Monthly);
    EXPECT_EQ(d->TagID(), 2);
    // Two domains and three folders; the task under the reports folder is not counted.
    EXPECT_EQ(d->Rows().size(), 5u);
    EXPECT_EQ(d->Rows().begin()->first, 1);
    EXPECT_EQ(d->GetDomainID(Monthly), Domain);
    EXPECT_EQ(d->GetDomainID(Other), Other);
    // An id that is not in the tree gives "0" rather than an empty string or an exception.
    EXPECT_EQ(d->GetDomainID(QStringLiteral("987654")), QStringLiteral("0"));
    Free(d);
}

TEST_P(FolderDialogTest, AnExcludedTagHidesItsWholeSubtree)
{
    auto *d = Create<TTreeFolderDialog>(nullptr);
    QStringList shape;
    QTimer::singleShot(0, [&] {
        shape = Shape(d->TreeFrame);
        d->CancelButton->Click();
    });
    // Tag 1 belongs to the reports folder. The monthly folder below it has tag 2, which is not
    // listed, yet it disappears along with its parent.
    EXPECT_FALSE(d->Execute(Host, QStringLiteral("1")));
    EXPECT_EQ(shape, QStringList({QStringLiteral("Домен:228"), QStringLiteral("  Справочники:55"),
                                  QStringLiteral("Второй:228")}));
    EXPECT_TRUE(d->ID().isEmpty());
    // No timer is armed here, so the bad tag list must throw before the dialog goes modal, or the
    // test would hang.
    EXPECT_THROW(d->Execute(Host, QStringLiteral("x")), EConvertError);
    Free(d);
}

KV_DB_TEST_ENGINES(FolderDialogTest);
