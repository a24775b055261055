// Where the designers' windows stand, in the real program on the demo database: the designers' window and the task
// designer open where the user left them, at the size he left them and with the navigator's and the privileges'
// panes as he sized them, and never beyond the screen; the task options, the icon list and the domain designer
// open over the window they were asked from.
#include "DemoWindowEnv.h"
#include "NavigatorGestures.h"

#include "app/DomainPage.h"
#include "app/Navigator.h"
#include "app/WorkspaceHost.h"
#include "components/ControlHelpers.h"
#include "components/SplitPanels.h"
#include "designer/DomainDesigner.h"
#include "designer/TaskDesignerTree.h"

using namespace kv;

namespace {

struct TPlace {
    QRect bounds;
    int treePane = 0, privilegePane = 0;
    bool operator==(const TPlace &o) const
    {
        return bounds == o.bounds && treePane == o.treePane && privilegePane == o.privilegePane;
    }
};

std::ostream &operator<<(std::ostream &os, const TPlace &p)
{
    return os << p.bounds.x() << "," << p.bounds.y() << " " << p.bounds.width() << "x" << p.bounds.height() << ", panes "
              << p.treePane << "/" << p.privilegePane;
}

class DesignerPlacement : public DemoFeaturesTest {
protected:
    // The designers' window as the main window opens it (the menu's command), handed to inside, then closed.
    static void WithDesigners(TMainForm *f, const std::function<void(TDesignerForm *)> &inside)
    {
        EXPECT_TRUE(RunWithModal([f] { kvtest::PickMainMenuItem(f, QStringLiteral("Свойства"), QStringLiteral("Дизайнер задач")); },
                                 [&](QWidget *w) {
                                     if (auto *d = dynamic_cast<TDesignerForm *>(TControl::FromWidget(w)))
                                         inside(d);
                                 }));
    }
    static TPlace PlaceOf(TDesignerForm *d)
    {
        return {QRect(d->Left(), d->Top(), d->Width(), d->Height()), d->DesignerFrame->TreePanel->Width(),
                d->DesignerFrame->PrivilegePanel->Height()};
    }
    // The task designer on the task of that name, opened by the navigator's command, handed to inside.
    static void WithTaskDesigner(TDesignerForm *designers, const QString &task, const std::function<void(TTaskDesignerDialog *)> &inside)
    {
        TTaskTreeFrame *nav = designers->DesignerFrame->TreeFrame;
        for (const auto &[key, row] : nav->Rows())
            if (row.Name == task)
                nav->SelectNode(row.ID);
        QApplication::processEvents();
        EXPECT_TRUE(RunWithModal([nav] { nav->EditAction->Execute(); },
                                 [&](QWidget *w) {
                                     if (auto *d = dynamic_cast<TTaskDesignerDialog *>(TControl::FromWidget(w)))
                                         inside(d);
                                 }));
    }
    // The window that a button of the owner opens stands over the owner: its middle within the owner's frame.
    static void OpensOver(QWidget *owner, QWidget *button, const char *what)
    {
        SCOPED_TRACE(what);
        ASSERT_NE(button, nullptr);
        bool seen = false;
        RunWithModal([button] { kvtest::ClickButton(button); },
                     [&](QWidget *w) {
                         seen = true;
                         EXPECT_TRUE(owner->frameGeometry().contains(w->frameGeometry().center()))
                             << "at " << w->x() << "," << w->y() << " over " << owner->x() << "," << owner->y() << " "
                             << owner->width() << "x" << owner->height();
                     });
        EXPECT_TRUE(seen);
    }
};

} // namespace

