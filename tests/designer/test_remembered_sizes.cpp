// What the designer remembers of a change-of-properties object's frame, both engines: the splitter above
// "Изменяемый объект" dragged up by the mouse, another object selected and that one again, the designer closed
// and opened again on the remembered object; the frame kept in a large designer and opened in a small one. No
// gesture ends the program, and the item panel always stands inside its frame, leaving the list its third.
#include "../common/ModalAnswers.h"
#include "../common/SettingsFile.h"
#include "Gestures.h"
#include "TaskDesignerEnv.h"

#include "components/SplitPanels.h"
#include "designer/ChangePropFrame.h"
#include "designer/DesignerGroup.h"
#include "foundation/Save.h"
#include "foundation/TaskScripts.h"
#include "foundation/TaskTree.h"
#include "taskmodel/ObjectTypes.h"
#include "taskmodel/Task.h"
#include "taskmodel/TaskObjects.h"

namespace kvtest {

using namespace kv;

namespace {

class RememberedChangeFrame : public TaskDesignerTest {
protected:
    void SetUp() override
    {
        TaskDesignerTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ButtonsID = InsertTreeNode(QStringLiteral("Кнопки и файлы"), 3, DomainID, Admin.get(), 0, 20001, true);
        InsertTaskScript(ButtonsID, DemoTaskText(QStringLiteral("Кнопки и файлы"), QStringLiteral("features.dkvn")),
                         Admin.get());
        Admin->Commit();
    }
    // The designer on the task at that size, shown.
    TTaskDesignerDialog *Open(const QSize &size)
    {
        TTaskDesignerDialog *d = Designer(ButtonsID);
        d->SetBounds(10, 10, size.width(), size.height());
        d->Show();
        QApplication::processEvents();
        return d;
    }
    // The object's node clicked in the tree; the frame the centre shows then.
    TBaseDesignFrame *Click(TTaskDesignerDialog *d, int id)
    {
        TTreeNode *node = NodeOf(d, id);
        EXPECT_NE(node, nullptr) << id;
        if (!node)
            return nullptr;
        ClickNode(d->TreeView(), node);
        QApplication::processEvents();
        EXPECT_EQ(d->Designed()->SelectedID(), id);
        return d->Group() ? d->Group()->Frame : nullptr;
    }
    // The change frame's item panel stands inside the frame and leaves the list above it its third.
    static void ExpectWithin(TBaseDesignFrame *shown, const char *when)
    {
        auto *frame = dynamic_cast<TDesignChangePropFrame *>(shown);
        ASSERT_NE(frame, nullptr) << when;
        const QRect panel = frame->ItemPanel->Widget()->geometry();
        EXPECT_TRUE(frame->Widget()->rect().contains(panel)) << when;
        EXPECT_LE(panel.height(), std::max(200, frame->Height() * 2 / 3)) << when;
        EXPECT_GE(panel.height(), frame->ItemPanel->SizeBarWidth()) << when;
        EXPECT_GT(frame->ObjectComboBox->Width(), 20) << when;
    }
    // The bar above the item panel dragged by the mouse by dy.
    static void DragBar(TDesignChangePropFrame *frame, int dy)
    {
        QWidget *panel = frame->ItemPanel->Widget();
        const QPoint bar = frame->ItemPanel->GetSizeBarRect().center();
        DragTo(panel, bar, panel, bar + QPoint(0, dy));
    }
    int ChangeID(TTaskDesignerDialog *d)
    {
        TTaskCollectionObject *row = FirstOfType(d, obtChangeProp);
        EXPECT_NE(row, nullptr);
        return row ? row->ID() : 0;
    }
    int OtherID(TTaskDesignerDialog *d, int besides)
    {
        TTaskCollectionObjects *rows = d->Task()->Objects();
        for (int i = 0; i < rows->Count(); ++i)
            if (rows->GetItem(i)->ID() != besides && rows->GetItem(i)->TypeCode() != obtRoot && NodeOf(d, rows->GetItem(i)->ID()))
                return rows->GetItem(i)->ID();
        return 0;
    }

