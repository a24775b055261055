/*
 * Tests a progress window and the TSplash holder that owns one. The window shows steps as tree
 * nodes beside an icon; the holder creates it, passes steps on, widens it for long lines and frees
 * it on replacement or when going out of scope. QPointer, which turns null when its object is
 * destroyed, is used to observe those moments. The window may also be freed by its owner before
 * the holder goes, and the holder has to notice.
 */
#include "components/Splash.h"

#include <QFontMetrics>
#include <QPointer>
#include <gtest/gtest.h>

using namespace kv;

TEST(SplashWindow, PartsFirstLineAndItCannotBeClosed)
{
    auto *w = Create<TMSplashWindow>(nullptr, QStringLiteral("Загрузка"));
    EXPECT_EQ(w->ClientWidth(), 355);
    EXPECT_EQ(w->ClientHeight(), 106);
    EXPECT_EQ(w->BorderStyle(), bsToolWindow);
    EXPECT_EQ(w->BorderIcons(), TBorderIcons());
    EXPECT_TRUE(w->Caption().isEmpty());
    EXPECT_EQ(w->BitmapPanel->Width(), 46);
    EXPECT_EQ(w->BitmapPanel->Align(), alLeft);
    EXPECT_EQ(w->ProgressTree->Align(), alClient);
    // The tree fills what the left panel leaves: 355 - 46 = 309.
    EXPECT_EQ(w->ProgressTree->Width(), 355 - 46);
    EXPECT_EQ(w->ProgressTree->Indent(), 19);
    EXPECT_TRUE(w->ProgressTree->ReadOnly());
    EXPECT_EQ(QRect(w->ImageBevel->Left(), w->ImageBevel->Top(), w->ImageBevel->Width(), w->ImageBevel->Height()),
              QRect(2, 4, 42, 42));
    EXPECT_EQ(w->IconImage->Left(), 7);
    EXPECT_EQ(w->IconImage->Top(), 9);
    ASSERT_EQ(w->ProgressTree->TopCount(), 1);
    EXPECT_EQ(w->ProgressTree->TopItem(0)->Text(), QStringLiteral("Загрузка"));
    EXPECT_EQ(w->ProgressTree->TopItem(0)->ImageIndex(), 54);

    w->Show();
    // Close is refused and the window stays visible, so Free is what removes it.
    w->Close();
    EXPECT_TRUE(w->Visible());
    EXPECT_TRUE(w->Widget()->isVisible());

    // Bevel and icon move together, the icon 5 further right and down: top 20 gives 25, left 3
    // gives 8.
    w->SetImageTop(20);
    w->SetImageLeft(3);
    EXPECT_EQ(w->ImageBevel->Top(), 20);
    EXPECT_EQ(w->IconImage->Top(), 25);
    EXPECT_EQ(w->ImageBevel->Left(), 3);
    EXPECT_EQ(w->IconImage->Left(), 8);
    Free(w);

    // No text: no line.
    auto *empty = Create<TMSplashWindow>(nullptr, QString());
    EXPECT_EQ(empty->ProgressTree->NodeCount(), 0);
    Free(empty);
}

TEST(SplashWindow, StepsNestSelectAndExpandTheirParent)
{
    auto *w = Create<TMSplashWindow>(nullptr, QString());
    TTreeNode *top = w->AddStep(QStringLiteral("Сохранение"), nullptr, 3);
    TTreeNode *child = w->AddStep(QStringLiteral("Таблица 1"), top, 7);
    TTreeNode *second = w->AddStep(QStringLiteral("Таблица 2"), top, 8);
    EXPECT_EQ(w->ProgressTree->TopCount(), 1);
    EXPECT_EQ(top->Count(), 2);
    EXPECT_EQ(child->Parent(), top);
    EXPECT_EQ(second->ImageIndex(), 8);
    EXPECT_EQ(second->SelectedIndex(), 8);
    // The newest step is selected and its parent expanded, so progress stays in view as steps
    // arrive.
    EXPECT_EQ(w->ProgressTree->Selected(), second);
    EXPECT_TRUE(top->Expanded());
    // Only the parent's own level opens.
    TTreeNode *deep = w->AddStep(QStringLiteral("Строки"), child, 1);
    EXPECT_TRUE(child->Expanded());
    EXPECT_FALSE(deep->Expanded());
    Free(w);
}

TEST(Splash, ShowWidenReplaceAndFree)
{
    TSplash splash(QString(), nullptr, true);
    TMSplashWindow *first = splash.GetWindow();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->Visible());
    // The waiting text comes from the holder; a window created directly without text has no line
    // at all.
    EXPECT_EQ(first->ProgressTree->TopItem(0)->Text(), QStringLiteral("Подождите пожалуйста..."));
    EXPECT_TRUE(splash.AutoWiden);
    EXPECT_EQ(splash.Margin, 46 + 60);

    const int before = splash.GetWidth();
    splash.AddStep(QStringLiteral("Коротко"), nullptr, 1);
    EXPECT_EQ(splash.GetWidth(), before) << "a short line does not shrink the window";

    const QString longLine(120, QChar(u'Ж'));
    // The needed width is the text measured in the tree's own font plus Margin, whose 46 is the
    // width of the picture panel.
    const int need = QFontMetrics(first->ProgressTree->font()).horizontalAdvance(longLine) + splash.Margin;
    // If the line already fitted, the widening check below would prove nothing.
    ASSERT_GT(need, before);
    TTreeNode *node = splash.AddStep(longLine, nullptr, 2);
    EXPECT_EQ(splash.GetWidth(), need);
    EXPECT_EQ(node->Text(), longLine);

    // With AutoWiden off, the same long line leaves the width at 200.
    splash.AutoWiden = false;
    splash.SetWidth(200);
    splash.AddStep(longLine, nullptr, 2);
    EXPECT_EQ(splash.GetWidth(), 200);

    // Show destroys the first window, so the raw pointer first must not be used after it.
    QPointer<TMSplashWindow> old(first);
    splash.Show(QStringLiteral("Снова"), nullptr);
    EXPECT_TRUE(old.isNull()) << "the previous window is freed";
    QPointer<TMSplashWindow> second(splash.GetWindow());
    EXPECT_EQ(second->ProgressTree->TopItem(0)->Text(), QStringLiteral("Снова"));
    {
        TSplash scoped(QStringLiteral("x"), nullptr, true);
        old = scoped.GetWindow();
        ASSERT_FALSE(old.isNull());
    }
    EXPECT_TRUE(old.isNull()) << "the window goes with its holder";

    // With false as the last argument no window is created, and GetWindow returns null.
    TSplash hidden(QStringLiteral("x"), nullptr, false);
    EXPECT_EQ(hidden.GetWindow(), nullptr);
}

TEST(Splash, WindowFreedByItsOwnerFirstIsNotFreedTwice)
{
    auto *owner = new TForm(nullptr);
    {
        TSplash splash(QStringLiteral("x"), owner, true);
        EXPECT_EQ(splash.GetWindow()->Owner(), owner);
        // The owner takes the window with it. The holder then reports null, so its destructor at
        // the end of the block has no window left to free.
        Free(owner);
        EXPECT_EQ(splash.GetWindow(), nullptr);
    }
}
