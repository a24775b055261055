// A value typed into the card of "Карточка клиента" (F2, keys, no Enter) in the real main window stays what the
// card shows while the user goes to other task pages in the navigator and comes back, however the page is left
// (a task not opened before in the run, one opened before, a task of the other domain); the record holds the same,
// and saving writes what the screen showed.
#include "CardGestures.h"
#include "DemoWindowEnv.h"
#include "tests/common/QtPrinters.h"

#include "app/Navigator.h"
#include "components/TreeViews.h"
#include "controls/TaskInspector.h"
#include "platform/db/DbQuery.h"
#include "platform/db/Fields.h"
#include "platform/grid/DataInspectorEdit.h"
#include "platform/grid/DataInspectorItems.h"
#include "taskmodel/TaskDataSet.h"

#include <QTest>

using namespace kv;

namespace {

class CardTypedValue : public DemoFeaturesTest {
protected:
    // The navigator's node of that name clicked by the mouse; the page it shows.
    TControl *ClickTask(TMainForm *f, const QString &name)
    {
        auto *host = dynamic_cast<TWorkspaceHost *>(f->SessionStrip->Workspace(0));
        TTaskSessionFrame *ws = host ? host->Frame() : nullptr;
        if (!ws)
            return nullptr;
        TTreeView *tree = ws->TreeFrame->TreeView;
        TTreeNode *node = nullptr;
        for (TTreeNode *n = tree->GetFirstNode(); n && !node; n = n->GetNext())
            if (n->Text() == name || n->Text().endsWith(QStringLiteral(" ") + name))
                node = n;
        if (!node) {
            // a closed folder over it is opened as the user opens it, by the navigator's own search
            for (const auto &[key, row] : ws->TreeFrame->Rows())
                if (row.Name == name)
                    ws->TreeFrame->SelectNode(row.ID);
            node = tree->Selected();
        }
        EXPECT_NE(node, nullptr) << name.toStdString();
        if (!node)
            return nullptr;
        tree->scrollToItem(node);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, tree->visualItemRect(node).center());
        for (int i = 0; i < 30; ++i)
            QApplication::processEvents();
        QString id;
        for (const auto &[key, row] : ws->TreeFrame->Rows())
            if (row.Name == name)
                id = row.ID;
        return ws->PageOf(id);
    }
};

} // namespace

TEST_F(CardTypedValue, ATypedPhoneStaysShownAcrossTaskPagesAndIsWhatIsSaved)
{
    QString db;
    TMainForm *f = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenDemo(db, f));
    f->resize(1280, 800);
    int round = 0;
    // the ways of leaving the page: a task not opened before, the same again (opened before), the other domain's task
    for (const QString &away : {QStringLiteral("Действия и редакторы"), QStringLiteral("Действия и редакторы"),
                                QStringLiteral("Клиенты")}) {
        SCOPED_TRACE(away.toStdString());
        auto *page = dynamic_cast<TTaskPage *>(ClickTask(f, QStringLiteral("Карточка клиента")));
        ASSERT_NE(page, nullptr);
        auto *customers = qobject_cast<TTaskDataSet *>(page->LiveObject(3));
        auto *card = qobject_cast<TTaskDBInspector *>(page->LiveObject(5));
        ASSERT_TRUE(customers && card);
        TInspectorItemEh *phone = card->GetItemByFieldName(QStringLiteral("PHONE"));
        ASSERT_NE(phone, nullptr);
        const QString stored = customers->FieldByName(QStringLiteral("PHONE"))->AsString();
        const QString typed = QStringLiteral("+7 (900) 555-%1").arg(++round);
        // the phone's value clicked, F2, the old text taken away and the new one typed; no Enter
        ASSERT_EQ(kvtest::TypeIntoCard(card, QStringLiteral("PHONE"), typed), phone);
        ASSERT_EQ(kvtest::CardShows(card, QStringLiteral("PHONE")), typed);
        ASSERT_NE(stored, typed);

        ASSERT_NE(ClickTask(f, away), nullptr);
        ASSERT_EQ(ClickTask(f, QStringLiteral("Карточка клиента")), page);
        EXPECT_EQ(kvtest::CardShows(card, QStringLiteral("PHONE")), typed) << "the card shows what was typed";
        EXPECT_EQ(customers->FieldByName(QStringLiteral("PHONE"))->AsString(), typed) << "the record holds what the card shows";
        EXPECT_TRUE(Boxes.empty());
        // posted, it is the typed phone that is written
        customers->Post();
        EXPECT_EQ(customers->FieldByName(QStringLiteral("PHONE"))->AsString(), typed);
        EXPECT_EQ(kvtest::CardShows(card, QStringLiteral("PHONE")), typed);
        Boxes.clear();
    }
    kv::Free(f);
    FreeModules();
}
