// The bases of the designer windows: the caption table answering every inspector's caption, hint and drawing
// hooks while its window lives (the newest window answers, windows leave by identity), and the designers'
// bottom panel with its save and cancel buttons.
#include "designer/DesignerDialogs.h"
#include "designer/ChangeCommentDialog.h"

#include "../common/ModalAnswers.h"
#include "components/SpeedButton.h"
#include "inspector/ClassInspector.h"
#include "DesignerEnv.h"

#include <QImage>
#include <QPainter>
#include <QTest>
#include <QTimer>

namespace kv {

namespace {

class DesignerDialogsTest : public kvtest::DesignerTest {
protected:
    void SetUp() override
    {
        kvtest::DesignerTest::SetUp();
        m_oldAlign = DialogButtonsAlign();
    }
    void TearDown() override
    {
        SetDialogButtonsAlign(m_oldAlign);
        kvtest::DesignerTest::TearDown();
    }
    // What every inspector of the process shows for a row now.
    static QString Caption(const QString &cls, const QString &prop)
    {
        QString name = prop;
        if (ItemTranslateHook())
            ItemTranslateHook()(nullptr, cls, name);
        return name;
    }
    static QString Hint(const QString &cls, const QString &prop)
    {
        QString hint;
        if (ItemCommentHook())
            ItemCommentHook()(nullptr, cls, prop, hint);
        return hint;
    }
    struct TDrawn {
        QColor pen;
        bool bold, italic, underline, strikeOut;
    };
    // The font a row's name is drawn with, starting from the inspector's black plain text.
    static TDrawn Drawn(const QString &cls, const QString &prop)
    {
        QImage image(8, 8, QImage::Format_ARGB32);
        QPainter p(&image);
        p.setPen(Qt::black);
        QFont f = p.font();
        f.setItalic(true); // a style the table replaces
        p.setFont(f);
        if (DrawPropertyHook())
            DrawPropertyHook()(nullptr, cls, prop, p);
        return {p.pen().color(), p.font().bold(), p.font().italic(), p.font().underline(), p.font().strikeOut()};
    }
    static void FillSample(TPropertiesDialog *d)
    {
        d->AddProperty(QStringLiteral("Caption"), QStringLiteral("Надпись"), QString(), clNone, kKeepStyle);
        d->AddProperty(QStringLiteral("TTaskForm::BorderStyle"), QStringLiteral("Стиль рамки"),
                       QStringLiteral("шесть стилей"), clNone, kKeepStyle);
        d->AddProperty(QStringLiteral("BorderStyle"), QStringLiteral("Стиль рамки"), QStringLiteral("две строки"),
                       clNone, kKeepStyle);
        d->AddProperty(QStringLiteral("Top"), QStringLiteral("Верх"), QString(), clNone, kStyleBold);
        d->AddProperty(QStringLiteral("DataSetID"), QStringLiteral("Данные"), QString(), clRed, kStyleBold);
        d->AddProperty(QStringLiteral("TNestingControl::DataSetID"), QStringLiteral("Данные"),
                       QStringLiteral("мастер вложенных задач"), clGreen, kStyleBold);
        d->AddProperty(QStringLiteral("TTaskButton::Hint"), QStringLiteral("Подсказка"), QString(), clBlue, 2);
    }
    // A window named as the derived windows name themselves before their settings are read.
    template <class T> static T *Made(const QString &name, TComponent *owner = nullptr)
    {
        auto *w = new T(owner);
        w->SetName(name);
        w->AfterConstruction();
        return w;
    }
    int m_oldAlign = 0;
};

} // namespace

TEST_F(DesignerDialogsTest, RowsFindTheirClassEntryElseTheBareName)
{
    auto *d = Made<TPropertiesDialog>(QStringLiteral("Window1"), nullptr);
    FillSample(d);
    struct Case {
        const char *cls, *prop, *caption, *hint;
    };
    const Case cases[] = {
        {"TTaskForm", "BorderStyle", "Стиль рамки", "шесть стилей"},    // the class key wins
        {"TTaskPanel", "BorderStyle", "Стиль рамки", "две строки"},     // another class: the bare key
        {"TTaskFormChild", "BorderStyle", "Стиль рамки", "две строки"}, // no ancestor is tried
        {"", "BorderStyle", "Стиль рамки", "две строки"},               // no class: the bare key only
        {"", "TTaskForm::BorderStyle", "Стиль рамки", "шесть стилей"},  // the key as it stands
        {"TTaskLabel", "caption", "caption", ""},                       // case counts
        {"TTaskLabel", "Caption", "Надпись", ""},
        {"TTaskLabel", "Visible", "Visible", ""},                       // no entry: the raw name
        {"TNestingControl", "DataSetID", "Данные", "мастер вложенных задач"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.cls) + "::" + c.prop);
        EXPECT_EQ(Caption(QString::fromUtf8(c.cls), QString::fromUtf8(c.prop)), QString::fromUtf8(c.caption));
        EXPECT_EQ(Hint(QString::fromUtf8(c.cls), QString::fromUtf8(c.prop)), QString::fromUtf8(c.hint));
    }
    Free(d);
}

