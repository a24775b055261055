// The inspector's run-condition rows of a designed object open the designer's run-condition dialog.
#include "DesignerEnv.h"

#include "../common/ModalAnswers.h"
#include "components/BaseForms.h"
#include "designer/DesignerEditors.h"
#include "inspector/ClassInspector.h"
#include "inspector/OptionEditors.h"
#include "taskmodel/ObjectTypes.h"
#include "taskmodel/RunConditions.h"

namespace {

using namespace kv;

// Drives one run-condition row of the inspector from end to end: a live button is made, its
// running object is loaded into the inspector, and the row's edit button is pressed. The dialog
// that comes up is cancelled from inside a watcher, so opening and cancelling are covered, not
// editing.
class RunConditionRowsTest : public kvtest::DesignerTest {};

TEST_F(RunConditionRowsTest, TheRowOfAButtonsRunningOpensTheDialogAndCancelKeepsTheList)
{
    RegisterDesignerEditors();
    TForm *form = Create<TForm>(nullptr);
    auto *inspector = SetupControl(new TClassInspector(form), QStringLiteral("Inspector"), form, alClient);
    inspector->Load();
    form->Show();
    QObject *button = CreateTaskObject(obtButton, form);
    auto *running = qobject_cast<TTaskRunning *>(GetObjectProp(button, "Running"));
    ASSERT_NE(running, nullptr);
    inspector->Load(running);
    const int row = inspector->IndexOfPath(QStringLiteral("RunEnabled"));
    ASSERT_GE(row, 0);
    ASSERT_NE(dynamic_cast<TRunConditionProperty *>(inspector->GetItem(row)->Editor.get()), nullptr);
    EXPECT_EQ(inspector->GetValue(row), QStringLiteral("(Пусто)"));
    QStringList shown;
    {
        // The watcher has to exist before EditBtnClick, since a modal dialog would otherwise wait
        // for a person.
        kvtest::TShownWatcher<TMDialog> answer([&](TMDialog *d) {
            shown << d->Name();
            d->CancelButton->Click();
        });
        // EditBtnClick takes no row, so the row is selected first.
        inspector->SetItemIndex(row);
        inspector->EditBtnClick();
    }
    EXPECT_EQ(shown, QStringList{QStringLiteral("CreateConditionDialog")});
    EXPECT_EQ(running->RunEnabled()->Count(), 0);
    inspector->Load(nullptr);
    Free(form);
}

} // namespace
