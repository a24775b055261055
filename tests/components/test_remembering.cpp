/*
 * Checks that controls keep their state in a settings store across a simulated restart. A test
 * makes a control, changes it and frees it, then makes another with the same name and calls Load
 * to read the state back. Columns, items or pages have to be added before Load, because the stored
 * values are applied to what exists at that moment.
 */
#include "components/Remembering.h"
#include "Sandbox.h"
#include "platform/ui/Forms.h"

using namespace kv;

namespace {
// Puts a named form inside the settings sandbox for each test; the controls are owned by that
// form.
class RememberTest : public test::SettingsSandbox {
protected:
    void SetUp() override
    {
        test::SettingsSandbox::SetUp();
        form = new TForm(nullptr);
        form->SetName(QStringLiteral("RememberForm"));
    }
    void TearDown() override
    {
        // The form goes first, so controls it still owns are destroyed while the sandbox is in
        // place.
        Free(form);
        test::SettingsSandbox::TearDown();
    }
    // The form is both owner and parent. Reusing a name after freeing the first control is what
    // lets the second find the stored state.
    template <class T> T *Make(const QString &name)
    {
        auto *c = new T(form);
        c->SetName(name);
        c->SetParent(form);
        return c;
    }
    TForm *form = nullptr;
};
} // namespace

TEST_F(RememberTest, ListViewColumnWidthsAcrossARestart)
{
    {
        auto *l = Make<TMListView>(QStringLiteral("List"));
        for (int i = 0; i < 4; ++i)
            l->AddColumn(QStringLiteral("C%1").arg(i), 50);
        l->Load();
        l->SetColumnWidth(1, 123);
        // No explicit save is called for the list, so the new width must be in the store by the
        // time it is freed.
        Free(l);
    }
    auto *l = Make<TMListView>(QStringLiteral("List"));
    for (int i = 0; i < 3; ++i)
        l->AddColumn(QStringLiteral("C%1").arg(i), 50);
    // Four widths were stored but three columns exist: column 1 gets 123, column 2 keeps 50, and
    // the fourth has no place to go.
    l->Load();
    EXPECT_EQ(l->ColumnWidth(1), 123);
    EXPECT_EQ(l->ColumnWidth(2), 50);
    // Copied before RenameKey, which changes the key that SaveKey returns.
    const QString key = l->SaveKey();
    l->RenameKey(QStringLiteral("List"), QStringLiteral("Other"));
    EXPECT_EQ(l->SaveKey(), QString(key).replace(QStringLiteral("List"), QStringLiteral("Other")));
}

TEST_F(RememberTest, CheckListBoxSavesItsSnapshot)
{
    {
        auto *c = Make<TMCheckListBox>(QStringLiteral("Checks"));
        for (int i = 0; i < 5; ++i)
            c->Items()->Add(QStringLiteral("item %1").arg(i));
        c->Load(); // nothing stored: nothing changes
        EXPECT_EQ(c->CountChecked(), 0);
        c->SetChecked(1, true);
        c->SetChecked(3, true);
        c->SaveCheckList();
        c->UnLChecked();
        EXPECT_FALSE(c->AllInCheck());
        c->SetChecked(1, true);
        c->SetChecked(3, true);
        c->SaveCheckList();
        // True with two of five items checked, so AllInCheck does not ask whether the whole list
        // is checked. It turned false above when the saved checks 1 and 3 were cleared.
        EXPECT_TRUE(c->AllInCheck());
        Free(c);
    }
    auto *c = Make<TMCheckListBox>(QStringLiteral("Checks"));
    for (int i = 0; i < 3; ++i)
        c->Items()->Add(QStringLiteral("item %1").arg(i));
    // Saved index 3 is beyond the three items here and is dropped; the snapshot shrinks to the
    // current item count.
    c->Load();
    EXPECT_FALSE(c->Checked(0));
    EXPECT_TRUE(c->Checked(1));
    EXPECT_FALSE(c->Checked(2));
    EXPECT_EQ(c->Snapshot().size(), 3);
}

TEST_F(RememberTest, CheckBoxAndPageControl)
{
    {
        auto *b = Make<TMCheckBox>(QStringLiteral("Flag"));
        b->Load();
        b->SetChecked(true);
        Free(b);
    }
    auto *b = Make<TMCheckBox>(QStringLiteral("Flag"));
    int user = 0, clicks = 0;
    b->OnUserClick = [&](QObject *) { ++user; };
    b->OnClick = [&](QObject *) { ++clicks; };
    b->Load();
    EXPECT_TRUE(b->Checked());
    EXPECT_GE(user, 1);
    b->SetSaveIni(false);
    user = 0;
    b->Load();
    EXPECT_EQ(user, 1); // fired even without the store

    auto *p = Make<TMPageControl>(QStringLiteral("Pages"));
    p->SetSaveIni(true);
    p->Load(); // no pages: reads nothing
    // Writes straight to the page control's own key to plant an index that three pages cannot
    // satisfy; Load then ends on page 0.
    TSave raw(nullptr, stRegistry, GetSaveKey(p));
    raw.WriteInteger(QStringLiteral("ActivePage"), 7);
    for (int i = 0; i < 3; ++i) {
        auto *sheet = new TTabSheet(form);
        sheet->SetPageControl(p);
    }
    p->Load();
    EXPECT_EQ(p->ActivePageIndex(), 0);
    p->SetActivePageIndex(2);
    // Freeing leaves index 2 in the store in place of the planted 7.
    Free(p);
    auto *q = Make<TMPageControl>(QStringLiteral("Pages"));
    q->SetSaveIni(true);
    for (int i = 0; i < 3; ++i)
        (new TTabSheet(form))->SetPageControl(q);
    q->Load();
    EXPECT_EQ(q->ActivePageIndex(), 2);
}
