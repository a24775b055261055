// Tool bars, status bars, page controls, trees, list views, pictures, timers, threads,
// image lists, dialogs and the clipboard.
#include "PrintHelpers.h"
#include "platform/ui/Clipbrd.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Menus.h"

#include "tests/common/ModalAnswers.h"
#include <QAbstractItemView>
#include <QFile>
#include <QFileDialog>
#include <QIcon>
#include <QTemporaryDir>
#include <QBuffer>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <QTest>
#include <QToolButton>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>
#include "platform/ui/ImgList.h"
#include <QTabBar>
#include <gtest/gtest.h>
#include <functional>
#include <memory>

using namespace kv;

namespace {

struct Bar : ::testing::Test {
    std::unique_ptr<TForm> form{Create<TForm>(nullptr)};
    TToolBar *bar = nullptr;
    void SetUp() override
    {
        form->SetBounds(0, 0, 400, 300);
        bar = Place(new TToolBar(form.get()), "ToolBar", form.get(), alTop);
    }
    TToolButton *Button(const QString &name, int left = 0, TToolButtonStyle style = tbsButton)
    {
        auto *b = new TToolButton(form.get());
        b->SetName(name);
        b->SetStyle(style);
        b->SetLeft(left);
        b->SetParent(bar);
        return b;
    }
};

QByteArray PngBytes(int w, int h, QColor c, const char *format = "PNG")
{
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(c);
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, format);
    return out;
}

} // namespace

TEST_F(Bar, ControlsInsertedWithLeftZeroGoFirst)
{
    // Dialogs add their buttons in reverse order so that they read forward.
    TToolButton *load = Button("Load");
    TToolButton *save = Button("Save");
    TToolButton *del = Button("Delete");
    TToolButton *sep = Button("Sep", 0, tbsSeparator);
    ASSERT_EQ(bar->RowOrder().size(), 4);
    EXPECT_EQ(bar->RowOrder()[0], sep);
    EXPECT_EQ(bar->RowOrder()[1], del);
    EXPECT_EQ(bar->RowOrder()[3], load);
    EXPECT_EQ(sep->Width(), 6);
    EXPECT_EQ(del->Left(), 6);
    EXPECT_EQ(save->Left(), 6 + 23);
    EXPECT_EQ(load->Left(), 6 + 46);

    // A control placed at the end keeps to the end; an edit on the bar is centred in the row.
    auto *edit = new TEdit(form.get());
    edit->SetLeft(1000);
    edit->SetParent(bar);
    EXPECT_EQ(bar->RowOrder().last(), edit);
    EXPECT_EQ(edit->Left(), 6 + 69);

    // Hidden controls take no room.
    save->Hide();
    bar->Arrange();
    EXPECT_EQ(load->Left(), 6 + 23);
}

TEST_F(Bar, ItemsWrapIntoRowsAndALabelGoesDownWithTheItemItNames)
{
    // " по: " [date]: a label left at the end of a row would name the row below's first item
    const auto atEnd = [&](TControl *c, int width) {
        c->SetLeft(1000);
        c->SetWidth(width);
        c->SetParent(bar);
    };
    auto *first = new TEdit(form.get());
    atEnd(first, 300);
    auto *label = new TLabel(form.get());
    label->SetAutoSize(false);
    label->SetCaption(QStringLiteral(" по: "));
    atEnd(label, 40);
    auto *second = new TEdit(form.get());
    atEnd(second, 120);
    bar->SetAutoSize(true);
    bar->Arrange();
    ASSERT_LE(first->Left() + first->Width() + label->Width(), bar->ClientWidth()) << "the label alone fits the first row";
    EXPECT_GT(second->Top(), first->Top()) << "the second edit wraps";
    EXPECT_GT(label->Top() + label->Height(), first->Top() + first->Height()) << "its label with it";
    EXPECT_EQ(second->Left(), label->Left() + label->Width());
    EXPECT_GE(bar->Height(), second->Top() + second->Height()) << "the bar grows to its last row";

    // where the row holds both, they stay in it
    first->SetWidth(200);
    bar->Arrange();
    EXPECT_EQ(label->Left(), first->Left() + first->Width());
    EXPECT_EQ(second->Left(), label->Left() + label->Width());
    EXPECT_LT(second->Top(), first->Top() + first->Height());
}

// A bar that rewraps as its parent places it (narrower: more rows; wider: fewer) changes its own height in the
// middle of that placement: what is aligned under it follows the new height, with no gap and no overlap.
TEST_F(Bar, WhatIsAlignedUnderABarFollowsItsRowsAsTheWindowIsResized)
{
    for (int i = 0; i < 4; ++i) {
        auto *edit = new TEdit(form.get());
        edit->SetLeft(1000);
        edit->SetWidth(120);
        edit->SetParent(bar);
    }
    bar->SetAutoSize(true);
    auto *rest = Place(new TPanel(form.get()), "Rest", form.get(), alClient);
    form->Show();
    for (const int width : {300, 700, 200, 700}) {
        SCOPED_TRACE(width);
        form->SetWidth(width);
        QApplication::processEvents();
        EXPECT_EQ(rest->Top(), bar->Top() + bar->Height()) << bar->Height() << " high bar";
        EXPECT_EQ(rest->Top() + rest->Height(), form->ClientHeight());
    }
    EXPECT_LE(bar->Height(), bar->ButtonHeight() + 8) << "one row when wide";
}

