#pragma once
// The tree editor frames' tests: a demo task open in the designer's place, the frame of one of its
// objects made by the frame list and shown on a form of its own, its change notifications counted,
// and the name dialogs and message boxes it opens answered as a user would.
#include "tests/inspector/TaskEditorsEnv.h"

#include "components/SmallPieces.h"
#include "components/TreeViews.h"
#include "designer/DesignFrameRegistry.h"
#include "designer/ItemTreeFrame.h"
#include "platform/core/Collection.h"
#include "runner/RunnerClasses.h"
#include "platform/ui/ActnList.h"

namespace kvtest {

class ItemFrameTest : public TaskEditorsTest {
protected:
    void SetUp() override
    {
        TaskEditorsTest::SetUp();
        RegisterRunnerClasses(); // the classes the program registers above the inspector
        Host = Create<TForm>(nullptr);
        Host->SetName(QStringLiteral("FrameHost"));
        Host->SetBounds(30, 30, 900, 600);
    }
    void TearDown() override
    {
        Free(Host);
        TaskEditorsTest::TearDown();
    }
    // Opens another demo task in the designer's place.
    void OpenTask(const QString &name, const QString &domainFile)
    {
        Inspector->SetTask(nullptr);
        Free(Task);
        Task = Create<TTask>(nullptr);
        Task->LoadFromText(DemoTaskText(name, domainFile));
        ASSERT_GT(Task->Objects()->Count(), 2) << name.toStdString();
        Inspector->SetTask(Task);
    }
    // The frame of the task's first object of the type, loaded and shown.
    template <class F> F *ShowFrame(int type)
    {
        TTaskCollectionObject *row = nullptr;
        for (int i = 0; i < Task->Objects()->Count() && !row; ++i)
            if (Task->Objects()->GetItem(i)->Type() == type)
                row = Task->Objects()->GetItem(i);
        EXPECT_NE(row, nullptr) << type;
        TBaseDesignFrame *frame = CreateDesignFrame(type, Host);
        auto *typed = dynamic_cast<F *>(frame);
        EXPECT_NE(typed, nullptr) << type;
        frame->Task = Task;
        frame->OnModified = [this](TBaseDesignFrame *, bool) { ++Changes; };
        frame->SetParent(Host);
        frame->SetAlign(alClient);
        Live = frame->Load(row);
        Edited = dynamic_cast<TItemTreeFrame *>(frame);
        Host->Show();
        QApplication::processEvents();
        return typed;
    }
    // Selects the edited frame's node of that caption, as a click does.
    void Select(const QString &caption)
    {
        TTreeNode *node = NodeOf(Edited->Tree(), caption);
        ASSERT_NE(node, nullptr) << caption.toStdString();
        Edited->Tree()->SetSelected(node);
    }
    // The first item of that caption.
    template <class T> static T *ItemNamed(const TCollection *items, const QString &caption)
    {
        for (int i = 0; i < items->Count(); ++i)
            if (TItemTreeFrame::ItemCaption(items->Items(i)) == caption)
                return static_cast<T *>(items->Items(i));
        return nullptr;
    }
    // Runs an action as a click does once the idle update has set it.
    static void Run(TAction *action)
    {
        action->Update();
        EXPECT_TRUE(action->Enabled()) << action->Name().toStdString();
        action->Execute();
    }
    // Node captions in display order, children indented by two blanks a level.
    static QStringList TreeText(TTreeView *tree)
    {
        QStringList out;
        for (TTreeNode *n = tree->GetFirstNode(); n; n = n->GetNext())
            out << QString(n->Level() * 2, u' ') + n->Text();
        return out;
    }
    static TTreeNode *NodeOf(TTreeView *tree, const QString &text)
    {
        for (TTreeNode *n = tree->GetFirstNode(); n; n = n->GetNext())
            if (n->Text() == text)
                return n;
        return nullptr;
    }
    static QStringList Captions(const TCollection *items)
    {
        QStringList out;
        for (int i = 0; i < items->Count(); ++i)
            out << TItemTreeFrame::ItemCaption(items->Items(i));
        return out;
    }

    // The next name dialog: what it showed, then the name typed, the nested box ticked or not, and OK
    // (or Cancel when ok is false).
    struct TNameAnswer {
        QString Name;
        bool Nested = false;
        bool Ok = true;
        // filled when shown
        QString Caption{}, Prefilled{};
        bool NestedShown = false;
        int Shown = 0;
    };
    std::unique_ptr<TShownWatcher<TCreateDialog>> Answer(TNameAnswer &answer)
    {
        return std::make_unique<TShownWatcher<TCreateDialog>>([&answer](TCreateDialog *d) {
            ++answer.Shown;
            answer.Caption = d->Caption();
            answer.Prefilled = d->Edit->Text();
            answer.NestedShown = d->CheckBox->Visible();
            if (!answer.Ok) {
                d->CancelButton->Click();
                return;
            }
            d->Edit->SetText(answer.Name);
            d->CheckBox->SetChecked(answer.Nested);
            d->OKButton->Click();
        });
    }

    TForm *Host = nullptr;
    QObject *Live = nullptr;
    TItemTreeFrame *Edited = nullptr;
    int Changes = 0;
};

} // namespace kvtest
