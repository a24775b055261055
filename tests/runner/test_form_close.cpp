// A card form of a running task on real SQLite and PostgreSQL: a name typed into its data-aware edit is not
// dropped when the form closes. Whichever way it closes (its buttons sending "CloseOK" or "CloseCancel", the
// window's close box, Escape), the user is asked; "Отмена" keeps the form with the text typed, "Да" writes and
// commits it, "Нет" drops it. Another session reads what the database holds.
#include "TaskDbEnv.h"

#include "controls/TaskButtons.h"
#include "controls/TaskEditors.h"
#include "controls/TaskGrid.h"
#include "tests/common/ModalAnswers.h"
#include "tests/common/TaskCards.h"

#include <QKeyEvent>
#include <QPointer>
#include <QTest>

using namespace kv;
using namespace kvtest;

class FormCloseDb : public TaskFrameDb {
protected:
    // The goods in a grid, "Карточка" opening the card of the current one: its name in an edit, "Закрыть"
    // (CloseOK) and "Отмена" (CloseCancel).
    void OpenCards()
    {
        Open(kvtest::CardTaskRows(QStringLiteral("Товары"), QStringLiteral("select id, kind, name from bind_goods order by id"), true));
    }
    // The name of the first good as another session reads it: committed work only.
    QString StoredName()
    {
        auto other = LogOnAs(Admin->LogonUsername(), Admin->LogonPassword(), Admin->LogonDatabase());
        TDbQuery q(other.get(), QStringLiteral("select name from bind_goods where id = 1"));
        q.Execute();
        return q.FieldAsString(0);
    }
};

// Each way of closing the card asks; the first answer "Отмена" keeps the form and its text, the second decides.
TEST_P(FormCloseDb, ANameTypedIntoACardIsAskedAboutHoweverTheCardCloses)
{
    enum TRoute { CloseButton, CancelButton, CloseBox, Escape };
    const struct Case {
        const char *name;
        TRoute route;
        int answer;
        const char *stored;
    } cases[] = {
        {"\"Закрыть\", saved", CloseButton, IDYES, "винт"},
        {"\"Отмена\", saved", CancelButton, IDYES, "винт"},
        {"close box, dropped", CloseBox, IDNO, "болт"},
        {"Escape, saved", Escape, IDYES, "винт"},
        {"\"Закрыть\", dropped", CloseButton, IDNO, "болт"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        kvtest::Exec(*Admin, QStringLiteral("update bind_goods set name = 'болт' where id = 1"));
        Admin->Commit();
        Free(Frame);
        Frame = Create<TTaskMainFrame>(nullptr, TaskHost.get());
        DialogAnswerer told;
        TMessageBoxAnswerer boxes;
        int answer = IDCANCEL;
        boxes.Answer = [&answer](const QString &) { return answer; };
        OpenCards();
        auto *goods = Live<TTaskDataSet>(2);
        auto *card = Live<TTaskButton>(3);
        ASSERT_TRUE(goods && goods->Active() && card) << LogTexts().join(u'|').toStdString();
        Frame->resize(500, 300);
        Frame->show();
        Frame->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Frame->window()));

        bool acted = false, stayed = false;
        QString keptText;
        const auto close = [&](TTaskForm *form, QWidget *typedInto) {
            switch (c.route) {
            case CloseButton:
                QTest::mouseClick(qobject_cast<TTaskButton *>(Frame->LiveObject(12))->Widget(), Qt::LeftButton);
                break;
            case CancelButton:
                QTest::mouseClick(qobject_cast<TTaskButton *>(Frame->LiveObject(13))->Widget(), Qt::LeftButton);
                break;
            case CloseBox:
                form->Widget()->close(); // as the window manager's close reaches it
                break;
            case Escape:
                QTest::keyClick(typedInto, Qt::Key_Escape);
                break;
            }
        };
        OnModalTaskForm([&](TTaskForm *form) {
            acted = true;
            auto *name = qobject_cast<TTaskDBEdit *>(Frame->LiveObject(11));
            ASSERT_NE(name, nullptr);
            QTest::mouseClick(name, Qt::LeftButton);
            name->selectAll();
            TypeChars(name, QStringLiteral("винт"));
            // first "Отмена": the card stays with what was typed
            close(form, name);
            QPointer<QWidget> still(form->Widget());
            EXPECT_TRUE(QTest::qWaitFor([&] { return !boxes.Boxes.empty() || !still; }, 3000))
                << "the first \"Отмена\" neither asked nor closed the card";
            QApplication::processEvents();
            stayed = still && ModalTaskForm() == form;
            if (!stayed)
                return;
            keptText = name->text();
            answer = c.answer;
            close(form, name);
        });
        QTest::mouseClick(card->Widget(), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return acted && !QApplication::activeModalWidget(); }, 10000));
        ASSERT_TRUE(acted);
        EXPECT_TRUE(stayed) << "\"Отмена\" keeps the card";
        EXPECT_EQ(keptText, QStringLiteral("винт"));
        EXPECT_EQ(boxes.Boxes.size(), 2u);
        for (const TBoxCall &b : boxes.Boxes) {
            EXPECT_TRUE(b.text.contains(QStringLiteral("были изменены"))) << b.text.toStdString();
            EXPECT_EQ(b.flags & MB_YESNOCANCEL, MB_YESNOCANCEL);
        }
        EXPECT_EQ(Frame->LiveObject(10), nullptr) << "the card is closed";
        EXPECT_EQ(goods->State(), dsBrowse);
        EXPECT_EQ(goods->FieldByName(QStringLiteral("NAME"))->AsString(), QString::fromUtf8(c.stored));
        EXPECT_EQ(StoredName(), QString::fromUtf8(c.stored));
        EXPECT_FALSE(Admin->InTransaction());
        EXPECT_TRUE(told.Texts.isEmpty()) << told.Texts.join(u'|').toStdString();
        Frame->hide();
    }
}

// Nothing typed, nothing asked: the card closes at once.
TEST_P(FormCloseDb, ACardWithoutChangesClosesWithoutAQuestion)
{
    TMessageBoxAnswerer boxes;
    OpenCards();
    Frame->show();
    bool acted = false;
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [&, timer] {
        if (!ModalTaskForm())
            return;
        timer->stop();
        timer->deleteLater();
        acted = true;
        QTest::mouseClick(qobject_cast<TTaskButton *>(Frame->LiveObject(12))->Widget(), Qt::LeftButton);
    });
    timer->start();
    QTest::mouseClick(Live<TTaskButton>(3)->Widget(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return acted && !QApplication::activeModalWidget(); }, 10000));
    EXPECT_TRUE(acted);
    EXPECT_TRUE(boxes.Boxes.empty());
    EXPECT_EQ(Frame->LiveObject(10), nullptr);
    Frame->hide();
}

KV_DB_TEST_ENGINES(FormCloseDb);