TEST_F(DesignerDialogsTest, RowsAreDrawnInTheirEntrysColourAndStyle)
{
    auto *d = Made<TPropertiesDialog>(QStringLiteral("Window2"), nullptr);
    FillSample(d);
    struct Case {
        const char *cls, *prop;
        QColor pen;
        bool bold, italic, underline;
    };
    const Case cases[] = {
        {"TTaskLabel", "Caption", Qt::black, false, true, false},           // 255 and clNone: as without an entry
        {"TTaskLabel", "Top", Qt::black, true, false, false},               // bold alone replaces the style
        {"TTaskDBGrid", "DataSetID", QColor(Qt::red), true, false, false},  // the bare key in every class
        {"TNestingControl", "DataSetID", QColor(0, 0x80, 0), true, false, false},
        {"TTaskButton", "Hint", QColor(Qt::blue), false, false, true},      // underline alone
        {"TTaskLabel", "Name", Qt::black, false, true, false},              // no entry
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.cls) + "::" + c.prop);
        const TDrawn drawn = Drawn(QString::fromUtf8(c.cls), QString::fromUtf8(c.prop));
        EXPECT_EQ(drawn.pen, c.pen);
        EXPECT_EQ(drawn.bold, c.bold);
        EXPECT_EQ(drawn.italic, c.italic);
        EXPECT_EQ(drawn.underline, c.underline);
        EXPECT_FALSE(drawn.strikeOut);
    }
    Free(d);
}

TEST_F(DesignerDialogsTest, AKeyAddedTwiceIsReportedAndTheFirstEntryStays)
{
    kvtest::TMessageBoxAnswerer boxes;
    auto *d = Made<TPropertiesDialog>(QStringLiteral("Window3"), nullptr);
    d->AddProperty(QStringLiteral("Caption"), QStringLiteral("Надпись"), QString(), clNone, kKeepStyle);
    d->AddProperty(QStringLiteral("Caption"), QStringLiteral("Заголовок"), QStringLiteral("x"), clRed, kStyleBold);
    ASSERT_EQ(boxes.Boxes.size(), 1u);
    EXPECT_EQ(boxes.Boxes[0].text, QStringLiteral("Наименование проперти <Caption> уже добавлено"));
    EXPECT_EQ(boxes.Boxes[0].caption, QStringLiteral("ВНИМАНИЕ!"));
    EXPECT_EQ(d->PropOptions().size(), 1);
    EXPECT_EQ(Caption(QStringLiteral("TTaskLabel"), QStringLiteral("Caption")), QStringLiteral("Надпись"));
    EXPECT_EQ(Hint(QStringLiteral("TTaskLabel"), QStringLiteral("Caption")), QString());
    Free(d);
}

