#pragma once
// The user's hands at the designers' window: the window opened on the demo database as the program opens it,
// its navigator's nodes and drop-down buttons, the menus that pop up, the change comment typed at a save, and
// what a failure shows of a running task.
#include "app/DataModules.h"
#include "app/DesignerForm.h"
#include "app/MainForm.h"
#include "app/TaskPage.h"
#include "components/SpeedButton.h"
#include "components/TreeViews.h"
#include "designer/ChangeCommentDialog.h"
#include "designer/TaskDesigner.h"
#include "taskmodel/Task.h"
#include "tests/common/ModalAnswers.h"
#include "tests/designer/Gestures.h"
#include "test_workspace_env.h"

#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QToolButton>

namespace kvtest {

// A visible tool button of the widget captioned or hinted so.
inline kv::TToolButton *ButtonCaptioned(QWidget *in, const QString &text)
{
    for (kv::TToolButton *b : in->findChildren<kv::TToolButton *>())
        if ((b->text() == text || b->toolTip() == text) && b->isVisible())
            return b;
    return nullptr;
}

// Clicks the item of the menu that pops up next (a drop-down button's, a right click's) once it shows.
class TMenuPick {
public:
    explicit TMenuPick(QString text) : Text(std::move(text))
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!menu || Picked)
                return;
            for (QAction *a : menu->actions())
                if (a->text().remove(u'&').section(u'\t', 0, 0) == Text) { // the item's shortcut stands after a tab
                    Picked = true;
                    QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(a).center());
                    return;
                }
            for (QAction *a : menu->actions())
                Seen << a->text();
        });
        m_timer.start(20);
    }
    QString Text;
    QStringList Seen;
    bool Picked = false;

private:
    QTimer m_timer;
};

// The arrow of a drop-down button pressed and the item of its menu clicked.
inline bool PickFromButtonMenu(QToolButton *button, const QString &item)
{
    TMenuPick pick(item);
    ClickAt(button, QPoint(button->width() - 4, button->height() / 2));
    WaitFor([&] { return pick.Picked; }, 5000);
    return pick.Picked;
}

// An item of the main window's menu chosen by the mouse: the menu's title in the bar clicked, then the item; returns
// once what the item opened has closed. Whether the item was found.
inline bool PickMainMenuItem(kv::TTaskMainForm *main, const QString &title, const QString &item)
{
    auto *bar = main->Widget()->findChild<QMenuBar *>();
    QAction *menu = nullptr;
    for (QAction *a : bar ? bar->actions() : QList<QAction *>())
        if (a->text().remove(u'&') == title)
            menu = a;
    if (!menu)
        return false;
    TMenuPick pick(item);
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(menu).center());
    WaitFor([&] { return pick.Picked; }, 10000);
    return pick.Picked;
}

// "Свойства → Дизайнер задач" of the main window: the designers' window, shown at the size the gestures are
// written for (null: the program opened none).
inline kv::TDesignerForm *ShowDesigners(kv::TTaskMainForm *main)
{
    kv::TDesignerForm *designers = main->OpenDesigner();
    if (!designers)
        return nullptr;
    designers->resize(1200, 760);
    designers->Show();
    QApplication::processEvents();
    return designers;
}

// The navigator's node of a name (its text may add the IDs).
inline kv::TTreeNode *NavNode(kv::TTreeView *tree, const QString &name)
{
    for (kv::TTreeNode *n = tree->GetFirstNode(); n; n = n->GetNext())
        if (n->Text() == name || n->Text().startsWith(name + QStringLiteral(" - [")))
            return n;
    return nullptr;
}

// The first row of the task captioned so, or null.
inline kv::TTaskCollectionObject *RowNamed(kv::TTaskDesignerDialog *d, const QString &caption)
{
    for (int i = 0; i < d->Task()->Objects()->Count(); ++i)
        if (d->Task()->Objects()->GetItem(i)->Caption() == caption)
            return d->Task()->Objects()->GetItem(i);
    return nullptr;
}

// The text of the task a page runs, object by object, for a failure to show.
inline std::string TaskText(kv::TTaskPage *page)
{
    std::string out;
    for (int i = 0; page && page->Task() && i < page->Task()->Objects()->Count(); ++i)
        out += "\n" + page->Task()->Objects()->GetItem(i)->XML().toStdString();
    return out;
}

// The change comment typed, the keep box ticked when told, OK pressed.
class TCommentTyped {
public:
    TCommentTyped()
        : m_watch([this](kv::TCommentDialog *d) {
              ++Shown;
              TypeOver(d->Memo->Widget(), Text);
              if (Keep != d->CheckBox->Checked())
                  ClickButton(d->CheckBox->Widget());
              KeptBox = d->CheckBox->Checked();
              ClickButton(d->OKButton->Widget());
          })
    {
    }
    QString Text;
    bool Keep = false, KeptBox = false;
    int Shown = 0;

private:
    TShownWatcher<kv::TCommentDialog> m_watch;
};

// The task designer each time it opens: set to a size, the test's Work done in it, then "Сохранить".
class TDesignerSessions {
public:
    std::function<void(kv::TTaskDesignerDialog *)> Work;
    bool Worked = false;

private:
    TShownWatcher<kv::TTaskDesignerDialog> m_watch{[this](kv::TTaskDesignerDialog *d) {
        d->SetBounds(10, 10, 1400, 900);
        d->Widget()->activateWindow();
        QApplication::processEvents();
        if (Work)
            Work(d);
        Worked = true;
        ClickButton(d->OKButton->Widget()); // "Сохранить"
    }};
};

// A folder made under the node chosen in the navigator, by its "Создать" button's "Папку" and the name typed.
inline bool MakeFolder(QToolButton *create, kv::TTreeView *tree, const QString &name)
{
    TNameAnswers names({name});
    return PickFromButtonMenu(create, QStringLiteral("Папку")) &&
           WaitFor([&] { return NavNode(tree, name) != nullptr; });
}

// The designers' window of the program on the demo database, as an administrator opens it.
class DesignersWindowTest : public WorkspaceTest {
protected:
    void TearDown() override
    {
        if (Form)
            kv::Free(Form);
        Form = nullptr;
        if (Dm)
            kv::Free(Dm);
        Dm = nullptr;
        WorkspaceTest::TearDown();
    }
    // Opened at the size given, shown; its navigator.
    kv::TTaskTreeFrame *OpenDesignersWindow(int width = 1400, int height = 900)
    {
        Dm = kv::Create<kv::TDM>(nullptr);
        Form = new kv::TDesignerForm(nullptr);
        Form->Prepare(Admin.get(), 1);
        Form->SetBounds(0, 0, width, height);
        Form->Show();
        QApplication::processEvents();
        return Form->DesignerFrame->TreeFrame;
    }
    kv::TDesignerForm *Form = nullptr;
    kv::TDM *Dm = nullptr; // the program's pictures, shared by its windows
};

} // namespace kvtest
