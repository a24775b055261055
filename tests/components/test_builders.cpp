/*
 * Exercises the helpers that move list rows, create controls, load pictures from streams and
 * attach tooltips to rectangles. Most tests hang their controls on a form from FormHolder and
 * check the state a helper leaves behind, without showing a window or running an event loop. Lines
 * turns a list into strings for comparing orders, and Encoded makes small images in memory, so the
 * picture tests need no files.
 */
#include "components/ControlBuilders.h"
#include "components/ControlHelpers.h"
#include "components/Remembering.h"
#include "platform/db/DataSet.h"
#include "platform/db/Fields.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/StdCtrls.h"

#include <QBuffer>
#include <QHelpEvent>
#include <QImage>
#include <gtest/gtest.h>

using namespace kv;

namespace {

// Keeps a form for the length of one test. Controls created with the form as owner go when it is
// freed, so the tests free only what they want gone earlier.
struct FormHolder {
    FormHolder()
    {
        form = new TForm(nullptr);
        form->SetBounds(0, 0, 400, 300);
    }
    ~FormHolder() { Free(form); }
    TForm *form;
};

QStringList Lines(TCustomListBox *list) { return list->Items()->ToStringList(); }

// Returns a 4 by 3 image of one colour in the given format. The sides differ, so a width of 4 or a
// height of 3 after loading shows that this image was read.
QByteArray Encoded(const QColor &color, const char *format)
{
    QImage img(4, 3, QImage::Format_RGB32);
    img.fill(color);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, format);
    return bytes;
}

} // namespace

TEST(ListBoxMoves, ShiftAndMoveKeepTextObjectAndCheck)
{
    struct Case {
        int selected, direction;
        QString order;
        int selectedAfter;
    };
    const std::vector<Case> shifts = {
        {1, 0, "bac", 0}, {0, 0, "bca", 2}, // up; up on the first wraps to the end
        {1, 1, "acb", 2}, {2, 1, "cab", 0}, // down; down on the last wraps to the start
        {2, 2, "cab", 0}, {0, 2, "bca", 2}, // to the top; the first goes to the end
        {0, 3, "bca", 2}, {1, 7, "abc", 1}, // to the bottom; unknown direction
        {-1, 0, "abc", -1},                 // no selection: nothing moves
    };
    FormHolder h;
    for (const Case &c : shifts) {
        // A new list for each case, since a shift changes the order, the check marks and the
        // selection.
        auto *list = new TCheckListBox(h.form);
        list->SetParent(h.form);
        // Each object slot holds the character code of its own caption, 97 for "a", so the test
        // can tell later whether text and object travelled together.
        for (const char *s : {"a", "b", "c"})
            list->Items()->AddObject(QString::fromLatin1(s), reinterpret_cast<void *>(qintptr(s[0])));
        // The row about to move is the one checked, so the mark must turn up at its new index.
        // With no selection row 0 is checked instead, because -1 is not a row.
        list->SetChecked(c.selected < 0 ? 0 : c.selected, true);
        list->SetItemIndex(c.selected);
        ShiftListBoxItem(list, c.direction);
        EXPECT_EQ(Lines(list).join(QString()), c.order) << c.selected << " " << c.direction;
        EXPECT_EQ(list->ItemIndex(), c.selectedAfter);
        const int moved = list->ItemIndex();
        // The case without a selection has no moved row to look at.
        if (moved >= 0) {
            EXPECT_TRUE(list->Checked(moved));
            EXPECT_EQ(list->Items()->ObjectInt(moved), qintptr(list->Items()->Strings(moved).at(0).unicode()));
        }
        Free(list);
    }

    auto *list = new TListBox(h.form);
    list->SetParent(h.form);
    list->Items()->SetCommaText(QStringLiteral("a,b,c,d"));
    list->SetItemIndex(3);
    // The selected row is 3, equal to the second argument, so d goes to the third argument, 0. For
    // the next call the selection has followed d to 0, which is not 3, so d goes to the fourth
    // argument, 2, and abdc results.
    MoveListBoxItem(list, 3, 0, 2); // at the edge: to the wrap place
    EXPECT_EQ(Lines(list).join(QString()), QStringLiteral("dabc"));
    MoveListBoxItem(list, 3, 1, 2); // elsewhere: to the target
    EXPECT_EQ(Lines(list).join(QString()), QStringLiteral("abdc"));
    EXPECT_EQ(list->ItemIndex(), 2);
}