// The task options dialog opened over the designer and closed again gives the designer its captions back;
// a window that goes out of turn leaves the others answering; with the last one the hooks are as before.
TEST_F(DesignerDialogsTest, TheNewestLivingWindowAnswersAndWindowsLeaveByIdentity)
{
    ASSERT_FALSE(ItemTranslateHook());
    ASSERT_FALSE(ItemCommentHook());
    ASSERT_FALSE(DrawPropertyHook());
    auto *designer = Made<TDesignerDialog>(QStringLiteral("Window4"), nullptr);
    designer->AddProperty(QStringLiteral("Caption"), QStringLiteral("Надпись"), QString(), clNone, kKeepStyle);
    EXPECT_EQ(TPropertiesDialog::Answering(), designer);

    auto *options = Made<TPropertiesDialog>(QStringLiteral("Window5"), designer);
    options->AddProperty(QStringLiteral("Caption"), QStringLiteral("Заголовок"), QString(), clNone, kKeepStyle);
    EXPECT_EQ(Caption(QString(), QStringLiteral("Caption")), QStringLiteral("Заголовок"));
    Free(options);
    EXPECT_EQ(Caption(QString(), QStringLiteral("Caption")), QStringLiteral("Надпись"));

    // a window with an empty table still takes the hooks over: plain names while it lives
    auto *icons = Made<TPropertiesDialog>(QStringLiteral("Window6"), nullptr);
    EXPECT_EQ(Caption(QString(), QStringLiteral("Caption")), QStringLiteral("Caption"));
    auto *third = Made<TPropertiesDialog>(QStringLiteral("Window7"), nullptr);
    third->AddProperty(QStringLiteral("Caption"), QStringLiteral("Третий"), QString(), clNone, kKeepStyle);
    // out of turn: the designer goes first, the newest keeps answering
    Free(designer);
    EXPECT_EQ(Caption(QString(), QStringLiteral("Caption")), QStringLiteral("Третий"));
    Free(third);
    EXPECT_EQ(TPropertiesDialog::Answering(), icons);
    EXPECT_EQ(Caption(QString(), QStringLiteral("Caption")), QStringLiteral("Caption"));
    Free(icons);
    EXPECT_EQ(TPropertiesDialog::Answering(), nullptr);
    EXPECT_FALSE(ItemTranslateHook());
    EXPECT_FALSE(ItemCommentHook());
    EXPECT_FALSE(DrawPropertyHook());
}

namespace {
// A window whose own construction fails after its base took the hooks over.
class TFailingPropertiesDialog : public TPropertiesDialog {
public:
    explicit TFailingPropertiesDialog(TComponent *owner) : TPropertiesDialog(owner)
    {
        AddProperty(QStringLiteral("Caption"), QStringLiteral("Надпись"), QString(), clNone, kKeepStyle);
        throw EAbort();
    }
};
} // namespace

TEST_F(DesignerDialogsTest, AWindowThatFailsToConstructLeavesNoHookBehind)
{
    auto *designer = Made<TDesignerDialog>(QStringLiteral("Window8"), nullptr);
    designer->AddProperty(QStringLiteral("Caption"), QStringLiteral("Надпись"), QString(), clNone, kKeepStyle);
    EXPECT_THROW(new TFailingPropertiesDialog(designer), EAbort);
    EXPECT_EQ(TPropertiesDialog::Answering(), designer);
    Free(designer);
    EXPECT_FALSE(ItemTranslateHook());
}

// What the inspector of a designer window shows: the caption table's hint for a row of the inspected object.
TEST_F(DesignerDialogsTest, TheWindowsInspectorShowsTheTablesHints)
{
    auto *d = Made<TDesignerDialog>(QStringLiteral("Window9"), nullptr);
    d->AddProperty(QStringLiteral("Align"), QStringLiteral("Выравнивание"), QStringLiteral("как стоит панель"),
                   clNone, kStyleBold);
    auto *inspector = SetupControl(new TClassInspector(d), QStringLiteral("Inspector"), d, alClient);
    inspector->Load();
    auto *panel = SetupControl(new TPanel(d), QStringLiteral("Panel"), d, alTop);
    inspector->Load(panel);
    d->Show();
    QApplication::processEvents();
    const int row = inspector->IndexOfPath(QStringLiteral("Align"));
    ASSERT_GE(row, 0);
    EXPECT_EQ(inspector->GetComment(inspector->GetItem(row)), QStringLiteral("как стоит панель"));
    const int other = inspector->IndexOfPath(QStringLiteral("Caption"));
    ASSERT_GE(other, 0);
    EXPECT_EQ(inspector->GetComment(inspector->GetItem(other)), QString());
    inspector->Load(nullptr);
    Free(d);
}

