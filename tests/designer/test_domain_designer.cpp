// The domain designer and the task options dialog as a designer person uses them: passwords entered masked
// and kept sealed through the save, the stamped text written and committed on "Сохранить", a cancel with
// changes asked and rolled back; the task options edited in place with one change note.
#include "tests/taskmodel/PairPassword.h"
#include "designer/DomainDesigner.h"

#include "../common/ModalAnswers.h"
#include "Gestures.h"
#include "../foundation/test_db_env.h"
#include "../inspector/InspectorEnv.h"
#include "../taskmodel/TestTaskHost.h"
#include "components/SpeedButton.h"
#include "foundation/PasswordSeal.h"
#include "foundation/TaskScripts.h"
#include "foundation/TaskTree.h"
#include "inspector/PropertyEditor.h"
#include "platform/ui/StdCtrls.h"
#include "taskmodel/Domain.h"
#include "taskmodel/OptionRecords.h"
#include "taskmodel/Task.h"

#include <QTimer>
#include <gtest/gtest.h>

using namespace kv;

namespace {

// Enters a secret in the password window of the inspector's row, as the person does.
void enterSecret(TClassInspector *inspector, const QString &path, const QString &secret)
{
    // the folders of the path opened first, as the person opens them
    const QStringList parts = path.split(u'.');
    for (int i = 1; i < parts.size(); ++i) {
        const int folder = inspector->IndexOfPath(parts.mid(0, i).join(u'.'));
        ASSERT_GE(folder, 0) << path.toStdString();
        inspector->SetExpanded(folder, true);
    }
    const int row = inspector->IndexOfPath(path);
    ASSERT_GE(row, 0) << path.toStdString();
    int shown = 0;
    kvtest::TShownWatcher<TMDialog> answer([&](TMDialog *d) {
        auto *edit = dynamic_cast<TEdit *>(d->FindComponent(QStringLiteral("PasswordEdit")));
        if (!edit)
            return;
        ++shown;
        EXPECT_EQ(edit->PasswordChar(), QLatin1Char('*'));
        edit->SetText(secret);
        d->OKButton->Click();
    });
    inspector->SetItemIndex(row);
    inspector->EditBtnClick();
    EXPECT_EQ(shown, 1) << path.toStdString();
    EXPECT_EQ(inspector->GetValue(row), QStringLiteral("******")) << path.toStdString();
}

const QStringList kSecretPaths{"ExpOptions.Pass", "ScriptsOptions.BaseLogon.Pass", "LoadingOptions.BaseLogon.Pass"};

class DomainDesignerTest : public kvtest::DbTest {
protected:
    void SetUp() override
    {
        kvtest::DbTest::SetUp();
        if (IsSkipped())
            return;
        kvtest::RegisterInspectedClasses();
        Row.Source = 1;
        Row.FType = 1;
        Row.Name = QStringLiteral("Склад");
        Row.ID = InsertTreeNode(Row.Name, 1, QString(), Admin.get(), 0, 0, false);
        Row.TagID = 1;
        Admin->Commit();
    }
    // Opens the designer on the row, runs the steps inside it and presses the button given.
    bool Open(const std::function<void(TDomainDesignerDialog *)> &steps, bool save)
    {
        kvtest::TTestTaskHost tab(Admin.get());
        kvtest::TShownWatcher<TDomainDesignerDialog> watch([&](TDomainDesignerDialog *d) {
            steps(d);
            kvtest::AnswerButton(d, save)->Click();
        });
        TDomainDesignerDialog dialog(nullptr, &tab);
        return dialog.OpenDomain(Row);
    }
    QString Stored() { return LoadTaskScript(Row.ID, Admin.get()); }
    TTreeTask Row;
};

} // namespace

