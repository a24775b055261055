// The real program on the demo database with a settings file whose remembered sizes, places, splitter positions,
// column widths and selections are out of range (0, a negative, larger than any screen, a word, the ID of an object
// that does not exist): every task page opens, the task designer opens on every task at its least size and at the
// screen's, every object is selected twice with its frame and the dialogs of its inspector, and nothing ends the
// program or stands outside its window.
#include "DemoWindowEnv.h"

#include "app/DesignerForm.h"
#include "app/Navigator.h"
#include "components/ControlHelpers.h"
#include "components/SplitPanels.h"
#include "components/TreeViews.h"
#include "designer/TaskDesigner.h"
#include "foundation/IniStore.h"
#include "inspector/ClassInspector.h"
#include "inspector/PropertyEditor.h"
#include "taskmodel/TaskObjects.h"
#include "tests/common/ModalAnswers.h"
#include "tests/common/SettingsFile.h"

#include <QFile>
#include <QHeaderView>
#include <QRegularExpression>
#include <QTreeView>

using namespace kv;

namespace {

// What the program reads back as a size, a place or a selection.
const QRegularExpression kRemembered(QStringLiteral(
    "^(Width|Height|Top|Left|Col\\[\\d+\\]|Count|SplitterPos|CaptionWidth|ActivePage|Selected\\w*|TemplateID|AnalyticID|"
    "ItemIndex|FrozenCols|RowHeight|RowLines|Preview(Width|Height)|Print(Left|Top)|XZoom(Mode)?|RightPanelWidth|"
    "FGridPanelHeight|DiagramType|SeriesType|ChartLegendAlign|PrintCopies_\\d+|ListShowType|CountActiveTask|Status)$"),
    QRegularExpression::CaseInsensitiveOption);

class RememberedOutOfRange : public DemoFeaturesTest {
protected:
    // Every remembering part of the window stands inside it: split panels inside their parents with their bar to
    // grab, list columns no wider than the desk, an inspector's splitter inside it, the window on the desk.
    void CheckParts(const QString &where, QWidget *window)
    {
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
        ++Checked;
        const QRect desk = DeskRect(window);
        // the task designer's least size stands even on a smaller screen
        if (window->isWindow() && (window->width() > std::max(desk.width(), 1000) || window->height() > std::max(desk.height(), 700)))
            Faults << QStringLiteral("%1: the window is %2x%3 on a desk of %4x%5")
                          .arg(where)
                          .arg(window->width())
                          .arg(window->height())
                          .arg(desk.width())
                          .arg(desk.height());
        for (auto *panel : window->findChildren<TNetScapeSplit *>()) {
            if (!panel->isVisible() || !panel->parentWidget())
                continue;
            if (!panel->parentWidget()->rect().contains(panel->geometry()) ||
                std::min(panel->width(), panel->height()) < panel->SizeBarWidth())
                Faults << QStringLiteral("%1: panel %2 at %3,%4 %5x%6 in %7x%8")
                              .arg(where, panel->objectName())
                              .arg(panel->x())
                              .arg(panel->y())
                              .arg(panel->width())
                              .arg(panel->height())
                              .arg(panel->parentWidget()->width())
                              .arg(panel->parentWidget()->height());
        }
        for (auto *view : window->findChildren<QTreeView *>()) {
            if (!view->isVisible() || view->header()->isHidden())
                continue;
            for (int c = 0; c < view->header()->count(); ++c)
                if (view->header()->sectionSize(c) > desk.width())
                    Faults << QStringLiteral("%1: column %2 of %3 is %4 wide")
                                  .arg(where)
                                  .arg(c)
                                  .arg(view->objectName())
                                  .arg(view->header()->sectionSize(c));
        }
        for (auto *inspector : window->findChildren<TClassInspector *>())
            if (inspector->isVisible() && (inspector->SplitterPos() < 0 || inspector->SplitterPos() > inspector->width()))
                Faults << QStringLiteral("%1: inspector %2 splits at %3 of %4")
                              .arg(where, inspector->objectName())
                              .arg(inspector->SplitterPos())
                              .arg(inspector->width());
    }

    // The program started again on the demo database of the first start (its settings as they are now).
    TMainForm *Restart(const QString &db)
    {
        TMainForm *form = nullptr;
        StartProgram(db, form);
        return form;
    }
    void Quit(TMainForm *&f)
    {
        kv::Free(f);
        f = nullptr;
        FreeModules();
        QApplication::processEvents();
    }

    // Every task of the navigator opened as a page, what a task shows by itself answered.
    void WalkPages(TMainForm *f, const QString &label)
    {
        const auto answers = AnswerTaskWindows();
        const QStringList tasks = NavigatorTasks(f);
        ASSERT_FALSE(tasks.isEmpty());
        for (const QString &name : tasks) {
            TTaskPage *page = OpenTask(f, name);
            EXPECT_NE(page, nullptr) << name.toStdString();
            CheckParts(QStringLiteral("%1, page \"%2\"").arg(label, name), f->Widget());
        }
    }

