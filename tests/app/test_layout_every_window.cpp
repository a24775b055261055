// What a person sees in every window of the program at its opening size, on the demo database: the main
// window and its dialogs, the designers' window with its navigator's design commands and its rights panel,
// the task designer over demo tasks of every kind (the window as it opens, then each kind of object
// selected, so that each centre editor and frame shows, with the inspector's dialogs of each kind of object
// and the designer's own commands), all checked by one rule (LayoutChecks.h).
#include "DemoWindowEnv.h"
#include "LayoutChecks.h"

#include "app/DesignerForm.h"
#include "app/Navigator.h"
#include "controls/TaskGrid.h"
#include "components/SplitPanels.h"
#include "components/TreeViews.h"
#include "designer/SwitchFrame.h"
#include "designer/TaskDesigner.h"
#include "designer/TaskDesignerTree.h"
#include "inspector/ClassInspector.h"
#include "inspector/PropertyEditor.h"
#include "platform/grid/GridParts.h"
#include "platform/ui/ActnList.h"
#include "platform/ui/Forms.h"
#include "platform/core/Colors.h"
#include "taskmodel/Fields.h"
#include "taskmodel/Legends.h"
#include "taskmodel/ObjectFactory.h"
#include "taskmodel/Task.h"
#include "taskmodel/TaskDataSet.h"
#include "taskmodel/TaskObjects.h"
#include "tests/common/ModalAnswers.h"

#include <QDialog>
#include <QTest>
#include <algorithm>
#include <QGuiApplication>
#include <QScreen>
#include <QSet>

using namespace kv;

namespace {

class EveryWindowLayout : public DemoFeaturesTest {
protected:
    // Checks the window as it is now; the faults go with its name.
    void Check(const QString &name, QWidget *window)
    {
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
        ++Checked;
        for (const QString &fault : kvtest::LayoutFaults(window))
            Faults << name + QStringLiteral(": ") + fault;
    }

    // Runs the command; the modal window it opens is checked, handed to inside, and closed as Esc would.
    // Whether a window opened.
    bool CheckModal(const QString &name, const std::function<void()> &command,
                    const std::function<void(QWidget *)> &inside = {})
    {
        return RunWithModal(command, [&](QWidget *shown) {
            const QStringList opened = Settled(shown);
            Check(name, shown);
            QTest::qWait(100);
            if (const QStringList later = Settled(shown); later != opened)
                for (const QString &line : later)
                    if (!opened.contains(line))
                        Faults << QStringLiteral("%1: moves after it opens, to %2").arg(name, line);
            // one picture of each kind of window
            const QString kind = QString::fromLatin1(shown->metaObject()->className()).remove(QStringLiteral("kv::"));
            if (!ShotKinds.contains(kind) && !inside) {
                ShotKinds.insert(kind);
                Shoot(shown, QStringLiteral("layout-dialog-%1.png").arg(kind));
            }
            if (inside)
                inside(shown);
            else
                WalkInspectors(name, shown);
        });
    }

    // The dialogs of every inspector of a window: each row that opens one, its own inspectors' in turn (two
    // windows deep: no window of the program nests further).
    void WalkInspectors(const QString &name, QWidget *window)
    {
        if (Depth >= 2)
            return;
        ++Depth;
        for (TClassInspector *inspector : window->findChildren<TClassInspector *>()) {
            if (!inspector->isVisible())
                continue;
            // a window's own settings nest their rows (a log-on's password under its options): each opened
            for (int i = 0; Depth == 1 && i < inspector->Count(); ++i)
                if ((inspector->GetType(i) & eaSubProperties) && !inspector->GetItem(i)->Expanded &&
                    !dynamic_cast<TTaskDesignerDialog *>(TControl::FromWidget(window)))
                    inspector->SetExpanded(i, true);
            for (int i = 0; i < inspector->Count(); ++i) {
                if (!(inspector->GetType(i) & eaDialog) || inspector->IsPropReadOnly(inspector->GetItem(i)) ||
                    (inspector->GetOffset(i) != 0 && !(inspector->GetType(i) & eaReadOnlyText)))
                    continue;
                inspector->SetItemIndex(i);
                CheckModal(name + QStringLiteral(", dialog of ") + inspector->GetName(i),
                           [inspector] { inspector->EditBtnClick(); });
                if (inspector->Count() <= i)
                    break;
            }
        }
        --Depth;
    }