TEST(Builders, LabelsCombosNodesAndFieldNames)
{
    FormHolder h;
    TLabel *plain = CreateLabel(h.form, QStringLiteral("Plain"), QStringLiteral("Имя"));
    // An untouched label supplies the default position, so the test does not depend on its actual
    // value.
    const TLabel reference(nullptr);
    EXPECT_EQ(plain->Left(), reference.Left()); // 0 keeps the default
    EXPECT_EQ(plain->Name(), QStringLiteral("Plain"));
    EXPECT_EQ(plain->Parent(), h.form);
    EXPECT_EQ(plain->Owner(), h.form);
    EXPECT_EQ(plain->Align(), alNone);
    TLabel *placed = CreateLabel(h.form, QStringLiteral("Placed"), QStringLiteral("Код"), 8, 12, 90, 17);
    EXPECT_EQ(placed->BoundsRect(), QRect(8, 12, 90, 17));
    EXPECT_EQ(placed->Caption(), QStringLiteral("Код"));
    TComboBox *combo = CreateComboBox(h.form, QStringLiteral("Combo"), 100, 0, 240);
    EXPECT_EQ(combo->Left(), 100);
    EXPECT_EQ(combo->Width(), 240);
    EXPECT_EQ(combo->Height(), 21);

    TTreeView tree(nullptr);
    TTreeNode *n = tree.AddChild(nullptr, QStringLiteral("x"));
    // The icon number comes from CheckImageIndex in both directions, so the test holds whichever
    // icons stand for the two states. A null node counts as unchecked.
    n->SetImageIndex(CheckImageIndex(true));
    EXPECT_TRUE(IsCheckedNode(n));
    n->SetImageIndex(CheckImageIndex(false));
    EXPECT_FALSE(IsCheckedNode(n));
    EXPECT_FALSE(IsCheckedNode(nullptr));

    TDataSet ds;
    // A name in Latin letters is kept as it is, while the Cyrillic one comes out in lower-case
    // Latin letters.
    const std::vector<std::pair<QString, QString>> names = {
        {QStringLiteral("SUM_1"), QStringLiteral("SUM_1")},
        {QStringLiteral("ДАТА"), QStringLiteral("data")},
    };
    for (const auto &[name, expected] : names) {
        auto *f = new TStringField(&ds);
        SetFieldComponentName(f, name);
        EXPECT_EQ(f->Name(), expected);
    }
}

// One image control goes through all four streams, so each step starts from the picture the
// previous one left. The steps cannot be reordered without changing what is expected.
TEST(Builders, LoadImageFromStreamDecidesByTheFirstBytes)
{
    FormHolder h;
    auto *image = new TImage(h.form);
    QByteArray bmp = Encoded(Qt::red, "BMP");
    QBuffer stream(&bmp);
    stream.open(QIODevice::ReadOnly);
    // The position is moved off the start on purpose: the loader has to look at the first bytes
    // wherever the stream stands, and the check below expects it back at 0.
    stream.seek(5);
    LoadImageFromStream(image, &stream);
    EXPECT_EQ(image->Picture()->Width(), 4);
    EXPECT_EQ(QColor(image->Picture()->Image().pixel(0, 0)), QColor(Qt::red));
    EXPECT_EQ(stream.pos(), 0);

    QByteArray jpeg = Encoded(Qt::blue, "JPEG");
    QBuffer js(&jpeg);
    js.open(QIODevice::ReadOnly);
    LoadImageFromStream(image, &js);
    EXPECT_EQ(image->Picture()->Height(), 3);
    EXPECT_TRUE(image->Picture()->Data().isEmpty()); // kept as a bitmap, not as JPEG bytes
    // JPEG is lossy, so the blue only has to be strong and not exactly 255.
    EXPECT_GT(QColor(image->Picture()->Image().pixel(1, 1)).blue(), 200);

    QByteArray gif = ComponentResource(QStringLiteral("TASK_SEARCH_GIF"));
    // Stops here if the resource is missing, because an empty stream is a different case, tested
    // last.
    ASSERT_FALSE(gif.isEmpty());
    QBuffer gs(&gif);
    gs.open(QIODevice::ReadOnly);
    LoadImageFromStream(image, &gs); // neither bitmap nor JPEG: left as it was
    EXPECT_EQ(image->Picture()->Width(), 4);

    // An empty stream clears the picture, unlike data of an unknown format, which leaves the old
    // one in place.
    QByteArray none;
    QBuffer es(&none);
    es.open(QIODevice::ReadOnly);
    LoadImageFromStream(image, &es);
    EXPECT_TRUE(image->Picture()->Empty());
}