    // The task designer on every task, at its least size and at the desk's: every object selected twice, the
    // dialogs of its inspector opened once per kind of object.
    void WalkDesigners(TMainForm *f, const QString &label)
    {
        TDesignerForm *designers = f->OpenDesigner();
        ASSERT_NE(designers, nullptr);
        designers->Show();
        TTaskTreeFrame *nav = designers->DesignerFrame->TreeFrame;
        QList<std::pair<QString, QString>> tasks; // ID, name
        for (const auto &[key, row] : nav->Rows())
            if (row.FType == 3)
                tasks.append({row.ID, row.Name});
        QSet<int> dialogsSeen;
        for (const auto &[id, name] : tasks) {
            nav->SelectNode(id);
            const QString where = QStringLiteral("%1, designer of \"%2\"").arg(label, name);
            EXPECT_TRUE(RunWithModal([nav] { nav->EditAction->Execute(); },
                                  [&](QWidget *w) {
                                      auto *d = dynamic_cast<TTaskDesignerDialog *>(TControl::FromWidget(w));
                                      if (d)
                                          WalkDesigner(d, where, dialogsSeen);
                                  }))
                << where.toStdString();
        }
        designers->Close();
        QApplication::processEvents();
    }
    void WalkDesigner(TTaskDesignerDialog *d, const QString &where, QSet<int> &dialogsSeen)
    {
        CheckParts(where + QStringLiteral(" as it opens"), d->Widget());
        const QRect desk = DeskRect(d->Widget());
        for (const QSize &size : {QSize(1000, 700), desk.size()}) {
            d->SetBounds(desk.left(), desk.top(), size.width(), size.height());
            QApplication::processEvents();
            QList<int> ids;
            for (TTreeNode *n = d->TreeView()->GetFirstNode(); n; n = n->GetNext())
                if (const TTaskCollectionObject *row = TTaskDesignerDialog::NodeRow(n))
                    ids << row->ID();
            for (int pass = 0; pass < 2; ++pass)
                for (int id : ids) {
                    TTreeNode *node = nullptr;
                    for (TTreeNode *n = d->TreeView()->GetFirstNode(); n && !node; n = n->GetNext())
                        if (const TTaskCollectionObject *row = TTaskDesignerDialog::NodeRow(n); row && row->ID() == id)
                            node = n;
                    if (!node)
                        continue;
                    d->TreeView()->SetSelected(node);
                    const TTaskCollectionObject *row = TTaskDesignerDialog::NodeRow(node);
                    const QString object = QStringLiteral("%1 %2x%3, \"%4\"")
                                               .arg(where)
                                               .arg(size.width())
                                               .arg(size.height())
                                               .arg(row->Caption());
                    CheckParts(object, d->Widget());
                    if (pass > 0 || dialogsSeen.contains(row->TypeCode()))
                        continue;
                    dialogsSeen.insert(row->TypeCode());
                    TClassInspector *inspector = d->ClassInspector();
                    for (int i = 0; i < inspector->Count(); ++i) {
                        if (inspector->GetOffset(i) != 0 || !(inspector->GetType(i) & eaDialog) ||
                            inspector->IsPropReadOnly(inspector->GetItem(i)))
                            continue;
                        const QString dialog = object + QStringLiteral(", dialog of ") + inspector->GetName(i);
                        inspector->SetItemIndex(i);
                        RunWithModal([inspector] { inspector->EditBtnClick(); },
                                  [this, dialog](QWidget *w) { CheckParts(dialog, w); });
                        if (inspector->Count() <= i)
                            break;
                    }
                }
        }
    }

    QStringList Faults;
    int Checked = 0;
};

} // namespace

TEST_F(RememberedOutOfRange, NeitherEndsTheProgramNorPlacesAPartOutsideItsWindow)
{
    // a question while a window closes is answered "no"; a designer closes without saving
    kvtest::TMessageBoxAnswerer boxes;
    boxes.Answer = DiscardDesigns;
    QString db;
    TMainForm *f = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenDemo(db, f));
    ASSERT_NE(f, nullptr);
    // the settings as the program leaves them after a user's walk
    WalkPages(f, QStringLiteral("first start"));
    WalkDesigners(f, QStringLiteral("first start"));
    Quit(f);
    const QString file = TMReg::DefaultFileName();
    const QVector<TMIni::Section> kept = kvtest::ReadSettingsFile(file);
    int remembered = 0;
    for (const TMIni::Section &s : kept)
        for (const TMIni::Entry &e : s.entries)
            remembered += kRemembered.match(e.ident).hasMatch();
    ASSERT_GT(remembered, 30);
    for (const QString &value : {QStringLiteral("0"), QStringLiteral("-40"), QStringLiteral("100000"), QStringLiteral("abc"),
                                 QStringLiteral("987654")}) {
        SCOPED_TRACE(value.toStdString());
        ASSERT_TRUE(kvtest::WriteSettingsReplaced(file, kept, value,
                                                  [](const QString &ident) { return kRemembered.match(ident).hasMatch(); }));
        f = Restart(db);
        ASSERT_NE(f, nullptr);
        CheckParts(value + QStringLiteral(", main window"), f->Widget());
        WalkPages(f, value);
        WalkDesigners(f, value);
        Quit(f);
    }
    EXPECT_GT(Checked, 200);
    EXPECT_TRUE(Faults.isEmpty()) << Faults.size() << " faults:\n" << Faults.join(QLatin1Char('\n')).toStdString();
}
