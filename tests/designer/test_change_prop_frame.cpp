// The change-of-properties frame and the editor of a change's value source on the demo task "Кнопки и
// файлы": its list of changes, the targets and property paths offered, and the value editors by kind.
#include "LogicFramesEnv.h"

#include "components/BaseControls.h"
#include "components/CheckGroupBox.h"
#include "components/Remembering.h"
#include "components/SpeedButton.h"
#include "designer/ChangePropFrame.h"
#include "designer/PropMeanings.h"
#include "platform/core/Colors.h"
#include "taskmodel/ObjectFactory.h"
#include "taskmodel/ObjectTypes.h"
#include "taskmodel/TaskChangeProp.h"

namespace kvtest {

using namespace kv::TaskEnums;

namespace {
// Writes each meaning as "value=name" in list order, so one comparison checks the values, the
// names, their number and their order. An empty name shows as "0=".
QStringList Stored(const TPropMeanings *m)
{
    QStringList all;
    for (int i = 0; i < m->Values()->Count(); ++i)
        all << m->Values()->GetItem(i)->Value() + u'=' + m->Values()->GetItem(i)->Name();
    return all;
}
} // namespace

// Drives the whole frame for one change object of the demo task. Open has to come first in a test,
// since the other helpers read through Frame.
class ChangePropFrameTest : public LogicFramesTest {
protected:
    void SetUp() override
    {
        LogicFramesTest::SetUp();
        OpenTask(QStringLiteral("Кнопки и файлы"), QStringLiteral("features.dkvn"));
    }
    // Opens the frame on the object with this ID and checks that it edits the very instance held
    // in Live, so what Change reads later is what the frame has written.
    TDesignChangePropFrame *Open(int id)
    {
        Frame = OpenFrame<TDesignChangePropFrame>(obtChangeProp, id, QStringLiteral("ChangePropFrame"));
        EXPECT_EQ(Live, Frame->ChangeProp());
        return Frame;
    }
    // Gives each row as "target/path". An absent first subitem becomes an empty string through
    // value(0), so a row without a path fails the comparison instead of breaking the helper.
    QStringList ListRows() const
    {
        QStringList all;
        for (int i = 0; i < Frame->ItemListView->ItemCount(); ++i)
            all << Frame->ItemListView->Items(i)->Caption() + u'/' + Frame->ItemListView->Items(i)->SubItems().value(0);
        return all;
    }
    // Selects the row in code and then lets pending events run, so that the actions are up to date
    // before a test asks whether they are enabled.
    void ClickRow(int index)
    {
        Frame->ItemListView->SetSelected(Frame->ItemListView->Items(index));
        QApplication::processEvents();
    }
    // Looks the change up by position each time. After a move or a deletion the same index means
    // another change, so tests should not keep the pointer across such steps.
    TChangePropItem *Change(int index) const { return Frame->ChangeProp()->Items()->GetItem(index); }