TEST(Builders, ToolTipsFollowTheirRectangles)
{
    FormHolder h;
    auto *panel = new TPanel(h.form);
    panel->SetParent(h.form);
    TToolTipWindow *tip = CreateToolTipWindow(h.form->Widget());
    // The first tool covers x from 0 to 49 and the second from 50 to 99, both with y from 0 to 19.
    // So x 10 and x 60 hit one each, and y 40 misses both.
    AddToolTip(tip, panel->Widget(), QRect(0, 0, 50, 20), 1, QStringLiteral("Первая"));
    AddToolTip(tip, panel->Widget(), QRect(50, 0, 50, 20), 2, QStringLiteral("Вторая"));
    EXPECT_EQ(tip->TextAt(panel->Widget(), QPoint(10, 10)), QStringLiteral("Первая"));
    EXPECT_EQ(tip->TextAt(panel->Widget(), QPoint(60, 10)), QStringLiteral("Вторая"));
    EXPECT_TRUE(tip->TextAt(panel->Widget(), QPoint(10, 40)).isEmpty());
    // Tool 1 now covers y from 30 to 49, so the point that missed before hits it. The count of 2
    // below shows that the tool was moved and not added again.
    SetToolTipRect(tip, panel->Widget(), QRect(0, 30, 50, 20), 1);
    EXPECT_EQ(tip->TextAt(panel->Widget(), QPoint(10, 40)), QStringLiteral("Первая"));
    EXPECT_EQ(tip->ToolCount(), 2);
    // The tooltip event over a tool is taken by the tooltip window.
    QHelpEvent inside(QEvent::ToolTip, QPoint(10, 40), panel->Widget()->mapToGlobal(QPoint(10, 40)));
    // The filter is called directly, so no mouse or visible window is needed. True means the event
    // is consumed; false, for the point outside both tools, lets it go on to the widget.
    EXPECT_TRUE(tip->eventFilter(panel->Widget(), &inside));
    QHelpEvent outside(QEvent::ToolTip, QPoint(200, 200), QPoint(200, 200));
    EXPECT_FALSE(tip->eventFilter(panel->Widget(), &outside));
}

TEST(Helpers, ListViewsSearchAnimationAndScrollBar)
{
    FormHolder h;
    // The last argument ends up as ReadOnly: false here, true for the field list below.
    TMListView *list = CreateListView(h.form, QStringLiteral("List"), false);
    EXPECT_EQ(list->Name(), QStringLiteral("List"));
    EXPECT_EQ(list->Align(), alClient);
    EXPECT_EQ(list->Parent(), h.form);
    EXPECT_EQ(list->ViewStyle(), vsReport);
    EXPECT_FALSE(list->ColumnClick());
    EXPECT_FALSE(list->ReadOnly());
    EXPECT_TRUE(list->RowSelect());
    EXPECT_TRUE(list->GridLines());
    EXPECT_FALSE(list->HideSelection());
    TMListView *fields = CreateFieldListView(h.form, QStringLiteral("Fields"), true);
    EXPECT_TRUE(fields->ReadOnly());
    // An assertion rather than an expectation, because the lines below index both columns.
    ASSERT_EQ(fields->ColumnCount(), 2);
    EXPECT_EQ(fields->Column(0).Caption, QStringLiteral("Имя поля"));
    EXPECT_EQ(fields->ColumnWidth(0), 100);
    EXPECT_EQ(fields->Column(1).Caption, QStringLiteral("Наименование"));
    EXPECT_EQ(fields->ColumnWidth(1), 200);

    auto *bar = new TPanel(h.form);
    bar->SetParent(h.form);
    // The form owns the image while the bar shows it, so owner and parent are checked separately.
    TImage *anim = CreateSearchAnimation(h.form, QStringLiteral("Search"), bar);
    EXPECT_EQ(anim->Name(), QStringLiteral("Search"));
    EXPECT_EQ(anim->Parent(), bar);
    EXPECT_EQ(anim->Owner(), h.form);
    EXPECT_EQ(anim->Align(), alNone);
    EXPECT_EQ(anim->Width(), 20);
    EXPECT_EQ(anim->Height(), 20);
    EXPECT_TRUE(anim->Transparent());
    // The movie pointer is used below, so a null has to end the test here.
    ASSERT_NE(anim->Picture()->Movie(), nullptr);
    EXPECT_TRUE(anim->Picture()->Animate());
    EXPECT_GT(anim->Picture()->Movie()->frameCount(), 1);

    // The height depends on the system style, so only its sign can be checked.
    EXPECT_GT(GetScrollBarHeight(), 0);
    EXPECT_TRUE(ComponentResource(QStringLiteral("NO_SUCH_RESOURCE")).isEmpty());
}