// Two windows open at once, each with its own inspector and table: each inspector shows its own window's
// captions and hints, whichever window was made last; an inspector outside them gets the newest window's.
TEST_F(DesignerDialogsTest, EachWindowsInspectorShowsItsOwnTableWhileAnotherWindowIsOpen)
{
    struct TWindow {
        TPropertiesDialog *Dialog;
        TClassInspector *Inspector;
    };
    const auto open = [this](const QString &name, const QString &caption, const QString &hint) {
        auto *d = Made<TDesignerDialog>(name, nullptr);
        d->AddProperty(QStringLiteral("Align"), caption, hint, clNone, kKeepStyle);
        auto *inspector = SetupControl(new TClassInspector(d), QStringLiteral("Inspector"), d, alClient);
        inspector->Load();
        inspector->Load(SetupControl(new TPanel(d), QStringLiteral("Panel"), d, alTop));
        d->Show();
        return TWindow{d, inspector};
    };
    const TWindow designer = open(QStringLiteral("Window10"), QStringLiteral("Выравнивание"), QStringLiteral("панели"));
    const TWindow options = open(QStringLiteral("Window11"), QStringLiteral("Прижатие"), QStringLiteral("настройки"));
    QApplication::processEvents();
    ASSERT_EQ(TPropertiesDialog::Answering(), options.Dialog);
    const auto shown = [](TClassInspector *inspector) {
        const int row = inspector->IndexOfPath(QStringLiteral("Align"));
        EXPECT_GE(row, 0);
        QString caption = QStringLiteral("Align");
        ItemTranslateHook()(inspector, QStringLiteral("TPanel"), caption);
        return QStringList{caption, row < 0 ? QString() : inspector->GetComment(inspector->GetItem(row))};
    };
    EXPECT_EQ(shown(designer.Inspector), (QStringList{"Выравнивание", "панели"})) << "the window made first";
    EXPECT_EQ(shown(options.Inspector), (QStringList{"Прижатие", "настройки"}));
    EXPECT_EQ(Caption(QString(), QStringLiteral("Align")), QStringLiteral("Прижатие")) << "no window: the newest";
    for (const TWindow &w : {options, designer}) {
        w.Inspector->Load(nullptr);
        Free(w.Dialog);
    }
    EXPECT_FALSE(ItemTranslateHook());
}