    // Null until Open has run.
    TDesignChangePropFrame *Frame = nullptr;
};

// Object 11 holds three changes, all aimed at the same label. Loading selects the first, so both
// combos and the value editor are already filled before any gesture.
TEST_F(ChangePropFrameTest, TheDemoModifiedAreListedWithTheirTargetsAndPaths)
{
    Open(11);
    EXPECT_EQ(ListRows(), (QStringList{"Итог выгрузки/Caption", "Итог выгрузки/Font - Style", "Итог выгрузки/Font - Color"}));
    // The row takes its image from the type of the target, here a label, and not from the change
    // object.
    EXPECT_EQ(Frame->ItemListView->Items(0)->ImageIndex(), ObjectTypeInfo(obtLabel)->ImageIndex);
    EXPECT_EQ(Frame->CurrentIndex(), 0);
    // Only the start is compared because the entry may go on after the caption, with a tail such
    // as the bracket looked for in the loop below.
    EXPECT_TRUE(Frame->ObjectComboBox->Text().startsWith(QStringLiteral("Итог выгрузки")));
    EXPECT_EQ(Frame->PropComboBox->Text(), QStringLiteral("Caption"));
    ASSERT_NE(Frame->MeaningFrame, nullptr);
    EXPECT_EQ(CheckedRadio(Frame->MeaningFrame->TypeGroup), QStringLiteral("Объекта"));
    EXPECT_TRUE(Frame->MeaningFrame->ObjectComboBox->Text().startsWith(QStringLiteral("Итог клиента")));

    // targets: no holders, scripts, logic objects, nor the change itself
    for (int i = 0; i < Task->Objects()->Count(); ++i) {
        const TTaskCollectionObject *row = Task->Objects()->GetItem(i);
        const bool excluded = row->ID() == 11 || row->TypeCode() == obtMemory || row->TypeCode() == obtSwitch ||
                              row->TypeCode() == obtSQLScript;
        if (excluded) {
            // The caption is looked for in two forms, followed by two spaces and a bracket or as a
            // whole entry, so an excluded object is found whichever way the combo writes it.
            EXPECT_FALSE(Offers(Frame->ObjectComboBox, row->Caption() + QStringLiteral("  [")) ||
                         Entries(Frame->ObjectComboBox).contains(row->Caption()))
                << row->Caption().toStdString();
        }
    }
    EXPECT_FALSE(Offers(Frame->ObjectComboBox, QStringLiteral("Крупный клиент")));
    EXPECT_TRUE(Offers(Frame->ObjectComboBox, QStringLiteral("Обычный клиент"))) << "another change may be changed";
    // a label's paths: nested properties as paths, never the nested object itself
    const QStringList paths = Entries(Frame->PropComboBox);
    // The level of nesting is written with " - ", so the Color of Font is offered as "Font -
    // Color".
    for (const char *p : {"Caption", "Font - Color", "Font - Style", "Width", "Visible", "Anchors"})
        EXPECT_TRUE(paths.contains(QString::fromUtf8(p))) << p;
    // The list compares whole entries, so "Font - Color" does not count as "Font" and this check
    // really looks for the bare nested object.
    EXPECT_FALSE(paths.contains(QStringLiteral("Font")));
    EXPECT_FALSE(paths.contains(QStringLiteral("Events")));
    EXPECT_EQ(Modified, 0) << "looking changes nothing";

    // a data set never offers its SQL, field lists nor its updating table
    Choose(Frame->ObjectComboBox, QStringLiteral("Заказы клиента"));
    const QStringList dataSetPaths = Entries(Frame->PropComboBox);
    for (const char *p : {"SQLText", "MasterFields", "DetailFields", "UpdatingTable", "SessionID", "SaveIni"})
        EXPECT_FALSE(dataSetPaths.contains(QString::fromUtf8(p))) << p;
    EXPECT_FALSE(dataSetPaths.isEmpty());
    // Choosing a target writes its ID into the change at once. The old path "Caption" belonged to
    // the label and is replaced together with it.
    EXPECT_EQ(Change(0)->ObjectID(), 3);
    // The expected path is read from the combo and not written out, so the test does not depend on
    // the order in which the data set's properties are listed.
    EXPECT_EQ(Change(0)->PropName(), dataSetPaths.first()) << "the first path is taken";
    EXPECT_EQ(ListRows().first(), QStringLiteral("Заказы клиента/") + dataSetPaths.first());
    // The new target and the new path come from one gesture and are reported as one modification,
    // not two.
    EXPECT_EQ(Modified, 1);
}

// Object 13 starts with three changes, so the added one has index 3. The steps build on each
// other: the row added first is the one moved, and the deletions start from the order that the
// move left.
TEST_F(ChangePropFrameTest, ModifiedAreAddedMovedAndDeleted)
{
    Open(13);
    // a new change names nothing yet
    ASSERT_TRUE(Press(Frame->AddAction));
    EXPECT_EQ(ListRows().last(), QStringLiteral("(None)/(None)"));
    EXPECT_EQ(Frame->ItemListView->Items(3)->ImageIndex(), 248);
    EXPECT_EQ(Frame->CurrentIndex(), 3);
    EXPECT_EQ(Frame->ObjectComboBox->Text(), QStringLiteral("(None)"));
    // Without a property there is no kind of value to edit, so no value editor exists. It appears
    // once a target and a path are chosen.
    EXPECT_EQ(Frame->MeaningFrame, nullptr);
    Choose(Frame->ObjectComboBox, QStringLiteral("Итог выгрузки"));
    Choose(Frame->PropComboBox, QStringLiteral("Width"));
    ASSERT_NE(Frame->MeaningFrame, nullptr);
    // The edit already shows the target's width and nothing is selected, so the typed 0 joins the
    // existing digits: 120 would become 1200 with the cursor at the end. The expected value is
    // therefore read back from the edit.
    TypeInto(Frame->MeaningFrame->NumberEdit, QStringLiteral("0"));
    const QString width = Frame->MeaningFrame->NumberEdit->Text();
    EXPECT_EQ(Stored(Change(3)->Meanings()), QStringList{width + u'=' + width});
    // another property clears the values
    Choose(Frame->PropComboBox, QStringLiteral("Caption"));
    // A width means nothing to a caption. The count also stays at 0 because the text editor stores
    // nothing merely by being shown, unlike the colour and enumeration editors.
    EXPECT_EQ(Change(3)->Meanings()->Values()->Count(), 0);

    // moving: up from the last row, then down again
    ASSERT_TRUE(Press(Frame->UpMoveAction));
    // The selection follows the moved change from index 3 to 2, so a second press would move the
    // same change on.
    EXPECT_EQ(Frame->CurrentIndex(), 2);
    EXPECT_EQ(ListRows()[2], QStringLiteral("Итог выгрузки/Caption"));
    EXPECT_EQ(ListRows()[3], QStringLiteral("Итог выгрузки/Font - Color"));
    EXPECT_TRUE(Enabled(Frame->DownMoveAction));
    ClickRow(0);
    EXPECT_FALSE(Enabled(Frame->UpMoveAction));
    EXPECT_TRUE(Enabled(Frame->DownMoveAction));

    // deleting the first row selects the new first; deleting all leaves nothing to edit
    ASSERT_TRUE(Press(Frame->DeleteAction));
    // Exactly one question is asked for one deletion, and it names the target's caption without
    // the property path.
    ASSERT_EQ(Boxes.Boxes.size(), 1u);
    EXPECT_EQ(Boxes.Boxes[0].text, QStringLiteral("Удалить <Итог выгрузки> ?"));
    // Four changes less one. The former second row, "Font - Style", is now first and its path is
    // shown in the combo.
    EXPECT_EQ(Frame->ChangeProp()->Items()->Count(), 3);
    EXPECT_EQ(Frame->CurrentIndex(), 0);
    EXPECT_EQ(Frame->PropComboBox->Text(), QStringLiteral("Font - Style"));
    // The assertion has to end the test here: a refused press would leave the count as it was, and
    // the loop would not finish.
    while (Frame->ChangeProp()->Items()->Count() > 0)
        ASSERT_TRUE(Press(Frame->DeleteAction));
    EXPECT_EQ(Frame->ItemListView->ItemCount(), 0);
    EXPECT_FALSE(Frame->ObjectComboBox->Enabled());
    EXPECT_FALSE(Frame->PropComboBox->Enabled());
    EXPECT_FALSE(Enabled(Frame->DeleteAction));
    // The edits also reach the text stored in the task's row, where no change item is left.
    EXPECT_FALSE(Row->XML().contains(QStringLiteral("TChangePropItem")));
}

// ---- the value source of one change ----

class PropMeaningsTest : public LogicFramesTest {
protected:
    void SetUp() override
    {
        LogicFramesTest::SetUp();
        OpenTask(QStringLiteral("Кнопки и файлы"), QStringLiteral("features.dkvn"));
        // The meanings are made once per test and outlive the frames that Load replaces. They
        // carry the state from one frame to the next.
        Meanings = new TPropMeanings(Form);
    }
    // Builds a new frame over the same Meanings, as if the editor were closed and reopened. Tests
    // that write to Meanings directly call it again to see how the frame shows the stored state.
    // The default target 6 is a label.
    TPropMeaningFrame *Load(const QString &path, int target = 6)
    {
        // The old frame goes first, since both would have the same name and fill the same form.
        if (Frame)
            Free(Frame);
        Frame = SetupControl(new TPropMeaningFrame(Form), QStringLiteral("MeaningFrame"), Form, alClient);
        Frame->Task = Task;
        // The handler is set before loading, so a value that the frame stores by itself while
        // loading is counted too.
        Frame->OnChange = [this](QObject *) { ++Changes; };
        Frame->LoadMeanings(Task->Objects()->FindByID(target), path, Meanings);
        Frame->Show();
        QApplication::processEvents();
        return Frame;
    }
    TPropMeanings *Meanings = nullptr;
    TPropMeaningFrame *Frame = nullptr;
    // Adds up over all the frames of a test, as Load does not reset it.
    int Changes = 0;
};

TEST_F(PropMeaningsTest, ColoursAreStoredByNameAndAStoredTextThatIsNoColourIsMarked)
{
    // nothing stored: the target's own colour at once
    Load(QStringLiteral("Font - Color"));
    ASSERT_NE(Frame->ColorGroup, nullptr);
    ASSERT_EQ(Meanings->Values()->Count(), 1);
    const QString own = Meanings->Values()->GetItem(0)->Value();
    EXPECT_FALSE(own.isEmpty());
    EXPECT_EQ(Frame->ColorGroup->Caption(), QStringLiteral("Цвет (%1)").arg(own));
    // Storing the target's colour on loading is itself a change of the task and is reported once.
    EXPECT_EQ(Changes, 1);
    // a stored colour is shown; "Восстановить" takes the target's colour again
    Meanings->Values()->GetItem(0)->SetValue(QStringLiteral("clMaroon"));
    Load(QStringLiteral("Font - Color"));
    EXPECT_EQ(Frame->ColorGroup->Caption(), QStringLiteral("Цвет (clMaroon)"));
    EXPECT_EQ(Frame->ColorShape->Color(), clMaroon);
    EXPECT_FALSE(Frame->ValueMarked());
    Frame->RevertColorButton->Click();
    EXPECT_EQ(Meanings->Values()->GetItem(0)->Value(), own);
    // a text that is no colour: shown marked, nothing raised, kept until another is chosen
    Meanings->Values()->GetItem(0)->SetValue(QStringLiteral("blau"));
    Load(QStringLiteral("Font - Color"));
    EXPECT_TRUE(Frame->ValueMarked());
    EXPECT_EQ(Frame->ColorGroup->Caption(), QStringLiteral("Цвет (blau)"));
    // Only an empty store is filled with the target's own colour. Replacing an unreadable text in
    // the same way would lose what the task holds merely by looking at it.
    EXPECT_EQ(Meanings->Values()->GetItem(0)->Value(), QStringLiteral("blau"));
    Frame->TakeColor(QStringLiteral("clGreen"));
    EXPECT_FALSE(Frame->ValueMarked());
    EXPECT_EQ(Stored(Meanings), QStringList{QStringLiteral("clGreen=clGreen")});
    // colours from data: the list of colour names to type
    ClickRadio(Frame->TypeGroup, QStringLiteral("Объекта"));
    EXPECT_EQ(Meanings->MeaningType(), pmtObject);
    EXPECT_EQ(Meanings->Values()->Count(), 0);
    // The colour group exists only for entered values. Switching to object data drops the stored
    // colour and replaces the editor, so pointers into the old one must not be kept.
    EXPECT_EQ(Frame->ColorGroup, nullptr);
    EXPECT_NE(Frame->CurrentFrame->findChild<QWidget *>(QStringLiteral("ColorListBox")), nullptr);
}

TEST_F(PropMeaningsTest, EnumerationsBooleansNumbersAndTextsShowTheirMeanings)
{
    // a Boolean: "false (Выключить)" first, chosen and stored at once
    Load(QStringLiteral("Visible"));
    ASSERT_NE(Frame->EnumerationGroup, nullptr);
    EXPECT_EQ(Frame->EnumerationGroup->Items()->ToStringList(),
              (QStringList{"false (Выключить)", "true (Включить)"}));
    // The group grows by 25 for each line plus 10: 60 for two lines, 85 for three and 160 for six.
    EXPECT_EQ(Frame->EnumerationGroup->Height(), 2 * 25 + 10);
    // The value is the element's number and the name is the text shown, so "false" is stored as 0.
    EXPECT_EQ(Stored(Meanings), QStringList{QStringLiteral("0=false (Выключить)")});
    ClickRadio(Frame->EnumerationGroup, QStringLiteral("true (Включить)"));
    EXPECT_EQ(Stored(Meanings), QStringList{QStringLiteral("1=true (Включить)")});

    // an enumeration: its elements by name; a stored number chooses its element
    Meanings->Values()->Clear();
    Meanings->Values()->AddItem(QStringLiteral("2"), QStringLiteral("taCenter"));
    Load(QStringLiteral("Alignment"));
    // The elements are numbered from 0, so a stored 2 chooses the third of the three, taCenter.
    EXPECT_EQ(Frame->EnumerationGroup->Items()->Count(), 3);
    EXPECT_EQ(Frame->EnumerationGroup->Height(), 3 * 25 + 10);
    EXPECT_EQ(CheckedRadio(Frame->EnumerationGroup), QStringLiteral("taCenter"));
    EXPECT_FALSE(Frame->ValueMarked());
    // a stored value that is no number: marked, not raised, no element chosen
    Meanings->Values()->GetItem(0)->SetValue(QStringLiteral("taCenter"));
    Load(QStringLiteral("Alignment"));
    EXPECT_TRUE(Frame->ValueMarked());
    // The text is the name of a real element, yet values are read as numbers only. No line is
    // chosen, and the stored text stays as it was.
    EXPECT_EQ(Frame->EnumerationGroup->ItemIndex(), -1);
    EXPECT_EQ(Meanings->Values()->GetItem(0)->Value(), QStringLiteral("taCenter"));

    // the six alignments of a control: one line each
    Meanings->Values()->Clear();
    Load(QStringLiteral("Align"));
    EXPECT_EQ(Frame->EnumerationGroup->Items()->Count(), 6);
    EXPECT_EQ(Frame->EnumerationGroup->Height(), 6 * 25 + 10);
    EXPECT_EQ(Stored(Meanings), QStringList{QStringLiteral("0=alNone")});

    // an integer: the target's value shown, each edit stored
    Meanings->Values()->Clear();
    Load(QStringLiteral("Width"));
    ASSERT_NE(Frame->NumberEdit, nullptr);
    EXPECT_EQ(Frame->EditGroup->Caption(), QStringLiteral("Целое число"));
    EXPECT_EQ(Frame->NumberEdit->Type(), TBaseEdit::intInt);
    EXPECT_FALSE(Frame->NumberEdit->Text().isEmpty());
    // Without the selection the digits would be added to the width already shown, and 240 would
    // not be the whole value.
    Frame->NumberEdit->selectAll();
    TypeInto(Frame->NumberEdit, QStringLiteral("240"));
    EXPECT_EQ(Stored(Meanings), QStringList{QStringLiteral("240=240")});

    // a text: the target's caption shown, typing stores it
    Meanings->Values()->Clear();
    Load(QStringLiteral("Caption"));
    ASSERT_NE(Frame->Memo, nullptr);
    EXPECT_EQ(Frame->Memo->Text(), QStringLiteral("Нажмите «Выгрузить и отправить»"));
    Frame->Memo->SetText(QStringLiteral("Готово"));
    EXPECT_EQ(Stored(Meanings), QStringList{QStringLiteral("Готово=Готово")});

    // three entered values go when the source becomes object data
    Meanings->Values()->AddItem(QStringLiteral("a"), QStringLiteral("a"));
    Meanings->Values()->AddItem(QStringLiteral("b"), QStringLiteral("b"));
    // One value from the memo and two added directly to the list make three. Changing the source
    // has to drop them all, not just the one the memo shows.
    ASSERT_EQ(Meanings->Values()->Count(), 3);
    ClickRadio(Frame->TypeGroup, QStringLiteral("Объекта"));
    EXPECT_EQ(Meanings->Values()->Count(), 0);
    EXPECT_TRUE(Frame->ObjectComboBox->Enabled());
}

// Starts from a source that a set cannot have, object 33 with the name "X". Loading turns it back
// to entered values and clears the object's ID and name, but keeps the stored member.
TEST_F(PropMeaningsTest, SetsAlwaysTakeEnteredMembersAddedOrRemoved)
{
    Meanings->SetMeaningType(pmtObject);
    Meanings->SetObjectID(33);
    Meanings->SetObjectName(QStringLiteral("X"));
    Meanings->Values()->AddItem(QStringLiteral("0"), QString());
    Load(QStringLiteral("Font - Style"));
    EXPECT_EQ(Meanings->MeaningType(), pmtConstant);
    EXPECT_EQ(Meanings->ObjectID(), 0);
    EXPECT_TRUE(Meanings->ObjectName().isEmpty());
    // The correction changes what is stored, so it has to be reported although the user did
    // nothing.
    EXPECT_GE(Changes, 1);
    EXPECT_FALSE(Frame->TypeGroup->Enabled());
    EXPECT_EQ(CheckedRadio(Frame->TypeGroup), QStringLiteral("Введенные"));
    EXPECT_EQ(Entries(Frame->ObjectComboBox), QStringList{QStringLiteral("(None)")});
    ASSERT_NE(Frame->CheckGroupBox, nullptr);
    // The stored value 0 is the number of the member, so it checks the first box even though its
    // name is empty.
    EXPECT_TRUE(Frame->CheckGroupBox->GetChecked(0)) << "fsBold";
    EXPECT_FALSE(Frame->CheckGroupBox->GetChecked(1));
    EXPECT_EQ(Frame->CheckGroupBox->GetCheckBox(1)->Caption(), QStringLiteral("fsItalic"));
    Frame->CheckGroupBox->GetCheckBox(1)->click();
    QApplication::processEvents();
    // Checking a box appends its member and leaves the others alone, so the first entry still has
    // its empty name. Unchecking removes that member only.
    EXPECT_EQ(Stored(Meanings), (QStringList{"0=", "1=fsItalic"}));
    Frame->CheckGroupBox->GetCheckBox(0)->click();
    QApplication::processEvents();
    EXPECT_EQ(Stored(Meanings), QStringList{QStringLiteral("1=fsItalic")});
    ClickRadio(Frame->ValueTypeGroup, QStringLiteral("Отменить"));
    EXPECT_EQ(Meanings->ValueType(), pvtDeduct);
}

// The same data set is offered for four kinds of property. Captions and colours take the text
// field, as colours are stored by name. Integers and enumerations take the numeric fields, as
// elements are stored by number.
TEST_F(PropMeaningsTest, DataSetFieldsAreOfferedByTheKindOfTheProperty)
{
    Meanings->SetMeaningType(pmtObject);
    Meanings->SetObjectID(3);
    struct Case {
        const char *path;
        QStringList fields;
    };
    const Case cases[] = {
        {"Caption", {"(None)", "STATE - Состояние"}},
        {"Font - Color", {"(None)", "STATE - Состояние"}},
        {"Width", {"(None)", "ID - Номер", "TOTAL - Сумма"}},
        {"Alignment", {"(None)", "ID - Номер", "TOTAL - Сумма"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        Load(QString::fromUtf8(c.path));
        EXPECT_EQ(Entries(Frame->ValueComboBox), c.fields);
        EXPECT_TRUE(Frame->ValueComboBox->Enabled());
    }
    // the root offers its named values
    Meanings->SetObjectID(1);
    Load(QStringLiteral("Caption"));
    EXPECT_EQ(Entries(Frame->ValueComboBox), (QStringList{"(None)", "LogonUser", "LogonPass", "LogonHost"}));
    Choose(Frame->ValueComboBox, QStringLiteral("LogonUser"));
    EXPECT_EQ(Meanings->ObjectName(), QStringLiteral("LogonUser"));
    // Only the object is switched, so the name "LogonUser" from the root stays stored. The data
    // set has no field of that name, and the combo falls back to "(None)".
    Meanings->SetObjectID(3);
    Load(QStringLiteral("Caption"));
    EXPECT_EQ(Frame->ValueComboBox->Text(), QStringLiteral("(None)")) << "the data set has no such field";
    Choose(Frame->ValueComboBox, QStringLiteral("STATE - Состояние"));
    // Only the field name before " - " is stored, not the description shown with it.
    EXPECT_EQ(Meanings->ObjectName(), QStringLiteral("STATE"));
    Load(QStringLiteral("Caption"));
    EXPECT_EQ(Frame->ValueComboBox->Text(), QStringLiteral("STATE - Состояние")) << "a stored name is found again";
    // a memory value offers no names of its own
    Choose(Frame->ObjectComboBox, QStringLiteral("Итог клиента"));
    EXPECT_EQ(Meanings->ObjectID(), 33);
    EXPECT_FALSE(Frame->ValueComboBox->Enabled());
    // sources: the root, data sets, filters, memory values and edits only
    EXPECT_TRUE(Offers(Frame->ObjectComboBox, QStringLiteral("Кнопки и файлы")));
    EXPECT_TRUE(Offers(Frame->ObjectComboBox, QStringLiteral("Адрес")));
    EXPECT_FALSE(Offers(Frame->ObjectComboBox, QStringLiteral("Итог выгрузки")));
    EXPECT_FALSE(Offers(Frame->ObjectComboBox, QStringLiteral("Оценка клиента")));
}

} // namespace kvtest