TEST_F(DesignerPlacement, TheDesignersWindowsOpenWhereTheyWereLeftAndTheirDialogsOverThem)
{
    QString db;
    TMainForm *f = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenDemo(db, f));
    f->SetBounds(0, 0, 1100, 700);
    QApplication::processEvents();
    const QRect desk = DeskRect(f->Widget());

    // left where the user put it, the panes as he sized them
    TPlace left;
    WithDesigners(f, [&](TDesignerForm *d) {
        d->SetBounds(desk.left() + 30, desk.top() + 20, desk.width() - 90, desk.height() - 60);
        QApplication::processEvents();
        d->DesignerFrame->TreePanel->SetWidth(d->DesignerFrame->TreePanel->Width() + 37);
        d->DesignerFrame->PrivilegePanel->SetHeight(d->DesignerFrame->PrivilegePanel->Height() + 23);
        QApplication::processEvents();
        left = PlaceOf(d);
    });
    WithDesigners(f, [&](TDesignerForm *d) {
        EXPECT_EQ(PlaceOf(d), left);
        // then made larger than the screen and moved beyond it
        d->SetBounds(desk.right() + 200, desk.bottom() + 100, desk.width() * 2, desk.height() * 3);
    });
    WithDesigners(f, [&](TDesignerForm *d) {
        const QRect at(d->Left(), d->Top(), d->Width(), d->Height());
        EXPECT_TRUE(desk.contains(at)) << at.x() << "," << at.y() << " " << at.width() << "x" << at.height();
    });

    // the task designer likewise, under its own name
    QRect designerLeft;
    WithDesigners(f, [&](TDesignerForm *designers) {
        designers->SetBounds(desk.left(), desk.top(), desk.width(), desk.height());
        // (never smaller than its least size: on a screen smaller than that, as the offscreen one of the plain run,
        // the window system places it; the run on a large screen checks the place kept)
        WithTaskDesigner(designers, QStringLiteral("Клиенты"), [&](TTaskDesignerDialog *d) {
            d->SetBounds(desk.left() + 50, desk.top() + 40, d->Width() + 20, d->Height() + 10);
            QApplication::processEvents();
            designerLeft = QRect(d->Left(), d->Top(), d->Width(), d->Height());
        });
        WithTaskDesigner(designers, QStringLiteral("Карточка клиента"), [&](TTaskDesignerDialog *d) {
            const QRect reopened(d->Left(), d->Top(), d->Width(), d->Height());
            if (desk.contains(designerLeft)) {
                EXPECT_EQ(reopened, designerLeft);
            } else {
                EXPECT_EQ(reopened.left(), desk.left());
                EXPECT_GE(reopened.width(), designerLeft.width() - 20);
            }
            // its task options and icon list over it, not in the screen's corner
            d->SetBounds(desk.left() + 100, desk.top() + 60, desk.width() / 2 + 200, desk.height() - 100);
            QApplication::processEvents();
            OpensOver(d->Widget(), kvtest::ButtonOf(d->Widget(), d->TreeSide()->OptionsAction), "task options");
            OpensOver(d->Widget(), kvtest::ButtonOf(d->Widget(), d->TreeSide()->ImagesAction), "icon list");
        });
    });

    // the domain designer over the main window, from the domain's page
    auto *host = dynamic_cast<TWorkspaceHost *>(f->SessionStrip->Workspace(0));
    ASSERT_NE(host, nullptr);
    TTaskSessionFrame *ws = host->Frame();
    QString domainId;
    for (const auto &[key, row] : ws->TreeFrame->Rows())
        if (row.FType == 1 && domainId.isEmpty())
            domainId = row.ID;
    ws->TreeFrame->SelectNode(domainId);
    QApplication::processEvents();
    auto *page = dynamic_cast<TTaskDomainFrame *>(ws->PageOf(domainId));
    ASSERT_NE(page, nullptr);
    f->SetBounds(desk.left() + desk.width() / 3, desk.top() + 50, 900, 620);
    QApplication::processEvents();
    // its command in the page's menu, under the right button
    bool seen = false;
    RunWithModal(
        [&] {
            kvtest::TMenuPick pick(QStringLiteral("Дизайнер настроек области"));
            QWidget *window = f->Widget()->window();
            const QPoint at = page->Widget()->mapTo(window, QPoint(page->Widget()->width() / 2, 10));
            QTest::mouseClick(window->windowHandle(), Qt::RightButton, Qt::NoModifier, at);
            kvtest::WaitFor([&] { return pick.Picked; }, 10000);
        },
        [&](QWidget *w) {
            if (!dynamic_cast<TDomainDesignerDialog *>(TControl::FromWidget(w)))
                return;
            seen = true;
            EXPECT_TRUE(f->Widget()->frameGeometry().contains(w->frameGeometry().center()))
                << "at " << w->x() << "," << w->y();
        });
    EXPECT_TRUE(seen) << "the domain designer opened";

    kv::Free(f);
    FreeModules();
}