    // The action of that name on a window's part the user sees (an editor frame of the centre, a dialog).
    static TAction *ShownAction(QWidget *window, const QString &actionName)
    {
        QList<QWidget *> parts{window};
        parts += window->findChildren<QWidget *>();
        for (QWidget *w : parts) {
            TControl *part = TControl::FromWidget(w);
            if (!part || part->Widget() != w || !w->isVisible())
                continue;
            if (auto *a = dynamic_cast<TAction *>(part->FindComponent(actionName))) {
                a->Update();
                return a->Enabled() ? a : nullptr;
            }
        }
        return nullptr;
    }

    // Every row an inspector of the window shows is named in Russian: a row shown by its property's own name
    // (no Cyrillic letter in it) has no caption in the designer's tables.
    void CheckRowNamesAreRussian(const QString &name, QWidget *window)
    {
        for (QWidget *w : window->findChildren<QWidget *>()) {
            auto *inspector = dynamic_cast<TClassInspector *>(TControl::FromWidget(w));
            if (!inspector || !w->isVisible())
                continue;
            for (int i = 0; i < inspector->Count(); ++i) {
                const QString row = inspector->ShownName(i);
                if (!std::any_of(row.begin(), row.end(), [](QChar c) { return c.script() == QChar::Script_Cyrillic; }))
                    Faults << QStringLiteral("%1: the inspector %2 shows the row \"%3\" by its property's name")
                                  .arg(name, w->objectName(), row);
            }
        }
    }

    // Where the window's panes and lists stand, and the widths of the lists' columns: one line each.
    static QStringList Settled(QWidget *window)
    {
        QApplication::processEvents();
        QStringList out{QStringLiteral("the window %1x%2").arg(window->width()).arg(window->height())};
        for (QWidget *w : window->findChildren<QWidget *>()) {
            if (!w->isVisible() || !(dynamic_cast<TNetScapeSplit *>(TControl::FromWidget(w)) || dynamic_cast<TListView *>(w)))
                continue;
            QString line = QStringLiteral("%1 at %2,%3 %4x%5")
                               .arg(kvtest::layout::Describe(w))
                               .arg(w->mapTo(window, QPoint(0, 0)).x())
                               .arg(w->mapTo(window, QPoint(0, 0)).y())
                               .arg(w->width())
                               .arg(w->height());
            if (auto *list = dynamic_cast<TListView *>(w))
                for (int i = 0; i < list->ColumnCount(); ++i)
                    line += QStringLiteral(" %1").arg(list->columnWidth(i));
            out << line;
        }
        return out;
    }

    static void Shoot(QWidget *window, const QString &file)
    {
        QApplication::processEvents();
        EXPECT_TRUE(window->grab().save(ScreenshotPath(file)));
    }

    const TTreeTask *Row(TTaskTreeFrame *nav, const QString &name)
    {
        for (const auto &[k, r] : nav->Rows())
            if (r.Name == name)
                return &r;
        return nullptr;
    }