TEST_F(DesignerDialogsTest, DesignersHaveASaveAndACancelButtonOnTheirBottomPanel)
{
    auto *d = Made<TDesignerDialog>(QStringLiteral("Window10"), nullptr);
    EXPECT_EQ(d->Tag(), 1111);
    EXPECT_EQ(d->BorderStyle(), bsSizeable);
    EXPECT_FALSE(d->Modified);
    ASSERT_NE(d->BPanel, nullptr);
    EXPECT_EQ(d->BPanel->Name(), QStringLiteral("BPanel"));
    EXPECT_EQ(d->BPanel->Align(), alBottom);
    EXPECT_EQ(d->BPanel->Height(), 36);
    EXPECT_EQ(d->OKButton->Name(), QStringLiteral("OKButton"));
    EXPECT_EQ(d->OKButton->Caption(), QStringLiteral("Сохранить"));
    EXPECT_EQ(d->CancelButton->Name(), QStringLiteral("CancelButton"));
    EXPECT_EQ(d->CancelButton->Caption(), QStringLiteral("Отмена"));
    EXPECT_EQ(d->OKButton->Parent(), d->BPanel);
    EXPECT_EQ(d->CancelButton->Parent(), d->BPanel);
    EXPECT_EQ(d->FindComponent(QStringLiteral("BPanel")), static_cast<TComponent *>(d->BPanel));

    struct Case {
        int layout, okLeft, cancelLeft;
    };
    const Case cases[] = {{2, 220, 310}, {1, 100, 220}};
    d->SetClientWidth(400);
    for (const Case &c : cases) {
        SetDialogButtonsAlign(c.layout);
        ASSERT_EQ(d->BPanel->Width(), 400);
        d->ArrangeButtons();
        EXPECT_EQ(d->OKButton->Top(), 6);
        EXPECT_EQ(d->CancelButton->Top(), 6);
        EXPECT_EQ(d->OKButton->Left(), c.okLeft) << c.layout;
        EXPECT_EQ(d->CancelButton->Left(), c.cancelLeft) << c.layout;
    }
    // the window shown and widened: the buttons stay at the panel's right edge, cancel after save
    SetDialogButtonsAlign(2);
    d->SetBounds(100, 100, 700, 400);
    d->Show();
    QApplication::processEvents();
    d->SetWidth(900);
    QApplication::processEvents();
    EXPECT_EQ(d->CancelButton->Left() + 90, d->BPanel->Width());
    EXPECT_LT(d->OKButton->Left(), d->CancelButton->Left());
    Free(d);
}

TEST_F(DesignerDialogsTest, SaveEndsWithOkCancelWithCancelAndTheDerivedDesignerMayRefuse)
{
    struct Case {
        const char *button;
        int result;
    };
    for (const Case &c : {Case{"OKButton", mrOk}, Case{"CancelButton", mrCancel}}) {
        auto *d = Made<TDesignerDialog>(QStringLiteral("Window11"), nullptr);
        TMSpeedButton *button = QString::fromLatin1(c.button) == QLatin1String("OKButton") ? d->OKButton : d->CancelButton;
        int asked = 0;
        d->OnCloseQuery = [&asked](QObject *, bool &canClose) { canClose = ++asked > 1; };
        // clicked once the window is shown and its modal loop runs, however long the showing takes: the first
        // click is refused by the window, which stays; the second, once the refusal was asked, closes it
        QTimer second;
        second.setInterval(10);
        QObject::connect(&second, &QTimer::timeout, [&] {
            if (asked < 1)
                return;
            second.stop();
            EXPECT_TRUE(d->isVisible());
            QTest::mouseClick(button, Qt::LeftButton);
        });
        kvtest::TShownWatcher<TDesignerDialog> clicks([button, &second](TDesignerDialog *) {
            QTest::mouseClick(button, Qt::LeftButton);
            second.start();
        });
        EXPECT_EQ(d->ShowModal(), c.result) << c.button;
        EXPECT_GE(asked, 2);
        Free(d);
    }
}

// The description of the changes is written in a multi-line memo, where Enter starts a new line: Ctrl+Enter
// confirms it from the keyboard, and the OK button says so.
TEST_F(DesignerDialogsTest, TheChangeDescriptionIsConfirmedWithCtrlEnter)
{
    auto *d = new TCommentDialog(nullptr);
    EXPECT_TRUE(d->OKButton->Hint().contains(QStringLiteral("Ctrl+Enter"))) << d->OKButton->Hint().toStdString();
    bool seenBefore = true;
    QTimer::singleShot(0, [d, &seenBefore] {
        QApplication::processEvents();
        QWidget *memo = d->Memo->Widget();
        memo->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(memo, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClick(memo, Qt::Key_Return); // a new line, the window stays
        QTest::keyClicks(memo, QStringLiteral("fixed"));
        seenBefore = d->Widget()->isVisible();
        QTest::keyClick(memo, Qt::Key_Return, Qt::ControlModifier);
    });
    QString text = QStringLiteral("Button1");
    EXPECT_TRUE(d->Execute(QStringLiteral("Заказы"), text));
    EXPECT_TRUE(seenBefore);
    EXPECT_TRUE(text.endsWith(QStringLiteral("Button1\nfixed"))) << text.toStdString();
    Free(d);
}

} // namespace kv