TEST_P(DomainDesignerTest, PasswordsAreEnteredMaskedAndStaySealedThroughTheSave)
{
    QString caption;
    ASSERT_TRUE(Open(
        [&](TDomainDesignerDialog *d) {
            caption = d->Caption();
            EXPECT_EQ(TPropertiesDialog::Answering(), d);
            QString translated = QStringLiteral("Pass");
            d->ItemTranslate(d->ClassInspector, QStringLiteral("TExpOptions"), translated);
            EXPECT_EQ(translated, QStringLiteral("Пароль"));
            EXPECT_GE(d->ClassInspector->IndexOfPath(QStringLiteral("CaptionSQLText")), 0);
            // the backup's password is taken once its server and user are named
            TExpOptions *exp = d->Domain()->Options()->ExpOptions();
            exp->SetHost(QStringLiteral("postgresql://db.example/kv"));
            exp->SetUser(QStringLiteral("dumper"));
            for (const QString &path : kSecretPaths)
                enterSecret(d->ClassInspector, path, QStringLiteral("тайна-%1").arg(path.size()));
            EXPECT_TRUE(d->Modified);
        },
        true));
    EXPECT_EQ(caption, QStringLiteral(" Дизайнер области - Склад  [ID: %1] [TAG_ID: 1]").arg(Row.ID));

    // written, committed, stamped, and no password in the clear
    const QString stored = Stored();
    EXPECT_FALSE(stored.contains(QStringLiteral("тайна"))) << stored.toStdString();
    kvtest::TTestTaskHost tab(Admin.get());
    TDomain domain(nullptr, &tab);
    domain.LoadFromTreeTask(Row);
    EXPECT_EQ(domain.Options()->Version(), 1);
    EXPECT_EQ(kvtest::OwnPassword(*domain.Options()->ExpOptions()), QStringLiteral("тайна-15"));
    EXPECT_EQ(kvtest::PairPassword(*domain.Options()->ScriptsOptions()->BaseLogon()), QStringLiteral("тайна-29"));
    EXPECT_EQ(kvtest::PairPassword(*domain.Options()->LoadingOptions()->BaseLogon()), QStringLiteral("тайна-29"));

    // a cancel with changes asks; OK rolls back whatever the window did
    kvtest::TMessageBoxAnswerer boxes;
    boxes.Answer = [](const QString &) { return IDOK; };
    EXPECT_FALSE(Open([&](TDomainDesignerDialog *d) { enterSecret(d->ClassInspector, kSecretPaths[0], "другая"); }, false));
    ASSERT_EQ(boxes.Boxes.size(), 1u);
    EXPECT_EQ(boxes.Boxes[0].text, QStringLiteral("Закрыть окно без сохранения изменений ?"));
    EXPECT_EQ(boxes.Boxes[0].caption, QStringLiteral("ВНИМАНИЕ!"));
    {
        TDomain after(nullptr, &tab);
        after.LoadFromTreeTask(Row);
        EXPECT_EQ(after.Options()->Version(), 1);
        EXPECT_EQ(kvtest::OwnPassword(*after.Options()->ExpOptions()), QStringLiteral("тайна-15"));
    }
    // a cancel without changes asks nothing
    EXPECT_FALSE(Open([](TDomainDesignerDialog *) {}, false));
    EXPECT_EQ(boxes.Boxes.size(), 1u);
    // "Сохранить" without changes still writes a new stamped text
    ASSERT_TRUE(Open([](TDomainDesignerDialog *) {}, true));
    TDomain again(nullptr, &tab);
    again.LoadFromTreeTask(Row);
    EXPECT_EQ(again.Options()->Version(), 2);
    EXPECT_EQ(kvtest::OwnPassword(*again.Options()->ExpOptions()), QStringLiteral("тайна-15"));
}

// A value typed into a row and not yet entered is a change: "Отмена" clicked asks before the window closes, and
// the user who stays finds it there.
TEST_P(DomainDesignerTest, ACancelAsksWhileAValueIsTypedButNotEntered)
{
    kvtest::TMessageBoxAnswerer boxes;
    int answers = 0;
    boxes.Answer = [&](const QString &) { return ++answers == 1 ? IDCANCEL : IDOK; };
    QString kept;
    kvtest::TTestTaskHost tab(Admin.get());
    kvtest::TShownWatcher<TDomainDesignerDialog> watch([&](TDomainDesignerDialog *d) {
        d->SetBounds(20, 20, 900, 600);
        ASSERT_TRUE(kvtest::TypeInspectorValue(d->ClassInspector, QStringLiteral("CaptionSQLText"),
                                               QStringLiteral("select 'Склад' as name")));
        kvtest::ClickButton(d->CancelButton->Widget());
        kept = d->Domain()->Options()->CaptionSQLText();
        kvtest::ClickButton(d->CancelButton->Widget());
    });
    TDomainDesignerDialog dialog(nullptr, &tab);
    EXPECT_FALSE(dialog.OpenDomain(Row));
    ASSERT_EQ(boxes.Boxes.size(), 2u) << "asked, stayed, asked again";
    EXPECT_EQ(boxes.Boxes[0].text, QStringLiteral("Закрыть окно без сохранения изменений ?"));
    EXPECT_EQ(kept, QStringLiteral("select 'Склад' as name"));
    TDomain after(nullptr, &tab);
    after.LoadFromTreeTask(Row);
    EXPECT_NE(after.Options()->CaptionSQLText(), QStringLiteral("select 'Склад' as name"));
}