    // The task's data sets as a user may make them: legends of both kinds with long comments and a compared
    // field, and a first field whose name and label are long (the demo has no legends). Made with the program's
    // own objects and written back to their rows, as the designer stores an edited object; the designer closes
    // without saving.
    static void GiveDataSetsLongTexts(TTask *task)
    {
        TTaskCollectionObjects *rows = task->Objects();
        for (int i = 0; i < rows->Count(); ++i) {
            TTaskCollectionObject *row = rows->GetItem(i);
            if (row->TypeCode() != obtDataSet)
                continue;
            QObject *object = CreateTaskObject(nullptr, nullptr, row, TTaskEventSink(), task);
            auto *data = qobject_cast<TTaskDataSet *>(object);
            if (!data) {
                delete object;
                continue;
            }
            TTaskField *field = data->BaseFields()->Add();
            field->SetFieldName(QStringLiteral("DISCOUNTED_AMOUNT"));
            field->SetDisplayLabel(QStringLiteral("Сумма со скидками по договору"));
            field->SetIndex(0);
            const QString compared = data->BaseFields()->Count() > 1 ? data->BaseFields()->GetItem(1)->FieldName() : field->FieldName();
            for (const TLegendType type : {ltColor, ltIcon}) {
                TTaskLegend *legend = data->Legends()->Add();
                legend->SetType(type);
                legend->SetComment(type == ltColor ? QStringLiteral("Оплачены позже срока")
                                                   : QStringLiteral("Отгружены без полной оплаты"));
                legend->CompareOptions()->SetFieldName(compared);
                legend->CompareOptions()->SetConditionType(TaskEnums::vctMoreOrEqually);
                legend->CompareOptions()->SetMeaning(QStringLiteral("100000"));
                legend->ColorOptions()->SetBrush(clYellow);
            }
            row->SetXML(TaskObjectToText(object, row->TypeCode()));
            delete object;
        }
    }

    // The task designer as it opens, then one object of each kind not seen yet selected (its editor in the
    // centre), with the dialogs of its inspector rows, then the designer's own commands.
    void WalkDesigner(const QString &task, QWidget *window)
    {
        auto *d = dynamic_cast<TTaskDesignerDialog *>(TControl::FromWidget(window));
        ASSERT_NE(d, nullptr) << task.toStdString();
        const QString name = QStringLiteral("task designer of \"%1\"").arg(task);
        GiveDataSetsLongTexts(d->Task());
        // the panes open as they were left, whatever task was opened before
        OpeningPanes << QSize(d->TreePanel()->Width(), d->InspectorPanel()->Height());
        OpeningWidths << d->ClientWidth();
        Shoot(window, QStringLiteral("layout-task-designer-%1.png").arg(OpeningPanes.size()));
        QList<TTreeNode *> nodes;
        for (TTreeNode *n = d->TreeView()->GetFirstNode(); n; n = n->GetNext())
            nodes << n;
        for (TTreeNode *n : nodes) {
            TTaskCollectionObject *row = TTaskDesignerDialog::NodeRow(n);
            if (!row || TypesSeen.contains(row->TypeCode()))
                continue;
            TypesSeen.insert(row->TypeCode());
            d->TreeView()->SetSelected(n);
            const QString object = QStringLiteral("%1, \"%2\" (type %3)").arg(name, row->Caption()).arg(row->TypeCode());
            // the centre editor's own inspectors show their nested rows too (an analytic's settings)
            for (TClassInspector *own : window->findChildren<TClassInspector *>())
                for (int i = 0; own != d->ClassInspector() && own->isVisible() && i < own->Count(); ++i)
                    if ((own->GetType(i) & eaSubProperties) && own->GetOffset(i) == 0 && !own->GetItem(i)->Expanded)
                        own->SetExpanded(i, true);
            const QStringList opened = Settled(window);
            Check(object, window);
            CheckRowNamesAreRussian(object, window);
            // a switch's branches and its conditions are read as sentences: their trees show them whole,
            // not scrolled to
            for (QWidget *w : window->findChildren<QWidget *>())
                if (dynamic_cast<TDesignSwitchFrame *>(TControl::FromWidget(w)) && w->isVisible())
                    for (auto *tree : w->findChildren<TBaseTreeView *>())
                        if (tree->isVisible()) {
                            QStringList cut;
                            kvtest::layout::TreeFaults(tree, cut, true);
                            for (const QString &fault : cut)
                                Faults << object + QStringLiteral(": ") + fault;
                        }
            Shoot(window, QStringLiteral("layout-object-type-%1.png").arg(row->TypeCode()));
            // nothing the user sees moves once the object's editor has opened
            QTest::qWait(150);
            if (const QStringList later = Settled(window); later != opened)
                for (const QString &line : later)
                    if (!opened.contains(line))
                        Faults << QStringLiteral("%1: moves after it opens, to %2").arg(object, line);
            // the centre editor's own commands that ask in a window of their own
            for (const QString &command : {QStringLiteral("AddPageAction")})
                if (TAction *a = ShownAction(window, command))
                    CheckModal(object + QStringLiteral(", ") + a->Hint(), [a] { a->Execute(); });
            TClassInspector *inspector = d->ClassInspector();
            for (int i = 0; i < inspector->Count(); ++i) {
                if (inspector->GetOffset(i) != 0 || !(inspector->GetType(i) & eaDialog) ||
                    inspector->IsPropReadOnly(inspector->GetItem(i)))
                    continue;
                const QString row = inspector->GetName(i);
                inspector->SetItemIndex(i);
                CheckModal(object + QStringLiteral(", dialog of ") + row, [inspector] { inspector->EditBtnClick(); });
                if (inspector->Count() <= i)
                    break;
            }
        }
        for (TAction *a : {d->TreeSide()->SearchNameAction, d->TreeSide()->SearchIDAction, d->TreeSide()->SearchSQLAction, d->TreeSide()->OptionsAction, d->TreeSide()->ImagesAction,
                           d->TreeSide()->LinkAction}) {
            a->Update();
            if (!a->Enabled())
                continue;
            const QString command = name + QStringLiteral(", ") + a->Caption();
            if (a != d->TreeSide()->ImagesAction) {
                CheckModal(command, [a] { a->Execute(); });
                continue;
            }
            // the icon lists' window, with its own question for a new list
            CheckModal(command, [a] { a->Execute(); }, [this, command](QWidget *w) {
                if (TAction *add = ShownAction(w, QStringLiteral("AddListAction")))
                    CheckModal(command + QStringLiteral(", ") + add->Hint(), [add] { add->Execute(); });
            });
        }
    }

