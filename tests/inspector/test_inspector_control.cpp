// The inspector control driven as a user drives it: keys, several objects, values that do not fit, the
// registry's choice of editors, the collection dialog's Cancel and the file-filter table.
#include "InspectorEnv.h"

#include "../common/ModalAnswers.h"
#include "foundation/Serializer.h"
#include "inspector/CollectionEditor.h"
#include "inspector/FiltersDialog.h"
#include "inspector/GenericEditors.h"
#include "inspector/StoredValues.h"
#include "platform/ui/ActnList.h"
#include "platform/ui/StdCtrls.h"

#include "platform/ui/ComCtrls.h"

#include <QImage>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTest>
#include <QToolTip>

namespace kvtest {
namespace {

using namespace kv;

TEST_F(InspectorTest, KeysMoveEditCommitAndUndo)
{
    auto *panel = new TPanel(Form);
    panel->SetTag(5);
    Inspector->Load(panel);
    Inspector->SetItemIndex(Row(QStringLiteral("Tag")));
    // arrows move the selection, never past the ends
    Key(Qt::Key_Down);
    EXPECT_EQ(Inspector->ItemIndex(), Row(QStringLiteral("Tag")) + 1);
    Key(Qt::Key_Up);
    EXPECT_EQ(Inspector->GetName(Inspector->ItemIndex()), QStringLiteral("Tag"));
    Inspector->SetItemIndex(0);
    Key(Qt::Key_Up);
    EXPECT_EQ(Inspector->ItemIndex(), 0);
    // Page Down near the end selects the last row, Page Up near the top the first
    for (int i = 0; i < 10; ++i)
        Key(Qt::Key_PageDown);
    EXPECT_EQ(Inspector->ItemIndex(), Inspector->Count() - 1);
    for (int i = 0; i < 10; ++i)
        Key(Qt::Key_PageUp);
    EXPECT_EQ(Inspector->ItemIndex(), 0);
    // Enter commits typed text; Escape gives back what was there
    Inspector->SetItemIndex(Row(QStringLiteral("Tag")));
    Key(Qt::Key_F2);
    Type(QStringLiteral("42"));
    Key(Qt::Key_Return);
    EXPECT_EQ(panel->Tag(), 42);
    EXPECT_FALSE(Inspector->Memo()->toPlainText().contains(QLatin1Char('\n')));
    Type(QStringLiteral("77"));
    Key(Qt::Key_Escape);
    EXPECT_EQ(Inspector->Memo()->toPlainText(), QStringLiteral("42"));
    Key(Qt::Key_Down);
    EXPECT_EQ(panel->Tag(), 42);
    // letters in a number: refused with a message, the value stays, no modify
    int modified = 0;
    Inspector->OnModify = [&](QObject *) { ++modified; };
    Inspector->SetItemIndex(Row(QStringLiteral("Tag")));
    Type(QStringLiteral("abc"));
    Key(Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(panel->Tag(), 42);
    EXPECT_EQ(modified, 0);
    ASSERT_EQ(Messages.size(), 1);
    EXPECT_TRUE(Messages[0].contains(QStringLiteral("не подходит свойству Tag")));
}

TEST_F(InspectorTest, AltDownOpensTheListAndRightLeftExpand)
{
    auto *panel = new TPanel(Form);
    Inspector->Load(panel);
    Inspector->SetItemIndex(Row(QStringLiteral("Align")));
    Key(Qt::Key_Down, Qt::AltModifier);
    TListBoxForm *list = Inspector->ListForm();
    ASSERT_TRUE(list && list->isVisible());
    EXPECT_EQ(list->GetSelectedText(), QStringLiteral("alNone"));
    list->ListBox->setCurrentItem(list->ListBox->findItems(QStringLiteral("alTop"), Qt::MatchExactly).first());
    KeyTo(list->ListBox, Qt::Key_Return);
    EXPECT_EQ(panel->Align(), alTop);
    EXPECT_FALSE(list->isVisible());
    // a nested object opens with Right and closes with Left
    const int font = Row(QStringLiteral("Font"));
    Inspector->SetItemIndex(font);
    const int rows = Inspector->Count();
    Key(Qt::Key_Right);
    EXPECT_GT(Inspector->Count(), rows);
    EXPECT_GE(Row(QStringLiteral("Font.Color")), 0);
    Key(Qt::Key_Left);
    EXPECT_EQ(Inspector->Count(), rows);
}

TEST_F(InspectorTest, CtrlEnterOpensTheDialogOfAStringListAndCancelKeepsIt)
{
    auto *memo = new TMemo(Form);
    memo->SetText(QStringLiteral("один"));
    Inspector->Load(memo);
    Inspector->SetItemIndex(Row(QStringLiteral("Lines")));
    int shown = 0;
    {
        TShownWatcher<TMDialog> answer([&](TMDialog *d) {
            ++shown;
            dynamic_cast<TMemo *>(d->FindComponent(QStringLiteral("Memo")))->SetText(QStringLiteral("два"));
            d->CancelButton->Click();
        });
        Key(Qt::Key_Return, Qt::ControlModifier);
    }
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(memo->Lines()->Get(0), QStringLiteral("один"));
}

TEST_F(InspectorTest, SeveralObjectsShowCommonValuesAndTakeOneEdit)
{
    auto *a = new TPanel(Form);
    auto *b = new TPanel(Form);
    auto *label = new TLabel(Form);
    a->SetTag(3);
    b->SetTag(3);
    a->SetHint(QStringLiteral("одна"));
    b->SetHint(QStringLiteral("другая"));
    a->Font()->SetColor(clRed);
    b->Font()->SetColor(clRed);
    Inspector->Load({{a, {}, {}}, {b, {}, {}}, {label, {}, {}}});
    // a differing value is blank
    EXPECT_EQ(Inspector->GetValue(Row(QStringLiteral("Tag"))), QString());
    Inspector->Load({{a, {}, {}}, {b, {}, {}}});
    EXPECT_EQ(Inspector->GetValue(Row(QStringLiteral("Tag"))), QStringLiteral("3"));
    EXPECT_EQ(Inspector->GetValue(Row(QStringLiteral("Hint"))), QString());
    // nested rows pair by name: the fonts' colours are common too
    Inspector->SetExpanded(Row(QStringLiteral("Font")), true);
    EXPECT_EQ(Inspector->GetValue(Row(QStringLiteral("Font.Color"))), QStringLiteral("clRed"));
    // typed while the expanded font brings the scroll bar: the resize keeps every character
    Inspector->SetItemIndex(Row(QStringLiteral("Hint")));
    Type(QStringLiteral("общая"));
    Key(Qt::Key_Return);
    EXPECT_EQ(a->Hint(), QStringLiteral("общая"));
    EXPECT_EQ(b->Hint(), QStringLiteral("общая"));
    EXPECT_TRUE(Inspector->SetValue(Row(QStringLiteral("Font.Color")), QStringLiteral("clBlue")));
    EXPECT_EQ(a->Font()->Color(), clBlue);
    EXPECT_EQ(b->Font()->Color(), clBlue);
}

TEST_F(InspectorTest, StoredValuesThatDoNotFitShowAndStay)
{
    auto *panel = new TPanel(Form);
    const QString stored = QStringLiteral("<TPanel>\n\t<Tag>двенадцать</Tag>\n\t<Align>alSomewhere</Align>\n\t<Color>$7F000000</Color>\n"
                                          "\t<Font>\n\t\t<Color>16711680</Color>\n\t</Font>\n</TPanel>");
    ReadStoredText(panel, stored);
    EXPECT_EQ(panel->Font()->Color(), clBlue);
    Inspector->Load(panel);
    struct Case {
        const char *path, *shown;
    };
    for (const Case &c : {Case{"Tag", "двенадцать"}, Case{"Align", "alSomewhere"}, Case{"Color", "$7F000000"}}) {
        const int row = Row(QString::fromLatin1(c.path));
        EXPECT_EQ(Inspector->GetValue(row), QString::fromUtf8(c.shown)) << c.path;
        EXPECT_TRUE(Inspector->GetItem(row)->Editor->ShowsUnfit()) << c.path;
    }
    // written back unchanged while nobody sets them
    const QString written = WriteStoredText(panel);
    EXPECT_TRUE(written.contains(QStringLiteral("<Tag>двенадцать</Tag>")));
    EXPECT_TRUE(written.contains(QStringLiteral("<Align>alSomewhere</Align>")));
    EXPECT_TRUE(written.contains(QStringLiteral("<Color>$7F000000</Color>")));
    // a colour out of range is refused with its reason, a fitting one replaces the kept text
    EXPECT_FALSE(Inspector->SetValue(Row(QStringLiteral("Color")), QStringLiteral("$7F000000")));
    QApplication::processEvents();
    ASSERT_FALSE(Messages.isEmpty());
    EXPECT_TRUE(Messages.last().contains(QStringLiteral("Color")));
    EXPECT_TRUE(Inspector->SetValue(Row(QStringLiteral("Color")), QStringLiteral("clYellow")));
    EXPECT_FALSE(Inspector->GetItem(Row(QStringLiteral("Color")))->Editor->ShowsUnfit());
    EXPECT_TRUE(WriteStoredText(panel).contains(QStringLiteral("<Tag>двенадцать</Tag>")));
    EXPECT_FALSE(WriteStoredText(panel).contains(QStringLiteral("$7F000000")));
    // a value set by any code since wins over the kept text
    panel->SetTag(5);
    EXPECT_TRUE(WriteStoredText(panel).contains(QStringLiteral("<Tag>5</Tag>")));
    Inspector->Refresh();
    EXPECT_FALSE(Inspector->GetItem(Row(QStringLiteral("Tag")))->Editor->ShowsUnfit());
}

TEST_F(InspectorTest, ExpansionAndHeightsAreKeptByPath)
{
    auto *memo = new TMemo(Form);
    Inspector->Load(memo);
    Inspector->SetExpanded(Row(QStringLiteral("Font")), true);
    Inspector->SetRowHeight(Row(QStringLiteral("Lines")), 90);
    Inspector->Load(nullptr);
    Inspector->Load(new TMemo(Form));
    EXPECT_GE(Row(QStringLiteral("Font.Color")), 0);
    EXPECT_EQ(Inspector->GetRowHeight(Row(QStringLiteral("Lines"))), 90);
    // the nested Constraints rows stay collapsed: their own path was never expanded
    EXPECT_LT(Row(QStringLiteral("Constraints.MaxHeight")), 0);
}

TEST_F(InspectorTest, SplitterIsRememberedAndNothingIsWithoutSettings)
{
    Inspector->SetSplitterPos(150);
    kv::Free(Form);
    Form = kv::Create<kv::TForm>(nullptr);
    Form->SetName(QStringLiteral("InspectorForm"));
    Form->SetBounds(50, 50, 420, 600);
    Inspector = kv::SetupControl(new kv::TClassInspector(Form), QStringLiteral("Inspector"), Form, kv::alClient);
    Inspector->Load();
    Form->Show();
    QApplication::processEvents();
    EXPECT_EQ(Inspector->SplitterPos(), 150);
    // without settings every load starts collapsed
    Inspector->SetSaveIni(false);
    auto *memo = new TMemo(Form);
    Inspector->Load(memo);
    Inspector->SetExpanded(Row(QStringLiteral("Font")), true);
    Inspector->Load(memo);
    EXPECT_LT(Row(QStringLiteral("Font.Color")), 0);
}

// The values keep their column however the splitter was placed or remembered and however narrow the inspector
// is sized; rows of lists are as tall as their lines until the user sizes them, a one-line row without the grip.
TEST_F(InspectorTest, ValuesKeepTheirColumnAndRowsAreAsTallAsTheirLines)
{
    auto *memo = new TMemo(Form);
    Inspector->Load(memo);
    const auto valueColumn = [this] { return Inspector->PaintBox()->width() - Inspector->SplitterPos(); };
    // no position of its own: the names as wide as they need, the values keeping a third
    const QFontMetrics fm(Inspector->font());
    for (int i = 0; i < Inspector->Count(); ++i)
        EXPECT_GT(Inspector->SplitterPos(), fm.horizontalAdvance(Inspector->GetName(i))) << Inspector->GetName(i).toStdString();
    EXPECT_GE(valueColumn(), Inspector->PaintBox()->width() / 3);
    struct Case {
        int wanted, formWidth;
    };
    for (const Case &c : {Case{2000, 420}, Case{350, 420}, Case{350, 260}, Case{5, 420}}) {
        SCOPED_TRACE(c.wanted);
        SCOPED_TRACE(c.formWidth);
        Form->SetWidth(c.formWidth);
        Inspector->SetSplitterPos(c.wanted);
        QApplication::processEvents();
        const int width = Inspector->PaintBox()->width();
        EXPECT_GE(valueColumn(), width / 3) << "values keep a third";
        EXPECT_GE(Inspector->SplitterPos(), 30) << "names keep room";
        // the in-place editor stands in the value column, inside the inspector
        EXPECT_GE(Inspector->Memo()->geometry().left(), Inspector->SplitterPos());
        EXPECT_LE(Inspector->Memo()->geometry().right(), width);
    }
    // a position inside the width is kept as it was set
    Form->SetWidth(420);
    Inspector->SetSplitterPos(150);
    QApplication::processEvents();
    EXPECT_EQ(Inspector->SplitterPos(), 150);

    const int line = Inspector->DefaultRowHeight();
    const int lines = Row(QStringLiteral("Lines"));
    EXPECT_EQ(Inspector->GetRowHeight(lines), line) << "an empty list takes one line";
    memo->Lines()->SetText(QStringLiteral("a\nb\nc"));
    Inspector->Refresh();
    EXPECT_GT(Inspector->GetRowHeight(lines), 2 * line) << "three lines shown";
    memo->Lines()->SetText(QStringLiteral("1\n2\n3\n4\n5\n6\n7"));
    Inspector->Refresh();
    EXPECT_LT(Inspector->GetRowHeight(lines), 5 * line) << "four at most";
    // the grip of a row is painted under a name only where the row holds several lines
    auto *bar = new TStatusBar(Form);
    bar->SetParent(Form);
    Inspector->Load(bar);
    const int panels = Row(QStringLiteral("Panels"));
    ASSERT_GE(panels, 0);
    EXPECT_EQ(Inspector->GetRowHeight(panels), line) << "a collection of no items is one line";
    QImage shot(Inspector->PaintBox()->size(), QImage::Format_RGB32);
    {
        QPainter p(&shot);
        Inspector->PaintRows(p, shot.rect());
    }
    const int bottom = Inspector->GetHeightOnIndex(panels) + line - 1;
    const int s = Inspector->SplitterPos();
    EXPECT_NE(shot.pixelColor(s / 2, bottom), QColor(Qt::blue)) << "no grip on a one-line row";

    // nor on a row made tall by its name, wrapped in a narrow column, whose value is one line
    const TItemTranslateHook keptHook = ItemTranslateHook();
    ItemTranslateHook() = [](TClassInspector *, const QString &, QString &name) {
        if (name == QStringLiteral("Lines"))
            name = QStringLiteral("Строки текста многострочного поля");
    };
    memo->Lines()->SetText(QStringLiteral("один"));
    Inspector->Load(memo);
    Inspector->SetSplitterPos(90);
    QApplication::processEvents();
    const int wrapped = Row(QStringLiteral("Lines"));
    ASSERT_GT(Inspector->GetRowHeight(wrapped), line) << "the name wraps";
    const auto gripShown = [&] {
        QImage rows(Inspector->PaintBox()->size(), QImage::Format_RGB32);
        {
            QPainter p(&rows);
            Inspector->PaintRows(p, rows.rect());
        }
        // a blue stroke along the row's foot in the middle of the names' column
        const int foot = Inspector->GetHeightOnIndex(wrapped) + Inspector->GetRowHeight(wrapped) - 1;
        const int s = Inspector->SplitterPos();
        for (int y = foot - 2; y <= foot + 1; ++y) {
            int run = 0;
            for (int x = s / 4; x < s * 3 / 4; ++x)
                if ((run = rows.pixelColor(x, y) == QColor(Qt::blue) ? run + 1 : 0) >= 8)
                    return true;
        }
        return false;
    };
    EXPECT_FALSE(gripShown()) << "no grip under a wrapped name of a one-line value";
    memo->Lines()->SetText(QStringLiteral("1\n2\n3\n4\n5\n6"));
    Inspector->Refresh();
    EXPECT_TRUE(gripShown()) << "the grip of a row of several lines";
    ItemTranslateHook() = keptHook;
}

// A value its row cuts shows whole in a tool tip where the user points at it; a value that fits, and the selected
// row (its editor shows the value), show none; a read-only value its editor cuts ends in "…" and shows whole too.
TEST_F(InspectorTest, AValueCutInItsRowShowsWholeInAToolTipWhereThePointerRests)
{
    auto *panel = new TPanel(Form);
    const QString hint = QStringLiteral("Подсказка, которая заметно длиннее столбца значений этого инспектора");
    panel->SetHint(hint);
    panel->SetTag(5);
    Inspector->Load(panel);
    Inspector->SetItemIndex(Row(QStringLiteral("Tag")));
    QApplication::processEvents();
    QWidget *box = Inspector->PaintBox();
    const int s = Inspector->SplitterPos();
    ASSERT_LT(box->width() - s, QFontMetrics(Inspector->font()).horizontalAdvance(hint)) << "the value is cut";
    auto tipAt = [&](int row) {
        // the pointer comes from elsewhere: a move to where it already rests tells the inspector nothing
        QTest::mouseMove(box, QPoint(1, 1));
        QApplication::processEvents();
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->inherits("QTipLabel"))
                w->hide();
        const int top = Inspector->GetHeightOnIndex(row), h = Inspector->GetRowHeight(row);
        QTest::mouseMove(box, QPoint(s + 30, top + h / 2));
        QApplication::processEvents();
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    const int hintRow = Row(QStringLiteral("Hint"));
    ASSERT_GE(hintRow, 0);
    EXPECT_EQ(tipAt(hintRow), hint);
    EXPECT_EQ(tipAt(Row(QStringLiteral("Visible"))), QString()) << "a value that fits";
    Inspector->SetItemIndex(hintRow);
    QApplication::processEvents();
    EXPECT_EQ(tipAt(hintRow), QString()) << "the selected row's editor shows it";
    // short lines, each narrower than the column, are cut by a row one line high
    const QString lines = QStringLiteral("Первая\nВторая\nТретья");
    panel->SetHint(lines);
    Inspector->Load(panel);
    Inspector->SetItemIndex(Row(QStringLiteral("Tag")));
    QApplication::processEvents();
    ASSERT_LT(Inspector->GetRowHeight(hintRow), 2 * QFontMetrics(Inspector->font()).height()) << "one line high";
    EXPECT_EQ(tipAt(hintRow), lines);

    // a value one cannot type into (the items of a collection), its row chosen by a click: the editor does not
    // scroll, so it ends each line it cuts in "…" and shows the value whole where the pointer rests on it
    auto *bar = new TStatusBar(Form);
    bar->SetParent(Form);
    for (int i = 0; i < 2; ++i)
        bar->Panels()->Add();
    Form->SetWidth(200);
    Inspector->Load(bar);
    QApplication::processEvents();
    const int panels = Row(QStringLiteral("Panels"));
    ASSERT_GE(panels, 0);
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(20, Inspector->GetHeightOnIndex(panels) + 4));
    QApplication::processEvents();
    ASSERT_EQ(Inspector->ItemIndex(), panels);
    QPlainTextEdit *memo = Inspector->Memo();
    ASSERT_TRUE(memo->isVisible() && memo->isReadOnly());
    const QString whole = Inspector->GetValue(panels);
    const QFontMetrics fm(memo->font());
    const int room = memo->viewport()->width() - 2 * int(memo->document()->documentMargin());
    ASSERT_GT(fm.horizontalAdvance(whole.split(QLatin1Char('\n')).first()), room) << "the value is cut";
    for (const QString &line : memo->toPlainText().split(QLatin1Char('\n'))) {
        EXPECT_LE(fm.horizontalAdvance(line), room) << line.toStdString();
        EXPECT_TRUE(line.endsWith(QChar(0x2026))) << line.toStdString();
    }
    QTest::mouseMove(box, QPoint(1, 1));
    QApplication::processEvents();
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->inherits("QTipLabel"))
            w->hide();
    QTest::mouseMove(memo->viewport(), memo->viewport()->rect().center());
    QApplication::processEvents();
    EXPECT_EQ((QToolTip::isVisible() ? QToolTip::text() : QString()).toStdString(), whole.toStdString());
    QToolTip::hideText();
}

TEST_F(InspectorTest, RegistryPicksNamesOverTypesAndHides)
{
    TMPropertyEditorCollection *r = GetPropertyEditors();
    const int before = r->Count();
    auto *panel = new TPanel(Form);
    // a name registration beats the standard type registration of strings
    r->Register(QMetaType::fromType<QString>(), &TPanel::staticMetaObject, EditorClassOf<TMStrDlgProperty>, QStringLiteral("hint"));
    Inspector->Load(panel);
    EXPECT_TRUE(dynamic_cast<TMStrDlgProperty *>(Inspector->GetItem(Row(QStringLiteral("Hint")))->Editor.get()));
    EXPECT_GE(Row(QStringLiteral("Tag")), 0);
    // a registration with a class and no name is never used
    r->Register(QMetaType::fromType<int>(), &TPanel::staticMetaObject, nullptr, QString());
    Inspector->Load(panel);
    EXPECT_GE(Row(QStringLiteral("Tag")), 0);
    EXPECT_GT(r->Count(), before);
}

TEST_F(InspectorTest, CollectionDialogAppliesOnlyOnOk)
{
    auto *bar = new TStatusBar(Form);
    Inspector->Load(bar);
    const int row = Row(QStringLiteral("Panels"));
    ASSERT_GE(row, 0);
    EXPECT_EQ(Inspector->GetValue(row), QStringLiteral("(Пусто)"));
    Inspector->SetItemIndex(row);
    const auto addAndClose = [](bool ok) {
        return [ok](TMDialog *d) {
            dynamic_cast<TAction *>(d->FindComponent(QStringLiteral("AddAction")))->Execute();
            dynamic_cast<TAction *>(d->FindComponent(QStringLiteral("AddAction")))->Execute();
            AnswerButton(d, ok)->Click();
        };
    };
    {
        TShownWatcher<TMDialog> answer(addAndClose(false));
        Key(Qt::Key_Return);
    }
    EXPECT_EQ(qobject_cast<TCollection *>(GetObjectProp(bar, QStringLiteral("Panels")))->Count(), 0);
    {
        TShownWatcher<TMDialog> answer(addAndClose(true));
        Key(Qt::Key_Return);
    }
    EXPECT_EQ(qobject_cast<TCollection *>(GetObjectProp(bar, QStringLiteral("Panels")))->Count(), 2);
    EXPECT_EQ(Inspector->GetValue(row).count(QLatin1Char('\n')), 1);
}

TEST_F(InspectorTest, CollectionDialogSelectsMovesAndCommitsTypedText)
{
    auto *bar = new TStatusBar(Form);
    Inspector->Load(bar);
    Inspector->SetItemIndex(Row(QStringLiteral("Panels")));
    std::vector<std::function<void()>> checks;
    TShownWatcher<TMDialog> answer([&](TMDialog *d) {
        const auto action = [d](const char *name) { return dynamic_cast<TAction *>(d->FindComponent(QString::fromLatin1(name))); };
        auto *list = dynamic_cast<TListBox *>(d->FindComponent(QStringLiteral("List")));
        auto *items = dynamic_cast<TClassInspector *>(d->FindComponent(QStringLiteral("ClassInspector")));
        // an empty collection: nothing selected, only Add can act
        EXPECT_EQ(list->ItemIndex(), -1);
        EXPECT_EQ(items->Count(), 0);
        action("AddAction")->Update();
        EXPECT_FALSE(action("DeleteAction")->Enabled());
        for (int i = 0; i < 3; ++i) {
            action("AddAction")->Execute();
            // typed, not committed: the next row shown commits it to this item
            items->SetItemIndex(items->IndexOfPath(QStringLiteral("Text")));
            items->Memo()->setPlainText(QStringLiteral("Панель %1").arg(i));
            items->Memo()->document()->setModified(true);
        }
        action("DeleteAction")->Update();
        EXPECT_FALSE(action("MoveDownAction")->Enabled());
        EXPECT_TRUE(action("MoveUpAction")->Enabled());
        // the last row deleted: the new last one is selected
        action("DeleteAction")->Execute();
        EXPECT_EQ(list->ItemIndex(), 1);
        action("MoveUpAction")->Execute();
        EXPECT_EQ(list->ItemIndex(), 0);
        action("DeleteAction")->Update();
        EXPECT_FALSE(action("MoveUpAction")->Enabled());
        d->OKButton->Click();
    });
    Key(Qt::Key_Return);
    auto *panels = qobject_cast<TCollection *>(GetObjectProp(bar, QStringLiteral("Panels")));
    ASSERT_EQ(panels->Count(), 2);
    EXPECT_EQ(GetStrProp(panels->Items(0), QStringLiteral("Text")), QStringLiteral("Панель 1"));
    EXPECT_EQ(GetStrProp(panels->Items(1), QStringLiteral("Text")), QStringLiteral("Панель 0"));
}

TEST_F(InspectorTest, FileFilterTableKeepsEveryPairAndRefusesTheBar)
{
    struct Case {
        QString in, out;
        int rows; // filled pair rows shown
    };
    QString twelve;
    for (int i = 1; i <= 12; ++i)
        twelve += (twelve.isEmpty() ? QString() : QStringLiteral("|")) + QStringLiteral("Файлы %1|*.f%1").arg(i);
    const Case cases[] = {
        {QString(), QString(), 0},
        {QStringLiteral("Text files|*.txt|All files|*.*"), QStringLiteral("Text files|*.txt|All files|*.*"), 2},
        {QStringLiteral("Text files|*.txt|Orphan"), QStringLiteral("Text files|*.txt"), 1},
        {twelve, twelve, 12},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.in.toStdString());
        TListFiltersDialog dialog;
        int filled = -1;
        TShownWatcher<TListFiltersDialog> answer([&](TListFiltersDialog *d) {
            filled = 0;
            for (int r = 0; r < d->Grid()->rowCount(); ++r)
                filled += d->Grid()->item(r, 0) && !d->Grid()->item(r, 0)->text().isEmpty();
            d->OKButton->Click();
        });
        QString filter = c.in;
        EXPECT_TRUE(dialog.Execute(filter));
        EXPECT_EQ(filled, c.rows);
        EXPECT_EQ(filter, c.out);
    }
    // a "|" typed into a cell is refused; Cancel leaves the text
    TListFiltersDialog dialog;
    TShownWatcher<TListFiltersDialog> answer([&](TListFiltersDialog *d) {
        d->Grid()->item(0, 0)->setText(QStringLiteral("a|b"));
        d->Grid()->item(0, 1)->setText(QStringLiteral("*.a"));
        EXPECT_EQ(d->Grid()->item(0, 0)->text(), QStringLiteral("ab"));
        d->CancelButton->Click();
    });
    QString filter = QStringLiteral("X|*.x");
    EXPECT_FALSE(dialog.Execute(filter));
    EXPECT_EQ(filter, QStringLiteral("X|*.x"));
    EXPECT_FALSE(Messages.isEmpty());
}