TEST_F(Bar, SplitterOnABarResizesTheControlBeforeIt)
{
    auto *edit = new TEdit(form.get());
    edit->SetWidth(100);
    edit->SetLeft(500);
    edit->SetParent(bar);
    edit->Constraints()->SetMinWidth(80);
    edit->Constraints()->SetMaxWidth(300);
    auto *sp = new TSplitter(form.get());
    sp->SetAlign(alNone);
    sp->SetWidth(5);
    sp->SetLeft(600);
    sp->SetParent(bar);
    ASSERT_EQ(sp->FindControl(), edit);
    sp->MoveBy(50);
    EXPECT_EQ(edit->Width(), 150);
    EXPECT_EQ(sp->Left(), edit->Left() + 150);
    sp->MoveBy(-500);
    EXPECT_EQ(edit->Width(), 80);
}

// Controls aligned to the left (a task's filters and their splitters) stand in the row as well, each with its
// own height; the splitter still finds the control before it.
TEST_F(Bar, AlignedControlsStandInTheRow)
{
    Button("Print");
    auto *edit = new TEdit(form.get());
    edit->SetWidth(100);
    edit->SetLeft(500);
    edit->SetAlign(alLeft);
    edit->SetParent(bar);
    const int height = edit->Height();
    auto *sp = new TSplitter(form.get());
    sp->SetWidth(5);
    sp->SetHeight(bar->ButtonHeight());
    sp->SetLeft(600);
    sp->SetParent(bar);
    EXPECT_EQ(edit->Left(), 23);
    EXPECT_EQ(edit->Width(), 100);
    EXPECT_EQ(edit->Height(), height);
    EXPECT_EQ(sp->Left(), 123);
    EXPECT_EQ(sp->Height(), bar->ButtonHeight());
    ASSERT_EQ(sp->FindControl(), edit);
    sp->MoveBy(40);
    EXPECT_EQ(edit->Width(), 140);
    EXPECT_EQ(sp->Left(), 163);
    // a wider form leaves the row as it is
    form->SetWidth(600);
    EXPECT_EQ(edit->Left(), 23);
    EXPECT_EQ(edit->Width(), 140);
}

TEST_F(Bar, ToolButtonsFollowActionsAndGroups)
{
    auto *list = new TActionList(form.get());
    int runs = 0;
    TAction *a = NewAction(form.get(), "A", "Action", nullptr, [&](QObject *) { ++runs; }, 3, "Hint");
    a->SetActionList(list);
    TToolButton *b = Button("B");
    b->SetAction(a);
    EXPECT_EQ(b->ImageIndex(), 3);
    EXPECT_EQ(b->Hint(), "Hint");
    a->SetChecked(true);
    EXPECT_TRUE(b->Down());
    b->Click();
    EXPECT_EQ(runs, 1);

    TToolButton *c1 = Button("C1", 1000, tbsCheck);
    TToolButton *c2 = Button("C2", 1000, tbsCheck);
    c1->SetGrouped(true);
    c2->SetGrouped(true);
    c1->setChecked(true);
    c1->Click();
    c2->setChecked(true);
    c2->Click();
    EXPECT_FALSE(c1->Down());
    EXPECT_TRUE(c2->Down());
}