// Another designer saves the domain while its designer window is open: "Сохранить" there is refused
// with a message naming him and the time, the window stays open, and his version stays current.
TEST_P(DomainDesignerTest, ASaveInBetweenIsRefusedNamingWhoAndWhen)
{
    ASSERT_TRUE(Open([](TDomainDesignerDialog *) {}, true)); // version 1
    CreateUser(QStringLiteral("second"), {QStringLiteral("KV_MODIFY_ROLE")});
    TDbSession *other = LogOn(QStringLiteral("second"));
    kvtest::TMessageBoxAnswerer boxes;
    TDomainDesignerDialog *open = nullptr;
    bool refused = false;
    boxes.Answer = [&](const QString &text) {
        // the refused save leaves the window open: the person closes it without saving
        if (text.contains(QStringLiteral("уже сохранил")) && open) {
            refused = true;
            QTimer::singleShot(0, open, [&open] { open->CancelButton->Click(); });
        }
        return IDOK;
    };
    EXPECT_FALSE(Open(
        [&](TDomainDesignerDialog *d) {
            open = d;
            TDomain newer;
            newer.LoadFromText(LoadTaskScript(Row.ID, other));
            newer.Options()->SetCaptionSQLText(QStringLiteral("select 'его' from kv.dual"));
            newer.Options()->UpdateStamp(other);
            SaveTaskScriptChecked(Row.ID, newer.SaveToText(true), StoredTaskScript(Row.ID, other), true, other,
                                  QStringLiteral("Область <Склад>"));
            other->Commit();
        },
        true));
    EXPECT_TRUE(refused);
    ASSERT_FALSE(boxes.Boxes.empty());
    const TTextSaver saver = TextSaverOf(StoredTaskScript(Row.ID, Admin.get()));
    EXPECT_TRUE(boxes.Boxes[0].text.contains(UserName(QStringLiteral("second")), Qt::CaseInsensitive)) << boxes.Boxes[0].text.toStdString();
    EXPECT_TRUE(boxes.Boxes[0].text.contains(saver.When)) << boxes.Boxes[0].text.toStdString();
    TDomain current;
    current.LoadFromText(Stored());
    EXPECT_EQ(current.Options()->CaptionSQLText(), QStringLiteral("select 'его' from kv.dual")) << "his version stays";
    EXPECT_EQ(current.Options()->Version(), 2);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from kv.script where list_id = %1 and date_history is not null").arg(Row.ID)), 1)
        << "the version he replaced is kept";
    EXPECT_FALSE(Admin->InTransaction());
}

KV_DB_TEST_ENGINES(DomainDesignerTest);

namespace {
class TaskOptionsDialogTest : public kv::test::SettingsSandbox {
protected:
    void SetUp() override
    {
        kv::test::SettingsSandbox::SetUp();
        kvtest::RegisterInspectedClasses();
    }
};
} // namespace

TEST_F(TaskOptionsDialogTest, OptionsAreChangedInPlaceWithOneChangeNote)
{
    TTask task;
    QStringList notesSeen;
    kvtest::TShownWatcher<TTaskOptionsDialog> watch([&](TTaskOptionsDialog *d) {
        TClassInspector *inspector = d->ClassInspector;
        for (const char *shown : {"LoadingOptions", "UpdateOptions", "SendingOptions", "RegSaveName", "Deleting"})
            EXPECT_GE(inspector->IndexOfPath(QLatin1String(shown)), 0) << shown;
        EXPECT_LT(inspector->IndexOfPath(QStringLiteral("ImageListItems")), 0);
        EXPECT_LT(inspector->IndexOfPath(QStringLiteral("Version")), 0);
        enterSecret(inspector, QStringLiteral("LoadingOptions.BaseLogon.Pass"), QStringLiteral("ключ"));
        inspector->SetItemIndex(inspector->IndexOfPath(QStringLiteral("RegSaveName")));
        inspector->Memo()->selectAll();
        for (const QChar c : QStringLiteral("Склад")) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(inspector->Memo(), &press);
        }
        notesSeen << task.Options()->GetChangesText();
        d->OKButton->Click(); // commits the edit in progress, closes
    });
    TTaskOptionsDialog dialog(nullptr);
    dialog.Execute(&task);
    EXPECT_EQ(task.Options()->RegSaveName(), QStringLiteral("Склад"));
    EXPECT_EQ(kvtest::PairPassword(*task.Options()->LoadingOptions()->BaseLogon()), QStringLiteral("ключ"));
    EXPECT_EQ(task.Options()->GetChangesText(), QStringLiteral("Настройка задачи"));
    EXPECT_EQ(task.Options()->GetChangeCount(), 1);
    EXPECT_EQ(notesSeen, QStringList{QStringLiteral("Настройка задачи")});
}
