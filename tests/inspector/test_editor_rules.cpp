// The editors' own rules and the inspector's mouse and list: value lists, short-cuts, sets, colours, dates,
// the registry's order, shown and hidden names, read-only rows, the selected property across objects, the
// check box, the expand box, the splitter, the search field, and an editor that fails while its row is painted.
#include "InspectorEnv.h"
#include "SampleObjects.h"

#include "components/SmallPieces.h"
#include "inspector/GenericEditors.h"
#include "platform/core/Colors.h"
#include "platform/core/SysUtils.h"
#include "platform/ui/StdCtrls.h"

#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPixmap>
#include <QSet>

namespace kvtest {
namespace {

using namespace kv;

class TFailingEditor : public TMStringProperty {
public:
    QString GetValue() override { throw EConvertError(QStringLiteral("Значение не читается")); }
};

void RegisterSampleEditors()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    TMPropertyEditorCollection *r = GetPropertyEditors();
    r->Register(QMetaType::fromType<double>(), &TSampleObject::staticMetaObject, EditorClassOf<TMDateProperty>, QStringLiteral("Day"));
    r->Register(QMetaType::fromType<double>(), &TSampleObject::staticMetaObject, EditorClassOf<TMTimeProperty>, QStringLiteral("Hour"));
    r->Register(QMetaType::fromType<QString>(), &TSampleObject::staticMetaObject, EditorClassOf<TFailingEditor>, QStringLiteral("Broken"));
}

class EditorRules : public InspectorTest {
protected:
    void SetUp() override
    {
        InspectorTest::SetUp();
        RegisterSampleEditors();
    }
    void Mouse(QEvent::Type type, int x, int y)
    {
        QWidget *pb = Inspector->PaintBox();
        QMouseEvent e(type, QPointF(x, y), pb->mapToGlobal(QPointF(x, y)), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(pb, &e);
        QApplication::processEvents();
    }
    int RowY(int row) const { return Inspector->GetHeightOnIndex(row) + Inspector->GetRowHeight(row) / 2; }
};

TEST_F(EditorRules, ValueListsFillFreshAndShortCutsAreComplete)
{
    TMShortCutProperty sc;
    sc.Init();
    sc.GetValues();
    sc.GetValues();
    // values and their images are cleared together: one image of "(None)", not two
    EXPECT_EQ(sc.ValueImages->Count(), 1);
    ASSERT_EQ(sc.Values->Count(), 119);
    EXPECT_EQ(sc.Values->Get(0), QStringLiteral("(None)"));
    QSet<QString> unique;
    for (int i = 0; i < sc.Values->Count(); ++i)
        unique.insert(sc.Values->Get(i));
    EXPECT_EQ(unique.size(), 119);
    EXPECT_EQ(ShortCutTable().size(), 119);
}

TEST_F(EditorRules, SetsBooleansColoursDatesAndTimes)
{
    TSampleObject sample;
    Inspector->Load(&sample);
    // a set shows its elements as rows of False/True, lowest first
    const int flags = Row(QStringLiteral("Flags"));
    EXPECT_EQ(Inspector->GetValue(flags), QStringLiteral("[]"));
    Inspector->SetExpanded(flags, true);
    EXPECT_EQ(Inspector->GetName(flags + 1), QStringLiteral("sfRed"));
    EXPECT_EQ(Inspector->GetName(flags + 3), QStringLiteral("sfBlue"));
    EXPECT_TRUE(Inspector->SetValue(Row(QStringLiteral("Flags.sfBlue")), QStringLiteral("true")));
    EXPECT_EQ(Inspector->GetValue(Row(QStringLiteral("Flags"))), QStringLiteral("[sfBlue]"));
    // a Boolean list offers false first
    TMPropertyEditor *ready = Inspector->GetItem(Row(QStringLiteral("Ready")))->Editor.get();
    ready->GetValues();
    EXPECT_EQ(ready->Values->Get(0), QStringLiteral("false"));
    // a zero date or time shows empty; typed ones are stored, emptied ones are zero again
    const int day = Row(QStringLiteral("Day"));
    EXPECT_EQ(Inspector->GetValue(day), QString());
    EXPECT_TRUE(Inspector->SetValue(day, QStringLiteral("15.03.2024")));
    EXPECT_EQ(Inspector->GetValue(day), QStringLiteral("15.03.2024"));
    EXPECT_TRUE(Inspector->SetValue(day, QString()));
    EXPECT_EQ(sample.m_day, 0);
    EXPECT_FALSE(Inspector->SetValue(day, QStringLiteral("вчера")));
    const int hour = Row(QStringLiteral("Hour"));
    EXPECT_TRUE(Inspector->SetValue(hour, QStringLiteral("10:30:00")));
    EXPECT_EQ(Inspector->GetValue(hour), QStringLiteral("10:30:00"));
    // a colour typed as the number of a standard colour is shown by its name
    auto *panel = new TPanel(Form);
    Inspector->Load(panel);
    EXPECT_TRUE(Inspector->SetValue(Row(QStringLiteral("Color")), QStringLiteral("$0000FF")));
    EXPECT_EQ(panel->Color(), clRed);
    EXPECT_EQ(Inspector->GetValue(Row(QStringLiteral("Color"))), QStringLiteral("clRed"));
    EXPECT_TRUE(Inspector->SetValue(Row(QStringLiteral("Color")), QStringLiteral("clBlue")));
    EXPECT_EQ(panel->Color(), clBlue);
}

TEST_F(EditorRules, RegistryOrderAndNameLists)
{
    TMPropertyEditorCollection *r = GetPropertyEditors();
    // two type-only registrations for one type: the older serves
    r->Register(QMetaType::fromType<TSampleObject::TSampleFlags>(), nullptr, EditorClassOf<TMSetProperty>, QString());
    r->Register(QMetaType::fromType<TSampleObject::TSampleFlags>(), nullptr, EditorClassOf<TMStringProperty>, QString());
    TSampleObject sample;
    Inspector->Load(&sample);
    EXPECT_EQ(typeid(*Inspector->GetItem(Row(QStringLiteral("Flags")))->Editor), typeid(TMSetProperty));
    // a qualified hidden name hides on that class only; a name both shown and hidden is hidden
    auto *panel = new TPanel(Form);
    auto *flat = new TFlatPanel(Form);
    Inspector->Load(panel, QString(), QStringLiteral("TPanel::Tag"));
    EXPECT_LT(Row(QStringLiteral("Tag")), 0);
    Inspector->Load(flat, QString(), QStringLiteral("TPanel::Tag"));
    EXPECT_GE(Row(QStringLiteral("Tag")), 0);
    // a hide registration with a class hides on that class and its descendants only
    RegisterHiddenProperties(&TFlatPanel::staticMetaObject, QStringLiteral("BorderWidth"));
    Inspector->Load(flat);
    EXPECT_LT(Row(QStringLiteral("BorderWidth")), 0);
    Inspector->Load(panel);
    EXPECT_GE(Row(QStringLiteral("BorderWidth")), 0);
    Inspector->Load(panel, QStringLiteral("Tag; Hint"), QStringLiteral("hint"));
    EXPECT_EQ(Inspector->Count(), 1);
    EXPECT_EQ(Inspector->GetName(0), QStringLiteral("Tag"));
}

TEST_F(EditorRules, NestedRowsOfSeveralObjectsPairByName)
{
    TSampleObject sample;
    TSampleOther other;
    sample.Record()->m_count = 4;
    other.Record()->m_count = 4;
    other.Record()->m_alpha = 9;
    Inspector->Load({{&sample, {}, {}}, {&other, {}, {}}});
    Inspector->SetExpanded(Row(QStringLiteral("Record")), true);
    // Alpha stands first in one record only: the rows pair by name, not by place
    EXPECT_LT(Row(QStringLiteral("Record.Alpha")), 0);
    EXPECT_EQ(Inspector->GetValue(Row(QStringLiteral("Record.Count"))), QStringLiteral("4"));
    EXPECT_TRUE(Inspector->SetValue(Row(QStringLiteral("Record.Count")), QStringLiteral("6")));
    EXPECT_EQ(sample.Record()->m_count, 6);
    EXPECT_EQ(other.Record()->m_count, 6);
    EXPECT_EQ(other.Record()->m_alpha, 9);
}

TEST_F(EditorRules, ReadOnlyRowsAndTheSelectedPropertyAcrossObjects)
{
    auto *a = new TPanel(Form);
    auto *label = new TLabel(Form);
    TSampleObject sample;
    int asked = 0;
    Inspector->OnPropReadOnly = [&](QObject *, TStringList *names) {
        ++asked;
        names->Clear();
        names->Add(QStringLiteral("Font"));
    };
    Inspector->Load(a);
    EXPECT_EQ(asked, 1);
    Inspector->SetExpanded(Row(QStringLiteral("Font")), true);
    EXPECT_TRUE(Inspector->IsPropReadOnly(Inspector->GetItem(Row(QStringLiteral("Font.Color")))));
    EXPECT_FALSE(Inspector->IsPropReadOnly(Inspector->GetItem(Row(QStringLiteral("Hint")))));
    Inspector->SetItemIndex(Row(QStringLiteral("Font.Color")));
    EXPECT_TRUE(Inspector->Memo()->isReadOnly());
    EXPECT_FALSE(Inspector->EditBtn()->parentWidget()->isVisible());
    EXPECT_TRUE(Inspector->SetValue(Row(QStringLiteral("Hint")), QStringLiteral("x")));
    EXPECT_EQ(asked, 2);
    // the selected property comes back on the next object that has it
    Inspector->SetItemIndex(Row(QStringLiteral("Hint")));
    Inspector->Load(label);
    EXPECT_EQ(Inspector->GetName(Inspector->ItemIndex()), QStringLiteral("Hint"));
    Inspector->Load(&sample);
    EXPECT_EQ(Inspector->ItemIndex(), 0);
    Inspector->Load(a);
    EXPECT_EQ(Inspector->GetName(Inspector->ItemIndex()), QStringLiteral("Hint"));
}

TEST_F(EditorRules, MouseTogglesChecksExpandsOnceAndStopsTheSplitter)
{
    TSampleObject sample;
    Inspector->Load(&sample);
    const int ready = Row(QStringLiteral("Ready"));
    const int selected = Inspector->ItemIndex();
    // a click on the check box toggles the value and leaves the selection
    Mouse(QEvent::MouseButtonPress, Inspector->SplitterPos() + 5, RowY(ready));
    Mouse(QEvent::MouseButtonRelease, Inspector->SplitterPos() + 5, RowY(ready));
    EXPECT_TRUE(sample.m_ready);
    EXPECT_EQ(Inspector->ItemIndex(), selected);
    // a click on the expand box opens once; the double click that follows does not close it again
    const int record = Row(QStringLiteral("Record"));
    Mouse(QEvent::MouseButtonPress, 5, RowY(record));
    Mouse(QEvent::MouseButtonRelease, 5, RowY(record));
    EXPECT_GE(Row(QStringLiteral("Record.Count")), 0);
    Mouse(QEvent::MouseButtonDblClick, 5, RowY(record));
    EXPECT_GE(Row(QStringLiteral("Record.Count")), 0);
    // the splitter follows the mouse but stops 30 pixels from either edge
    const int s = Inspector->SplitterPos();
    Mouse(QEvent::MouseMove, s, RowY(0));
    Mouse(QEvent::MouseButtonPress, s, RowY(0));
    Mouse(QEvent::MouseMove, s + 20, RowY(0));
    EXPECT_EQ(Inspector->SplitterPos(), s + 20);
    Mouse(QEvent::MouseMove, 10, RowY(0));
    EXPECT_EQ(Inspector->SplitterPos(), s + 20);
    Mouse(QEvent::MouseButtonRelease, s + 20, RowY(0));
}

TEST_F(EditorRules, LongListsGetASearchField)
{
    auto *panel = new TPanel(Form);
    Inspector->Load(panel);
    // cursors: more than twenty names
    Inspector->SetItemIndex(Row(QStringLiteral("Cursor")));
    Key(Qt::Key_Down, Qt::AltModifier);
    TListBoxForm *list = Inspector->ListForm();
    ASSERT_TRUE(list && list->isVisible());
    ASSERT_TRUE(list->SearchEdit);
    list->SearchEdit->setText(QStringLiteral("size"));
    ASSERT_GT(list->ListBox->count(), 0);
    for (int i = 0; i < list->ListBox->count(); ++i)
        EXPECT_TRUE(list->ListBox->item(i)->text().contains(QStringLiteral("Size"))) << i;
    list->hide();
    // alignment has five names: no search field
    Inspector->SetItemIndex(Row(QStringLiteral("Align")));
    Key(Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(Inspector->ListForm()->isVisible());
    EXPECT_FALSE(Inspector->ListForm()->SearchEdit);
}

TEST_F(EditorRules, AFailingEditorIsReportedOnceAndNeverFromAPaint)
{
    TSampleObject sample;
    Inspector->Load(&sample);
    Messages.clear();
    for (int i = 0; i < 3; ++i) {
        QPixmap pm(Inspector->PaintBox()->size());
        Inspector->PaintBox()->render(&pm);
        // nothing is shown while the rows are painted
        EXPECT_TRUE(Messages.isEmpty());
    }
    QApplication::processEvents();
    QApplication::processEvents();
    ASSERT_EQ(Messages.size(), 1);
    EXPECT_TRUE(Messages[0].contains(QStringLiteral("Значение не читается")));
    // the other rows are still there and work
    EXPECT_TRUE(Inspector->SetValue(Row(QStringLiteral("Ready")), QStringLiteral("true")));
    EXPECT_TRUE(sample.m_ready);
}

} // namespace
} // namespace kvtest