// Text typed into a row and left there: loading other objects gives it to the object it was typed for first, as
// Enter would (once, with the change told); letters in a number are refused with the message and the old value
// stays; an object freed under the inspector takes nothing and breaks nothing.
TEST_F(InspectorTest, TextLeftTypedGoesToItsObjectBeforeTheInspectorLoadsAnother)
{
    auto *first = new TPanel(Form);
    auto *second = new TPanel(Form);
    int modified = 0;
    Inspector->OnModify = [&](QObject *) { ++modified; };
    Inspector->Load(first);
    Inspector->SetItemIndex(Row(QStringLiteral("Tag")));
    Type(QStringLiteral("42"));
    Inspector->Load(second);
    EXPECT_EQ(first->Tag(), 42);
    EXPECT_EQ(second->Tag(), 0);
    EXPECT_EQ(modified, 1);
    EXPECT_EQ(Inspector->GetValue(Row(QStringLiteral("Tag"))), QStringLiteral("0"));

    Inspector->SetItemIndex(Row(QStringLiteral("Tag")));
    Type(QStringLiteral("abc"));
    Inspector->Load(first);
    QApplication::processEvents();
    EXPECT_EQ(second->Tag(), 0);
    EXPECT_EQ(modified, 1);
    ASSERT_EQ(Messages.size(), 1);
    EXPECT_TRUE(Messages[0].contains(QStringLiteral("не подходит свойству Tag")));

    Inspector->SetItemIndex(Row(QStringLiteral("Tag")));
    Type(QStringLiteral("7"));
    Free(first);
    Inspector->Load(second);
    EXPECT_EQ(modified, 1);
    EXPECT_EQ(Inspector->GetValue(Row(QStringLiteral("Tag"))), QStringLiteral("0"));
}

} // namespace
} // namespace kvtest