    QStringList Faults;
    QList<QSize> OpeningPanes;
    QList<int> OpeningWidths; // the designer's client width as each task opened
    int Checked = 0;
    int Depth = 0;
    QSet<int> TypesSeen;
    QSet<QString> ShotKinds;
};

TEST_F(EveryWindowLayout, EveryButtonCaptionInspectorAndPaneIsWholeAtTheOpeningSize)
{
    // a question while a window closes is answered "no"; the designer, whose data sets the walk changed,
    // closes without saving
    kvtest::TMessageBoxAnswerer boxes;
    boxes.Answer = DiscardDesigns;
    QString db;
    TMainForm *main = nullptr;
    OpenDemo(db, main);
    ASSERT_NE(main, nullptr);
    Check(QStringLiteral("main window"), main->Widget());
    Shoot(main->Widget(), QStringLiteral("layout-main-window.png"));
    for (TAction *a : {main->OptionsAction, main->DomainsAction, main->AboutAction})
        EXPECT_TRUE(CheckModal(a->Caption(), [a] { a->Execute(); })) << a->Name().toStdString();

    TDesignerForm *designers = main->OpenDesigner();
    ASSERT_NE(designers, nullptr);
    designers->Show();
    TTaskDesignerFrame *frame = designers->DesignerFrame;
    TTaskTreeFrame *nav = frame->TreeFrame;
    const TTreeTask *orders = Row(nav, QStringLiteral("Заказы клиента"));
    ASSERT_NE(orders, nullptr);
    nav->SelectNode(orders->ID);
    Check(QStringLiteral("designers' window"), designers->Widget());
    Shoot(designers->Widget(), QStringLiteral("layout-designers-window.png"));

    // the navigator's design commands with a folder chosen (a nested folder may be asked for), then a task
    nav->SelectNode(Row(nav, QStringLiteral("Продажи"))->ID);
    for (TAction *a : {nav->CreateDomainAction, nav->CreateFolderAction, nav->CreateTaskAction, nav->RenameAction,
                       nav->SearchIDAction, nav->SearchTAGAction, nav->ListIconAction})
        EXPECT_TRUE(CheckModal(QStringLiteral("navigator: ") + a->Name(), [a] { a->Execute(); })) << a->Name().toStdString();
    nav->SelectNode(orders->ID);
    for (TAction *a : {frame->AddUserAction, frame->AddRoleAction})
        EXPECT_TRUE(CheckModal(QStringLiteral("rights: ") + a->Caption(), [a] { a->Execute(); })) << a->Name().toStdString();

    // the task designer over tasks whose objects cover every centre editor and frame of the demo
    for (const QString &task : {QStringLiteral("Заказы"), QStringLiteral("Модальная форма"), QStringLiteral("Панели и формы"),
                               QStringLiteral("Клиенты и их заказы"), QStringLiteral("Действия и редакторы"),
                               QStringLiteral("Выгрузка в Excel"), QStringLiteral("Кнопки и файлы"),
                               QStringLiteral("Аналитика заказов"), QStringLiteral("Карточка клиента")}) {
        const TTreeTask *row = Row(nav, task);
        ASSERT_NE(row, nullptr) << task.toStdString();
        nav->SelectNode(row->ID);
        EXPECT_TRUE(CheckModal(QStringLiteral("task designer of \"%1\" as it opens").arg(task),
                               [nav] { nav->EditAction->Execute(); },
                               [this, task](QWidget *w) { WalkDesigner(task, w); }))
            << task.toStdString();
    }
    for (const QSize &panes : OpeningPanes)
        EXPECT_EQ(panes, OpeningPanes.value(0)) << "tree pane and inspector as every task opened";
    EXPECT_GT(TypesSeen.size(), 40);
    EXPECT_GT(Checked, 100);
    // the designer opens at most of a large screen, at its least size (1000 wide) on a small one: every window holds
    // whole at both (the run on a 1600x1000 screen, tests/app/CMakeLists.txt)
    if (QGuiApplication::primaryScreen()->availableGeometry().width() * 85 / 100 > 1000) {
        EXPECT_GT(OpeningWidths.value(0), 1000) << "the designer opens at most of a large screen";
    } else {
        EXPECT_EQ(OpeningWidths.value(0), 1000) << "the designer opens at its least size on a small screen";
    }
    EXPECT_TRUE(Faults.isEmpty()) << Faults.size() << " faults:\n" << Faults.join(QLatin1Char('\n')).toStdString();
    designers->Close();
}

// A task's page at the main window's opening size: each title of its grid whole in its own section (the room the
// header leaves the text: 3 pixels each side and the section's line), and the check-box column's "Постоянный" of
// "Карточка клиента" whole inside the view, whatever the font.
TEST_F(EveryWindowLayout, ATaskGridShowsItsTitlesWholeAtTheOpeningSize)
{
    // the card's tree and inspector keep their stored widths: a window of a smaller screen leaves its grid no room
    if (QGuiApplication::primaryScreen()->availableGeometry().width() < 1600)
        GTEST_SKIP() << "run on a large screen (EveryWindowLayout.OnALargeScreen)";
    QString db;
    TMainForm *main = nullptr;
    OpenDemo(db, main);
    ASSERT_NE(main, nullptr);
    TTaskPage *page = OpenTask(main, QStringLiteral("Карточка клиента"));
    ASSERT_NE(page, nullptr);
    auto *grid = qobject_cast<TTaskDBGrid *>(page->LiveObject(4));
    ASSERT_NE(grid, nullptr);
    QTest::qWait(50);
    Shoot(main->Widget(), QStringLiteral("layout-card-task.png"));
    const QHeaderView *header = grid->TitleHeader();
    const QFontMetrics fm(header->font());
    const auto need = [&fm](TColumnEh *c) { return fm.horizontalAdvance(c->Title()->Caption.section(QLatin1Char('|'), -1)) + 7; };
    for (TColumnEh *c : grid->Columns()) {
        if (!grid->isColumnHidden(c->Index())) {
            EXPECT_GE(header->sectionSize(c->Index()), need(c)) << c->Title()->Caption.toStdString();
        }
    }
    TColumnEh *vip = grid->FindColumn(QStringLiteral("VIP"));
    ASSERT_NE(vip, nullptr);
    const int at = header->sectionViewportPosition(vip->Index());
    EXPECT_GE(std::min(at + header->sectionSize(vip->Index()), header->width()) - std::max(at, 0), need(vip))
        << "the title \"" << vip->Title()->Caption.toStdString() << "\" in the view " << header->width() << " wide";
}

} // namespace