    QString ButtonsID;
};

} // namespace

TEST_P(RememberedChangeFrame, TheSplitterDraggedUpThenTheObjectSelectedAgainAndReopened)
{
    if (IsSkipped())
        return;
    TTaskDesignerDialog *d = Open(QSize(1000, 700));
    const int change = ChangeID(d), other = OtherID(d, change);
    ASSERT_NE(other, 0);
    auto *frame = dynamic_cast<TDesignChangePropFrame *>(Click(d, change));
    ASSERT_NE(frame, nullptr);
    const int before = frame->ItemPanel->Height();
    DragBar(frame, -frame->Height() / 4);
    EXPECT_GT(frame->ItemPanel->Height(), before) << "the drag took the panel up";
    Click(d, other);
    // the frame of the first selection went with it: the one shown now is the object's new frame
    frame = dynamic_cast<TDesignChangePropFrame *>(Click(d, change));
    ASSERT_NE(frame, nullptr) << "selected again after the drag";
    ExpectWithin(frame, "selected again after the drag");
    // up once more, as far as the mouse goes, then the designer closed on it and opened again
    DragBar(frame, -frame->Height());
    Click(d, other);
    Click(d, change);
    Free(d);
    QApplication::processEvents();
    TTaskDesignerDialog *again = Open(QSize(1000, 700));
    EXPECT_EQ(again->Designed()->SelectedID(), change) << "the remembered object";
    ExpectWithin(again->Group()->Frame, "the designer opened again on it");
    ExpectWithin(Click(again, change), "clicked in the designer opened again");
}

TEST_P(RememberedChangeFrame, KeptInALargeDesignerOpenedInASmallOne)
{
    if (IsSkipped())
        return;
    TTaskDesignerDialog *large = Open(QSize(1900, 1400));
    const int change = ChangeID(large), other = OtherID(large, change);
    auto *frame = dynamic_cast<TDesignChangePropFrame *>(Click(large, change));
    ASSERT_NE(frame, nullptr);
    DragBar(frame, -frame->Height() / 5);
    Click(large, other);
    Free(large);
    QApplication::processEvents();
    TTaskDesignerDialog *small = Open(QSize(1000, 700));
    ExpectWithin(Click(small, change), "opened in the small designer");
    Click(small, other);
    ExpectWithin(Click(small, change), "selected twice in the small designer");
}

// Whatever the settings file holds for the frame's panel, list columns and the remembered object (nothing, a
// negative, a height no screen has, a word, the ID of an object long deleted), the designer opens on the task and
// every object selected twice shows its frame inside it, at the least and a large size.
TEST_P(RememberedChangeFrame, OutOfRangeSettingsOpenEveryObjectTwice)
{
    if (IsSkipped())
        return;
    {
        // the keys as the program leaves them
        TTaskDesignerDialog *d = Open(QSize(1000, 700));
        Click(d, ChangeID(d));
        Free(d);
        QApplication::processEvents();
    }
    // a data set's query the designer cannot check here is taken as it stands when the user leaves it
    TMessageBoxAnswerer boxes;
    boxes.Answer = [](const QString &) { return IDYES; };
    const QString file = TMReg::DefaultFileName();
    const QVector<TMIni::Section> kept = ReadSettingsFile(file);
    bool panelKept = false;
    QStringList names;
    for (const TMIni::Section &s : kept) {
        panelKept |= s.name.endsWith(QStringLiteral("\\ItemPanel"), Qt::CaseInsensitive);
        names << s.name;
    }
    ASSERT_TRUE(panelKept) << "the frame's panel keeps its height: " << names.join(u'|').toStdString();
    for (const QString &value : {QStringLiteral("0"), QStringLiteral("-40"), QStringLiteral("100000"), QStringLiteral("abc"),
                                 QStringLiteral("987654")}) {
        SCOPED_TRACE(value.toStdString());
        ASSERT_TRUE(WriteSettingsReplaced(file, kept, value, [](const QString &) { return true; }));
        for (const QSize &size : {QSize(1000, 700), QSize(1900, 1400)}) {
            TTaskDesignerDialog *d = Open(size);
            QList<int> ids;
            for (TTreeNode *n = d->TreeView()->GetFirstNode(); n; n = n->GetNext())
                if (const TTaskCollectionObject *row = TTaskDesignerDialog::NodeRow(n))
                    ids << row->ID();
            for (int pass = 0; pass < 2; ++pass)
                for (int id : ids) {
                    TBaseDesignFrame *shown = Click(d, id);
                    if (!shown)
                        continue;
                    EXPECT_TRUE(d->Widget()->rect().contains(QRect(shown->Widget()->mapTo(d->Widget(), QPoint(0, 0)),
                                                                   shown->Widget()->size())))
                        << id;
                    for (auto *panel : shown->Widget()->findChildren<TNetScapeSplit *>())
                        if (panel->isVisible()) {
                            EXPECT_TRUE(panel->parentWidget()->rect().contains(panel->geometry()))
                                << id << " " << panel->objectName().toStdString();
                        }
                    if (dynamic_cast<TDesignChangePropFrame *>(shown))
                        ExpectWithin(shown, "out-of-range settings");
                }
            Free(d);
            QApplication::processEvents();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, RememberedChangeFrame, ::testing::Values(std::string("sqlite"), std::string("pg")));

} // namespace kvtest
