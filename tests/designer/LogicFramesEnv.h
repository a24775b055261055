#pragma once
// The tests of the designer's logic frames (run conditions and their values, switches, property changes):
// a demo task open in the designer's place, a shown form to hold the frame under test, message boxes
// answered as a user would, and small user gestures on the program's own widgets.
#include "tests/inspector/TaskEditorsEnv.h"

#include "components/TreeViews.h"
#include "designer/BaseDesignFrame.h"
#include "designer/DesignFrameRegistry.h"
#include "taskmodel/ObjectFactory.h"
#include "platform/ui/ActnList.h"
#include "platform/ui/StdCtrls.h"
#include "taskmodel/TaskObjects.h"

#include <QAbstractButton>
#include <QRadioButton>
#include <QKeyEvent>
#include "tests/common/QtPrinters.h"


namespace kvtest {

using namespace kv;


// What a user does with the program's widgets.
struct Gestures {
    // The user picks the entry of a drop-down list whose text is (or starts with) the given text.
    static void Choose(TComboBox *box, const QString &text)
    {
        int index = -1;
        for (int i = 0; i < box->count() && index < 0; ++i)
            if (box->itemText(i) == text)
                index = i;
        for (int i = 0; i < box->count() && index < 0; ++i)
            if (box->itemText(i).startsWith(text))
                index = i;
        ASSERT_GE(index, 0) << text.toStdString();
        ASSERT_TRUE(box->isEnabled()) << text.toStdString();
        box->setCurrentIndex(index);
        emit box->activated(index);
        QApplication::processEvents();
    }
    // Whether an entry of the box starts with the text (pick-list captions carry the object's place).
    static bool Offers(TComboBox *box, const QString &text)
    {
        for (int i = 0; i < box->count(); ++i)
            if (box->itemText(i).startsWith(text))
                return true;
        return false;
    }
    static QStringList Entries(TComboBox *box)
    {
        QStringList all;
        for (int i = 0; i < box->count(); ++i)
            all << box->itemText(i);
        return all;
    }
    // A tool button's action as the user presses it: only when the idle update left it enabled.
    static bool Press(TAction *action)
    {
        action->Update();
        if (!action->Enabled())
            return false;
        action->Execute();
        QApplication::processEvents();
        return true;
    }
    static bool Enabled(TAction *action)
    {
        action->Update();
        return action->Enabled();
    }
    // The radio button with that caption, clicked (nothing when it is disabled).
    static void ClickRadio(TRadioGroup *group, const QString &caption)
    {
        for (int i = 0; i < group->Items()->Count(); ++i)
            if (group->Items()->Get(i) == caption) {
                group->Buttons(i)->click();
                QApplication::processEvents();
                return;
            }
        ADD_FAILURE() << "no button " << caption.toStdString();
    }
    static QStringList EnabledRadios(TRadioGroup *group)
    {
        QStringList on;
        for (int i = 0; i < group->Items()->Count(); ++i)
            if (group->Buttons(i)->isEnabled())
                on << group->Items()->Get(i);
        return on;
    }
    static QString CheckedRadio(TRadioGroup *group)
    {
        return group->ItemIndex() < 0 ? QString() : group->Items()->Get(group->ItemIndex());
    }
    // The node of the tree whose text starts with the text, selected as a click does.
    static TTreeNode *SelectNode(TTreeView *tree, const QString &text)
    {
        TTreeNode *exact = nullptr;
        for (TTreeNode *n = tree->GetFirstNode(); n && !exact; n = n->GetNext())
            if (n->Text() == text)
                exact = n;
        for (TTreeNode *n = tree->GetFirstNode(); n; n = n->GetNext())
            if ((!exact && n->Text().startsWith(text)) || n == exact) {
                tree->setCurrentItem(n);
                QApplication::processEvents();
                return n;
            }
        ADD_FAILURE() << "no node " << text.toStdString();
        return nullptr;
    }
    static QStringList NodeTexts(TTreeView *tree)
    {
        QStringList all;
        for (TTreeNode *n = tree->GetFirstNode(); n; n = n->GetNext())
            all << QString(n->Level() * 2, QLatin1Char(' ')) + n->Text();
        return all;
    }
    // Typed into an edit as keys.
    static void TypeInto(QWidget *edit, const QString &text)
    {
        edit->setFocus();
        for (const QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(edit, &press);
            QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(edit, &release);
        }
        QApplication::processEvents();
    }

};

class LogicFramesTest : public InspectorTest, public Gestures {
protected:
    void TearDown() override
    {
        Inspector->SetTask(nullptr);
        if (Task)
            Free(Task);
        InspectorTest::TearDown();
    }
    // Opens the demo task of that name in the designer's place.
    void OpenTask(const QString &name, const QString &domainFile = QStringLiteral("demo.dkvn"), TTaskHost *host = nullptr)
    {
        if (Task)
            Free(Task);
        Task = new TTask(nullptr, host);
        Task->LoadFromText(DemoTaskText(name, domainFile));
        ASSERT_GT(Task->Objects()->Count(), 3) << name.toStdString();
        Inspector->SetTask(Task);
    }
    // A new row of the task under its root with that stored text.
    TTaskCollectionObject *AddRow(int id, int type, const QString &caption, const QString &xml)
    {
        TTaskCollectionObject *row = Task->Objects()->Add();
        row->SetID(id);
        row->SetFK_ID(Task->Objects()->FindRoot()->ID());
        row->SetTypeCode(type);
        row->SetCaption(caption);
        row->SetXML(xml);
        return row;
    }

    // The frame the designer group makes for a row of that type, loaded with it; every change it reports is
    // written back into the row as the designer does.
    template <class F> F *OpenFrame(int type, int id, const QString &name)
    {
        Row = Task->Objects()->FindByID(id);
        TBaseDesignFrame *made = CreateDesignFrame(type, Form);
        auto *frame = dynamic_cast<F *>(made);
        EXPECT_NE(frame, nullptr);
        EXPECT_EQ(made->objectName(), name);
        frame->SetParent(Form);
        frame->SetAlign(alClient);
        frame->Task = Task;
        frame->OnModified = [this, type](TBaseDesignFrame *, bool refresh) {
            EXPECT_FALSE(refresh);
            ++Modified;
            Row->SetXML(TaskObjectToText(Live, type));
        };
        Live = frame->Load(Row);
        EXPECT_NE(Live, nullptr);
        frame->Show();
        QApplication::processEvents();
        return frame;
    }

    TTask *Task = nullptr;
    TMessageBoxAnswerer Boxes;
    TTaskCollectionObject *Row = nullptr;
    QObject *Live = nullptr;
    int Modified = 0;
};

} // namespace kvtest
