// The rename dialog of tree rows and the four standard tree actions.
#include "components/TreeRowActions.h"
#include "components/SmallPieces.h"
#include "foundation/TaskTree.h"
#include "platform/core/Exceptions.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbSession.h"
#include "platform/ui/StdCtrls.h"
#include "Sandbox.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using namespace kv;

namespace {

// Each test gets a database file of its own, holding a domain row with a folder under it, and a
// session logged on to it. The rename dialog and the reads that check it both go through that
// session.
class TreeActionsTest : public test::SettingsSandbox {
protected:
    void SetUp() override
    {
        test::SettingsSandbox::SetUp();
        // A fatal failure here ends SetUp, and GoogleTest then skips the test body.
        ASSERT_TRUE(m_db.isValid());
        session.SetLogonUsername(QStringLiteral("admin"));
        session.SetLogonPassword(QStringLiteral("secret"));
        session.SetLogonDatabase(m_db.filePath(QStringLiteral("tree.sqlite")));
        session.LogOn();
        domain = InsertTreeNode(QStringLiteral("Склад"), 1, QString(), &session, 10000, 0, false);
        folder = InsertTreeNode(QStringLiteral("Приход"), 2, domain, &session, 1, 10000, false);
    }
    void TearDown() override
    {
        // The temporary directory is declared after the session and so is destroyed before it;
        // logging off here lets go of the database before its directory is removed.
        session.LogOff();
        test::SettingsSandbox::TearDown();
    }
    QString NameOf(const QString &id) { return ReadTreeRowText(&session, QStringLiteral("kv.list"), QStringLiteral("name"), id); }

    // Runs the rename dialog, answering it with the callback once it shows.
    bool Rename(const QString &id, std::function<void(TCreateDialog *)> answer, QString *shown = nullptr)
    {
        // RenameRowDialog blocks in a modal loop, so the answer is queued first and runs inside
        // that loop. The lambda writes through shown, which points to a string of the caller that
        // is still alive then.
        QTimer::singleShot(0, [answer, shown] {
            auto *d = qobject_cast<TCreateDialog *>(QApplication::activeModalWidget());
            ASSERT_NE(d, nullptr);
            EXPECT_EQ(d->Caption(), QStringLiteral("Переименовать"));
            EXPECT_EQ(d->Name(), QStringLiteral("RenameDialog"));
            EXPECT_FALSE(d->CheckBox->Visible());
            if (shown)
                *shown = d->Edit->Text();
            answer(d);
        });
        return RenameRowDialog(nullptr, &session, QStringLiteral("kv.list"), QStringLiteral("name"), id);
    }

    TDbSession session;
    QString domain, folder;

private:
    QTemporaryDir m_db;
};

TEST_F(TreeActionsTest, RenameShowsTheCurrentNameAndWritesOnlyOnOk)
{
    QString shown;
    // The edit is changed before Cancel, so a write made regardless of the button would show in
    // the row.
    EXPECT_FALSE(Rename(folder, [](TCreateDialog *d) {
        d->Edit->SetText(QStringLiteral("не то"));
        d->CancelButton->Click();
    }, &shown));
    EXPECT_EQ(shown, QStringLiteral("Приход"));
    EXPECT_EQ(NameOf(folder), QStringLiteral("Приход"));

    EXPECT_TRUE(Rename(folder, [](TCreateDialog *d) {
        // The quote and the semicolon have to come back as plain text; pasted into a statement,
        // the quote would end the literal early.
        d->Edit->SetText(QStringLiteral("Приход 'товаров'; drop table kv.list"));
        d->OKButton->Click();
    }));
    EXPECT_EQ(NameOf(folder), QStringLiteral("Приход 'товаров'; drop table kv.list"));
    EXPECT_EQ(NameOf(domain), QStringLiteral("Склад")); // only that row
}

TEST_F(TreeActionsTest, NamesOutsideTheAllowListAreRefusedBeforeAnyDialog)
{
    struct Case {
        const char *table, *column;
    };
    for (const Case &c : {Case{"kv.list; delete from kv.list", "name"}, Case{"kv.list", "name = 'x', hide"},
                          Case{"kv.users", "name"}}) {
        SCOPED_TRACE(c.table);
        // No answer is queued, so a dialog opened here would block the test; the exception has to
        // come first.
        EXPECT_THROW(RenameRowDialog(nullptr, &session, QString::fromLatin1(c.table), QString::fromLatin1(c.column), folder),
                     Exception);
    }
    EXPECT_EQ(NameOf(folder), QStringLiteral("Приход"));
}

TEST_F(TreeActionsTest, StandardActionsCarryTheirCaptionsImagesAndHandlers)
{
    TNonVisualComponent owner;
    int executed = 0, updated = 0;
    TNotifyEvent exec = [&](QObject *) { ++executed; };
    TNotifyEvent upd = [&](QObject *) { ++updated; };
    struct Case {
        TAction *action;
        const char *name;
        QString caption;
        int image;
    };
    // The actions belong to owner, and the table holds bare pointers that stay valid while owner
    // lives.
    const std::vector<Case> cases = {
        {CreateRenameAction(&owner, "RenameAction", exec, upd), "RenameAction", QStringLiteral("Переименовать"), 175},
        {CreateDeleteAction(&owner, "DeleteAction", QStringLiteral("Удалить задачу"), exec, upd), "DeleteAction",
         QStringLiteral("Удалить задачу"), 10},
        {CreateMoveUpAction(&owner, "UpAction", exec, upd), "UpAction", QStringLiteral("Переместить вверх"), 3},
        {CreateMoveDownAction(&owner, "DownAction", exec, upd), "DownAction", QStringLiteral("Переместить вниз"), 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.action->Name(), QString::fromLatin1(c.name));
        EXPECT_EQ(c.action->Owner(), &owner);
        EXPECT_EQ(c.action->Caption(), c.caption);
        EXPECT_EQ(c.action->Hint(), c.caption);
        EXPECT_EQ(c.action->ImageIndex(), c.image);
        // The four actions share both counters, so each execution is measured as a step of one.
        const int before = executed;
        c.action->Execute();
        EXPECT_EQ(executed, before + 1);
        c.action->Update();
    }
    // A lower bound: there are four explicit updates, and the test leaves room for an Execute that
    // updates as well.
    EXPECT_GE(updated, 4);
}

} // namespace