// The arrow of a drop-down button stands beside its picture: a click on the middle runs the command, a click on
// the arrow opens the menu (squeezed into the usual width, the arrow took the middle).
TEST_F(Bar, ADropDownButtonRunsItsCommandFromTheMiddleAndOpensItsMenuFromTheArrow)
{
    form->Show();
    int runs = 0;
    TAction *a = NewAction(form.get(), "A", "", nullptr, [&](QObject *) { ++runs; }, 3, "Hint");
    TToolButton *plain = Button("Plain");
    TToolButton *drop = Button("Drop", 1000, tbsDropDown);
    auto *menu = new TPopupMenu(form.get());
    auto *item = new TMenuItem(menu);
    item->SetCaption("Item");
    menu->Items()->Add(item);
    drop->SetAction(a);
    drop->SetDropdownMenu(menu);
    QApplication::processEvents();
    ASSERT_EQ(drop->popupMode(), QToolButton::MenuButtonPopup);
    EXPECT_GT(drop->width(), plain->width()) << "the arrow comes beside the picture";
    EXPECT_GE(drop->x(), plain->x() + plain->width()) << "the next button moves to make room";

    // a menu that opens is told and closed, so that its loop ends
    auto pressAt = [&](QPoint at) {
        bool shown = false;
        QTimer::singleShot(0, [&] {
            if (auto *m = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
                shown = true;
                m->close();
            }
        });
        QTest::mousePress(drop, Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseRelease(drop, Qt::LeftButton, Qt::NoModifier, at);
        QApplication::processEvents();
        return shown;
    };
    EXPECT_FALSE(pressAt(drop->rect().center())) << "the middle of the button opened the menu";
    EXPECT_EQ(runs, 1) << "the middle of the button runs its command";
    EXPECT_TRUE(pressAt(QPoint(drop->width() - 3, drop->height() / 2))) << "the arrow opens the menu";
    EXPECT_EQ(runs, 1);
}

TEST(StatusBar, PanelsAndImages)
{
    std::unique_ptr<TForm> form(Create<TForm>(nullptr));
    form->SetBounds(0, 0, 400, 300);
    auto *sb = Place(new TStatusBar(form.get()), "StatusBar", form.get(), alBottom);
    EXPECT_EQ(sb->BoundsRect(), QRect(0, 281, 400, 19));
    TStatusPanel *p0 = sb->Panels()->Add();
    p0->SetWidth(100);
    TStatusPanel *p1 = sb->Panels()->Add();
    p1->SetText("Готово");
    EXPECT_EQ(sb->PanelRect(0), QRect(0, 0, 100, 19));
    EXPECT_EQ(sb->PanelRect(1), QRect(100, 0, 300, 19));
    // Speed buttons may live on the bar.
    auto *b = Place(new TButton(form.get()), "B", sb, alNone);
    b->SetLeft(5);
    EXPECT_EQ(b->Parent(), sb);
    int relaid = 0;
    sb->OnImagesChanged = [&](QObject *) { ++relaid; };
    auto *il = new TImageList(form.get());
    sb->SetImages(il);
    il->AddThemeIcon("document-open");
    EXPECT_EQ(relaid, 2);
    Free(il);
    EXPECT_EQ(sb->Images(), nullptr);
    sb->Widget()->grab(); // paints without failing
}

TEST(PageControl, SheetsShowAndHideAlsoByCode)
{
    QStringList events; // outlives the form, whose sheets report to it
    std::unique_ptr<TForm> form(Create<TForm>(nullptr));
    form->SetBounds(0, 0, 400, 300);
    auto *pc = Place(new TPageControl(form.get()), "Pages", form.get(), alClient);
    auto sheet = [&](const QString &name) {
        auto *s = new TTabSheet(form.get());
        s->SetName(name);
        s->SetCaption(name);
        s->OnShow = [&events, name](QObject *) { events << "show " + name; };
        s->OnHide = [&events, name](QObject *) { events << "hide " + name; };
        s->SetPageControl(pc);
        return s;
    };
    TTabSheet *a = sheet("A");
    TTabSheet *b = sheet("B");
    TTabSheet *c = sheet("C");
    EXPECT_EQ(pc->PageCount(), 3);
    EXPECT_EQ(pc->ActivePage(), a);
    pc->SetActivePageIndex(2);
    EXPECT_EQ(pc->ActivePage(), c);
    EXPECT_EQ(events, QStringList({"show A", "hide A", "show C"}));
    b->SetTabVisible(false);
    EXPECT_EQ(pc->FindNextPage(a, true), c);
    EXPECT_EQ(pc->FindNextPage(c, true), a);
    c->SetPageIndex(0);
    EXPECT_EQ(pc->Pages(0), c);
    EXPECT_EQ(c->PageIndex(), 0);
    EXPECT_EQ(pc->ActivePage(), c);
    // the bar keeps the pages' order and captions: a caption changed, a page added after a reorder
    auto tabs = [&] {
        QStringList texts;
        for (int i = 0; i < pc->Widget()->findChild<QTabBar *>()->count(); ++i)
            texts << pc->Widget()->findChild<QTabBar *>()->tabText(i);
        return texts;
    };
    EXPECT_EQ(tabs(), QStringList({"C", "A", "B"}));
    a->SetCaption("Первая");
    TTabSheet *d = sheet("D");
    EXPECT_EQ(tabs(), QStringList({"C", "Первая", "B", "D"}));
    EXPECT_EQ(d->TabIndex(), 3);
    EXPECT_EQ(pc->ActivePage(), c);
    Free(d);

    // Controls aligned on a sheet fill the page.
    form->Show();
    auto *p = Place(new TPanel(form.get()), "P", c, alClient);
    EXPECT_EQ(p->BoundsRect().size(), c->Widget()->size());
    Free(b);
    EXPECT_EQ(pc->PageCount(), 2);
}

TEST(TreeView, NodesWalkMoveAndVeto)
{
    std::unique_ptr<TForm> form(Create<TForm>(nullptr));
    auto *tv = Place(new TTreeView(form.get()), "Tree", form.get(), alClient);
    TTreeNode *root = tv->Add(nullptr, "root");
    TTreeNode *a = tv->AddChild(root, "a", reinterpret_cast<void *>(1));
    TTreeNode *b = tv->AddChild(root, "b");
    TTreeNode *a1 = tv->AddChild(a, "a1");
    TTreeNode *top2 = tv->Add(root, "top2");
    QStringList walk;
    for (TTreeNode *n = tv->GetFirstNode(); n; n = n->GetNext())
        walk << n->Text();
    EXPECT_EQ(walk, QStringList({"root", "a", "a1", "b", "top2"}));
    EXPECT_EQ(a1->Level(), 2);
    EXPECT_EQ(a->GetNextSibling(), b);
    EXPECT_EQ(b->GetPrevSibling(), a);
    EXPECT_EQ(a->Data(), reinterpret_cast<void *>(1));

    b->MoveTo(a, TTreeNode::naInsert);
    EXPECT_EQ(root->Item(0), b);
    EXPECT_EQ(root->Item(1), a);
    a->MoveTo(a1, TTreeNode::naAddChild); // not under itself
    EXPECT_EQ(a->Parent(), root);

    QList<TTreeNode *> changes;
    tv->OnChange = [&](QObject *, TTreeNode *n) { changes << n; };
    tv->SetSelected(a);
    EXPECT_EQ(changes, QList<TTreeNode *>({a}));
    tv->OnChanging = [&](QObject *, TTreeNode *n, bool &allow) { allow = n != top2; };
    tv->SetSelected(top2);
    EXPECT_EQ(tv->Selected(), a);
    EXPECT_EQ(tv->NodeCount(), 5);
    a->Delete();
    EXPECT_EQ(tv->NodeCount(), 3);
}

// A branch made off the tree (NewNode) joins it whole with its texts, data and icons from the tree's images,
// in the order made; an index the images lack gives no icon.
TEST(TreeView, ABranchMadeOffTheTreeJoinsItWhole)
{
    std::unique_ptr<TForm> form(Create<TForm>(nullptr));
    auto *tv = Place(new TTreeView(form.get()), "Tree", form.get(), alClient);
    std::unique_ptr<TImageList> images(new TImageList(nullptr, 16));
    QPixmap pm(16, 16);
    pm.fill(Qt::red);
    images->Add(pm);
    tv->SetImages(images.get());
    TTreeNode *top = tv->NewNode("top", reinterpret_cast<void *>(7));
    top->SetImageIndex(0, tv->Images());
    for (const char *name : {"x", "y"}) {
        TTreeNode *child = tv->NewNode(name, nullptr);
        child->SetImageIndex(5, tv->Images());
        top->addChild(child);
    }
    EXPECT_EQ(tv->NodeCount(), 0) << "made off the tree";
    tv->addTopLevelItem(top);
    QStringList walk;
    for (TTreeNode *n = tv->GetFirstNode(); n; n = n->GetNext())
        walk << n->Text();
    EXPECT_EQ(walk, QStringList({"top", "x", "y"}));
    EXPECT_EQ(top->TreeView(), tv);
    EXPECT_EQ(top->Data(), reinterpret_cast<void *>(7));
    EXPECT_EQ(top->ImageIndex(), 0);
    EXPECT_FALSE(top->icon(0).isNull());
    EXPECT_EQ(top->Item(0)->ImageIndex(), 5);
    EXPECT_TRUE(top->Item(0)->icon(0).isNull());
    EXPECT_FALSE(top->flags() & Qt::ItemIsEditable) << "a read-only tree's nodes";
    tv->SetReadOnly(false);
    const std::unique_ptr<TTreeNode> loose(tv->NewNode("z", nullptr));
    EXPECT_TRUE(loose->flags() & Qt::ItemIsEditable);
}

// Editing a node's text in place goes through OnEdited; the hit test tells icon, label, right of the
// label and empty space apart; GetPrev walks display order backwards.
TEST(TreeView, InPlaceEditHitTestAndPrevious)
{
    std::unique_ptr<TForm> form(Create<TForm>(nullptr));
    form->SetBounds(0, 0, 300, 300);
    auto *tv = Place(new TTreeView(form.get()), "Tree", form.get(), alClient);
    std::unique_ptr<TImageList> images(new TImageList(nullptr, 16));
    QPixmap pm(16, 16);
    pm.fill(Qt::red);
    images->Add(pm);
    tv->SetImages(images.get());
    TTreeNode *root = tv->Add(nullptr, "root");
    TTreeNode *a = tv->AddChild(root, "a");
    TTreeNode *a1 = tv->AddChild(a, "a1");
    TTreeNode *b = tv->AddChild(root, "b");
    root->SetImageIndex(0);
    tv->FullExpand();
    EXPECT_EQ(b->GetPrev(), a1);
    EXPECT_EQ(a1->GetPrev(), a);
    EXPECT_EQ(a->GetPrev(), root);
    EXPECT_EQ(root->GetPrev(), nullptr);

    form->Show();
    QApplication::processEvents();
    const QRect r = tv->visualItemRect(root);
    EXPECT_TRUE(tv->GetHitTestInfoAt(r.left() + 5, r.center().y()) & htOnIcon);
    EXPECT_TRUE(tv->GetHitTestInfoAt(r.left() + 30, r.center().y()) & htOnLabel);
    EXPECT_TRUE(tv->GetHitTestInfoAt(r.right() - 5, r.center().y()) & htOnRight);
    EXPECT_TRUE(tv->GetHitTestInfoAt(r.left() + 5, tv->viewport()->height() - 2) & htNowhere);

    // read-only: no edit starts
    b->EditText();
    EXPECT_EQ(QApplication::focusWidget() ? qobject_cast<QLineEdit *>(QApplication::focusWidget()) : nullptr, nullptr);
    tv->SetReadOnly(false);
    QStringList edited;
    tv->OnEdited = [&](QObject *, TTreeNode *n, QString &text) {
        edited << n->Text() + "->" + text;
        text = text.trimmed();
    };
    form->activateWindow();
    b->EditText();
    QApplication::processEvents();
    auto *line = tv->findChild<QLineEdit *>();
    ASSERT_NE(line, nullptr);
    line->setText(" бэ ");
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(line, &press);
    QApplication::processEvents();
    EXPECT_EQ(edited, QStringList({"b-> бэ "}));
    EXPECT_EQ(b->Text(), "бэ");
}

TEST(ListView, ColumnsItemsGroupsAndVirtualRows)
{
    std::unique_ptr<TForm> form(Create<TForm>(nullptr));
    auto *lv = Place(new TListView(form.get()), "List", form.get(), alClient);
    lv->SetViewStyle(vsReport);
    lv->AddColumn("Имя поля", 100);
    lv->AddColumn("Наименование", 200);
    EXPECT_EQ(lv->ColumnWidth(1), 200);
    lv->SetCheckboxes(true);
    TListItem *i1 = lv->AddItem("ID");
    i1->AddSubItem("Номер");
    TListItem *i2 = lv->AddItem("NAME");
    i2->SetSubItems({"Имя"});
    EXPECT_EQ(lv->ItemCount(), 2);
    EXPECT_EQ(i1->SubItems(), QStringList({"Номер"}));
    EXPECT_FALSE(lv->AnyChecked());
    i2->SetChecked(true);
    EXPECT_TRUE(lv->AnyChecked());
    lv->SetSelected(i2);
    EXPECT_EQ(lv->Selected(), i2);
    EXPECT_EQ(i2->Index(), 1);

    lv->AddGroup(1, "Первая");
    lv->AddGroup(2, "Вторая");
    i2->SetGroupID(1);
    i1->SetGroupID(2);
    lv->SetGroupView(true);
    EXPECT_EQ(lv->ItemCount(), 2);
    EXPECT_EQ(lv->Items(0), i2);

    lv->ClearGroups();
    lv->SetOwnerData(true);
    lv->OnData = [](QObject *, TListItem *item) { item->SetCaption(QString("row %1").arg(item->Index())); };
    lv->SetItemCount(3);
    EXPECT_EQ(lv->ItemCount(), 3);
    EXPECT_EQ(lv->Items(2)->Caption(), "row 2");
    EXPECT_THROW(lv->Items(3), EListError);
}

TEST(Pictures, LoadClearAndRejectGarbage)
{
    std::unique_ptr<TForm> form(Create<TForm>(nullptr));
    auto *img = Place(new TImage(form.get()), "Image", form.get(), alNone);
    img->SetBounds(0, 0, 100, 50);
    img->Picture()->LoadFromData(PngBytes(40, 20, Qt::red));
    EXPECT_EQ(img->Picture()->Width(), 40);
    img->SetStretch(true);
    img->SetProportional(true);
    img->SetCenter(true);
    EXPECT_EQ(img->DestRect(), QRect(0, 0, 100, 50));
    img->SetBounds(0, 0, 100, 100);
    EXPECT_EQ(img->DestRect(), QRect(0, 25, 100, 50));
    img->Picture()->LoadFromData(PngBytes(8, 8, Qt::blue, "BMP"));
    EXPECT_EQ(img->Picture()->Format(), "bmp");
    EXPECT_THROW(img->Picture()->LoadFromData("not a picture"), EInvalidGraphic);
    EXPECT_EQ(img->Picture()->Width(), 8); // unchanged
    img->Picture()->LoadFromData(QByteArray());
    EXPECT_TRUE(img->Picture()->Empty());
    img->SetAutoSize(true);
    img->Picture()->LoadFromData(PngBytes(30, 10, Qt::green));
    EXPECT_EQ(img->Width(), 30);
    img->Widget()->grab();
}

TEST(Timer, TicksRestartAndStop)
{
    TTimer t(nullptr);
    int ticks = 0;
    QEventLoop loop;
    t.SetEnabled(false);
    t.SetInterval(5);
    t.OnTimer = [&](QObject *) {
        if (++ticks == 3) {
            t.SetEnabled(false);
            loop.quit();
        }
    };
    t.SetEnabled(true);
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    guard.start(10000);
    loop.exec();
    EXPECT_EQ(ticks, 3);
    EXPECT_FALSE(t.Enabled());
}

TEST(ImageList, ThemeIconsFallbacksAndIndexes)
{
    TImageList small(nullptr, 16);
    TImageList large(nullptr, 32);
    EXPECT_EQ(small.AddThemeIcon("document-save"), 0);
    EXPECT_EQ(small.AddThemeIcon("kolvaren-no-such-icon", "Задача"), 1);
    EXPECT_EQ(large.AddThemeIcon("edit-delete"), 0);
    EXPECT_EQ(small.GetPixmap(1).size(), QSize(16, 16));
    EXPECT_EQ(large.GetPixmap(0).width(), 32);
    EXPECT_TRUE(small.GetPixmap(-1).isNull());
    EXPECT_TRUE(small.GetPixmap(2).isNull());
    EXPECT_FALSE(small.GetPixmap(0, false).isNull());
    EXPECT_EQ(small.AddIconData("garbage"), -1);
    EXPECT_EQ(small.AddIconData(PngBytes(5600, 5600, Qt::red)), -1) << "larger than any icon: refused by its header";
    EXPECT_EQ(small.AddIconData(PngBytes(48, 48, Qt::red)), 2);
    EXPECT_EQ(small.GetPixmap(2).size(), QSize(16, 16));
    int changes = 0;
    small.AddChangeLink(&small, [&] { ++changes; });
    small.Clear();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(small.Count(), 0);
}

// The program's lists name hundreds of theme pictures at start and a window shows a few: a picture is looked
// up when first asked for, so one that appears in the themes after it was named is the one shown.
TEST(ImageList, ThemePictureIsLookedUpWhenFirstAskedFor)
{
    UseIconThemes();
    QTemporaryDir dir;
    const QStringList fallbackPaths = QIcon::fallbackSearchPaths();
    QIcon::setFallbackSearchPaths(fallbackPaths + QStringList{dir.path()});
    TImageList list(nullptr, 16);
    EXPECT_EQ(list.AddThemeIcon("kolvaren-picture-of-this-test", "Задача"), 0);
    EXPECT_EQ(list.Count(), 1);
    QFile png(dir.filePath("kolvaren-picture-of-this-test.png"));
    ASSERT_TRUE(png.open(QIODevice::WriteOnly));
    png.write(PngBytes(16, 16, Qt::red));
    png.close();
    EXPECT_FALSE(list.IsDrawn(0));
    EXPECT_EQ(list.GetPixmap(0).toImage().pixelColor(8, 8), QColor(Qt::red));
    QIcon::setFallbackSearchPaths(fallbackPaths);
}

TEST(Dialogs, FiltersAndTheRealDialog)
{
    EXPECT_EQ(FilterToNameFilters("Формат (*.jpg)|*.jpg|Формат (*.bmp)|*.bmp"),
              QStringList({"Формат (*.jpg)", "Формат (*.bmp)"}));
    EXPECT_EQ(FilterToNameFilters("Texts|*.txt;*.sql"), QStringList({"Texts (*.txt *.sql)"}));
    EXPECT_EQ(FilterDefaultExt("A|*.jpg|B|*.bmp|All|*.*", 2), "bmp");
    EXPECT_EQ(FilterDefaultExt("A|*.jpg|B|*.bmp|All|*.*", 3), "");
    EXPECT_EQ(FilterDefaultExt("A|*.tkvn|A packed|*.tkvn.gz", 2), "tkvn.gz");
    EXPECT_EQ(FilterDefaultExt("A|*.jpg", 0), "");

    TSaveDialog d(nullptr);
    d.SetFilter("A|*.jpg");
    d.SetDefaultExt("jpg");
    QTemporaryDir dir;
    kvtest::TFileDialogAnswerer answer(dir.filePath("x"), 1);
    EXPECT_TRUE(d.Execute());
    EXPECT_TRUE(answer.Seen.Saving);
    EXPECT_EQ(d.FileName(), dir.filePath("x.jpg")); // the entry's extension
    EXPECT_EQ(d.FilterIndex(), 1);
    EXPECT_EQ(d.Files()->Count(), 1);
}

// A mask typed as the name in a save dialog ("*", "*.txt"), Enter pressed: the list shows the files it fits and the
// dialog stays; no "*.tkvn" comes back to be written. A name typed then is the one chosen.
TEST(FileDialogs, AMaskTypedAsTheNameNarrowsTheListAndNamesNoFile)
{
    QTemporaryDir dir;
    for (const char *name : {"a.tkvn", "b.txt"}) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    struct Case {
        const char *what;
        std::function<QString()> run; // the chosen file, empty when none
        const char *saved;              // the file "c" typed at last names
    };
    const Case cases[] = {
        {"a save dialog",
         [&] {
             TSaveDialog d(nullptr);
             d.SetFilter("Задачи|*.tkvn|Тексты|*.txt");
             d.SetDefaultExt("tkvn");
             d.SetInitialDir(dir.path());
             return d.Execute() ? d.FileName() : QString();
         },
         "c.tkvn"},
        {"a chosen name to save",
         [&] { return ChooseSaveFileName(nullptr, "Шаблон", dir.filePath("report.tkvn"), "Задачи (*.tkvn);;Тексты (*.txt)"); },
         "c"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QStringList listed; // what the list showed after each mask
        bool stayed = true;
        kvtest::TShownWatcher<QFileDialog> user([&](QFileDialog *d) {
            auto *edit = d->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            auto *view = d->findChild<QAbstractItemView *>(QStringLiteral("listView"));
            ASSERT_NE(edit, nullptr);
            ASSERT_NE(view, nullptr);
            auto shown = [view] {
                QStringList names;
                const QModelIndex root = view->rootIndex();
                for (int i = 0; i < view->model()->rowCount(root); ++i)
                    names << view->model()->index(i, 0, root).data().toString();
                names.sort();
                return names.join(u',');
            };
            for (const QString &mask : {QStringLiteral("*.txt"), QStringLiteral("*")}) {
                edit->setFocus();
                edit->selectAll();
                QTest::keyClicks(edit, mask);
                QTest::keyClick(edit, Qt::Key_Return);
                stayed = stayed && d->isVisible();
                const QString want = mask == QLatin1String("*") ? QStringLiteral("a.tkvn,b.txt") : QStringLiteral("b.txt");
                EXPECT_TRUE(QTest::qWaitFor([&] { return shown() == want; }, 5000)) << shown().toStdString();
                listed << shown();
                if (!d->isVisible())
                    return;
            }
            edit->selectAll();
            QTest::keyClicks(edit, QStringLiteral("c"));
            QTest::keyClick(edit, Qt::Key_Return);
        });
        const QString chosen = c.run();
        EXPECT_TRUE(stayed) << "a mask closed the dialog";
        EXPECT_EQ(listed, QStringList({QStringLiteral("b.txt"), QStringLiteral("a.tkvn,b.txt")}));
        EXPECT_EQ(chosen, dir.filePath(QString::fromLatin1(c.saved)));
    }
}

TEST(Canvas, MeasuresWrappedTextAndClipboardRoundTrips)
{
    TCanvas c;
    QRect r(0, 0, 60, 0);
    const int h1 = c.DrawText("word", r, dtWordBreak | dtCalcRect);
    QRect r2(0, 0, 60, 0);
    const int h3 = c.DrawText("word word word word word word", r2, dtWordBreak | dtCalcRect);
    EXPECT_GT(h3, h1 * 2);
    EXPECT_EQ(r2.height(), h3);
    EXPECT_GT(c.TextWidth("abc"), 0);

    TBitmap bmp(20, 10);
    bmp.Canvas()->Brush()->SetColor(clRed);
    bmp.Canvas()->FillRect(QRect(0, 0, 20, 10));
    bmp.EndPaint();
    EXPECT_EQ(bmp.Image().pixelColor(5, 5), QColor(255, 0, 0));

    Clipboard()->SetAsText("a\tb");
    EXPECT_TRUE(Clipboard()->HasText());
    EXPECT_EQ(Clipboard()->AsText(), "a\tb");
    Clipboard()->Clear();
    EXPECT_FALSE(Clipboard()->HasText());
}

// Whoever holds another component hears of its removal by their link alone (siblings are not told
// of each other), also when it holds that component in two roles and gives up one of them.
TEST_F(Bar, AHeldComponentFreedLeavesNoReferenceBehind)
{
    auto *tv = Place(new TTreeView(form.get()), "Tree", form.get(), alClient);
    auto *lv = Place(new TListView(form.get()), "List", form.get(), alClient);
    TToolButton *b = Button("B");
    auto *other = new TImageList(form.get());
    auto *otherMenu = new TPopupMenu(form.get());
    struct Case {
        const char *what;
        std::function<TComponent *()> link; // links the held component in two roles, gives up one
        std::function<bool()> cleared;
    };
    TImageList *list = nullptr;
    TPopupMenu *menu = nullptr;
    const Case cases[] = {
        {"tree view's state images",
         [&] {
             list = new TImageList(form.get());
             tv->SetImages(list);
             tv->SetStateImages(list);
             tv->SetImages(other);
             return list;
         },
         [&] { return tv->StateImages() == nullptr && tv->Images() == other; }},
        {"tree view's images",
         [&] {
             list = new TImageList(form.get());
             tv->SetStateImages(list);
             tv->SetImages(list);
             tv->SetStateImages(nullptr);
             return list;
         },
         [&] { return tv->Images() == nullptr && tv->StateImages() == nullptr; }},
        {"list view's large images",
         [&] {
             list = new TImageList(form.get());
             lv->SetSmallImages(list);
             lv->SetLargeImages(list);
             lv->SetSmallImages(other);
             return list;
         },
         [&] { return lv->LargeImages() == nullptr && lv->SmallImages() == other; }},
        {"tool button's drop-down menu",
         [&] {
             menu = new TPopupMenu(form.get());
             b->SetDropdownMenu(menu);
             b->SetPopupMenu(menu);
             b->SetPopupMenu(otherMenu);
             return menu;
         },
         [&] { return b->DropdownMenu() == nullptr && b->PopupMenu() == otherMenu; }},
        {"tool button's popup menu",
         [&] {
             menu = new TPopupMenu(form.get());
             b->SetPopupMenu(menu);
             b->SetDropdownMenu(menu);
             b->SetDropdownMenu(nullptr);
             return menu;
         },
         [&] { return b->PopupMenu() == nullptr && b->DropdownMenu() == nullptr; }},
        {"popup menu's component",
         [&] {
             auto *panel = Place(new TPanel(form.get()), "Panel", form.get(), alNone);
             otherMenu->SetPopupComponent(panel);
             return panel;
         },
         [&] { return otherMenu->PopupComponent() == nullptr; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Free(c.link());
        EXPECT_TRUE(c.cleared());
    }

    // A form's main menu from elsewhere (a data module's): freed, it leaves the form without a bar.
    std::unique_ptr<TDataModule> module(Create<TDataModule>(nullptr));
    auto *mainMenu = new TMainMenu(module.get());
    mainMenu->Items()->AddNew("Файл");
    form->SetMenu(mainMenu);
    ASSERT_NE(form->Widget()->findChild<QMenuBar *>(QString(), Qt::FindDirectChildrenOnly), nullptr);
    Free(mainMenu);
    EXPECT_EQ(form->Menu(), nullptr);
    EXPECT_EQ(form->Widget()->findChild<QMenuBar *>(QString(), Qt::FindDirectChildrenOnly), nullptr);
    form->Widget()->grab(); // lays out and paints without the menu
}

// A tool bar freed while Qt still takes the pointer to rest on one of its buttons, the bar having moved away from
// under it: the button's widget, going, tells its parents that the pointer left them. The buttons the bar owns go
// with it, once its own class's part is gone: the bar's handlers must not run on what is left of it.
TEST(FreedUnderThePointer, ABarsHandlersDoNotRunOnceItsFreeingIsUnderWay)
{
    struct Case {
        const char *what;
        bool withWindow; // else the bar alone is freed
    };
    const Case cases[] = {{"a tool bar freed by code", false}, {"a tool bar freed with its window", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto *form = Create<TForm>(nullptr);
        form->SetBounds(100, 100, 400, 300);
        auto *bar = Place(new TToolBar(form), "ToolBar", form, alTop);
        QList<TToolButton *> buttons;
        for (int i = 0; i < 3; ++i) {
            auto *b = new TToolButton(bar);
            b->SetName(QStringLiteral("B%1").arg(i));
            b->SetCaption(QStringLiteral("Кнопка"));
            b->SetParent(bar);
            buttons << b;
        }
        // the bar frees its newest component first, before the buttons: from then on it is going
        bool barGoing = false;
        QObject::connect(new TNonVisualComponent(bar), &QObject::destroyed, [&] { barGoing = true; });
        form->Show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form->Widget()));

        QStringList late;
        bar->OnMouseEnter = [&](QObject *) {
            if (barGoing)
                late << QStringLiteral("OnMouseEnter");
        };
        bar->OnMouseLeave = [&](QObject *) {
            if (barGoing)
                late << QStringLiteral("OnMouseLeave");
        };
        QTest::mouseMove(bar->Widget(), QPoint(2, 2));
        QTest::mouseMove(buttons[1], buttons[1]->rect().center());
        ASSERT_TRUE(buttons[1]->underMouse());
        // the bar goes to the window's foot; Qt sends nothing for a move, the pointer stays on the window
        bar->SetAlign(alBottom);
        QApplication::processEvents();

        if (c.withWindow) {
            Free(form);
        } else {
            Free(bar);
            QApplication::processEvents();
            Free(form);
        }
        EXPECT_TRUE(late.isEmpty()) << late.join(QStringLiteral(", ")).toStdString();
    }
}
