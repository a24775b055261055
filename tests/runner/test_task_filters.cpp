// Filters of a task on real SQLite and PostgreSQL, made from task texts by the frame: their lists, values and
// binds, the remembered settings, the start values and the cascade from one filter to the filters and data
// sets that take its value.
#include "TaskDbEnv.h"
#include "tests/common/Screenshots.h"

#include "components/Remembering.h"
#include "controls/TaskFilters.h"
#include "controls/TaskFiltersSingle.h"
#include "platform/core/SysUtils.h"
#include "platform/core/Variants.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbTypes.h"
#include "platform/ui/Graphics.h"
#include "runner/OpenCascade.h"
#include "runner/TaskBinder.h"

#include <QCalendarWidget>
#include <QDate>
#include <QTableView>
#include <QToolButton>
#include <QLineEdit>
#include <QApplication>
#include <algorithm>
#include <QKeyEvent>
#include <QTest>

using namespace kv;
using namespace kvtest;

namespace {

// A combo box filter: (type, extra elements).
QString Combo(const char *type, const QString &extra = QString())
{
    return QStringLiteral("<TTaskFilterComboBox>\n\t<Type>%1</Type>\n%2</TTaskFilterComboBox>")
        .arg(QLatin1String(type), extra);
}

QString Element(const char *name, const QString &value)
{
    return QStringLiteral("\t<%1>%2</%1>\n").arg(QLatin1String(name), value);
}

// CustomSQLText or DefaultSQLText with its binds.
QString FilterSqlEdit(const char *name, const QString &sql, const QString &binds = QString())
{
    return QStringLiteral("\t<%1>\n\t\t<SQLText>%2</SQLText>\n\t\t<Binds>\n%3\t\t</Binds>\n\t</%1>\n")
        .arg(QLatin1String(name), sql, binds);
}

QString CustomBind(int objectId, const char *name)
{
    return Bind("TFilterCustomSQLBind", objectId, QString(), QString::fromLatin1(name));
}

// A filter of one value: (tag, extra elements).
QString Single(const char *tag, const QString &extra = QString())
{
    return QStringLiteral("<%1>\n%2</%1>").arg(QLatin1String(tag), extra);
}

// Counts the change notifications a filter sends, passing them on to the frame.
template <class T> void CountChanges(T *filter, int &count)
{
    auto frame = filter->OnValueChanged;
    filter->OnValueChanged = [frame, &count](QObject *sender) {
        ++count;
        if (frame)
            frame(sender);
    };
}

// Types the characters into the widget as key presses.
void Type(QWidget *widget, const QString &text)
{
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, c.isDigit() ? Qt::Key_0 + c.digitValue() : Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, press.key(), Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &release);
    }
}

QStringList Names(const TTaskFilterComboBox *combo) { return combo->Items()->ToStringList(); }

QStringList Keys(const TTaskFilterComboBox *combo)
{
    QStringList out;
    for (const auto &v : combo->KeyList())
        out << v.Key;
    return out;
}

// The user picks an entry of the list.
void Pick(TTaskFilterComboBox *combo, int index)
{
    combo->setCurrentIndex(index);
    emit combo->activated(index);
}

} // namespace

class TaskFiltersDb : public TaskFrameDb {
protected:
    void SetUp() override
    {
        TaskFrameDb::SetUp();
        if (IsSkipped())
            return;
        kvtest::Exec(*Admin, QStringLiteral("delete from kv.cons where grp_id = 701"));
        kvtest::Exec(*Admin, QStringLiteral("delete from kv.dics where dic = 702"));
        kvtest::Exec(*Admin, QStringLiteral("insert into kv.cons (id, grp_id, name, old) values (9005, 701, 'Пять', 0), "
                                            "(9003, 701, 'Три', 0), (9009, 701, 'Девять', 0), (9004, 701, 'Старая', 1)"));
        kvtest::Exec(*Admin, QStringLiteral("insert into kv.dics (id, dic, is_grp, name, old) values (9101, 702, 0, 'Болты', 0), "
                                            "(9102, 702, 0, 'Гайки', 0), (9100, 702, 1, 'Группа', 0)"));
        Admin->Commit();
    }
    void TearDown() override
    {
        if (Admin) {
            Admin->Rollback();
            kvtest::Exec(*Admin, QStringLiteral("delete from kv.cons where grp_id = 701"));
            kvtest::Exec(*Admin, QStringLiteral("delete from kv.dics where dic = 702"));
            Admin->Commit();
        }
        TaskFrameDb::TearDown();
    }
    // Frees the frame (its filters remember their settings) and opens the task again in a new one.
    void Reopen(const QString &rows)
    {
        Free(Frame);
        Frame = Create<TTaskMainFrame>(nullptr, TaskHost.get());
        Open(rows);
    }
};

TEST_P(TaskFiltersDb, EachTypeBuildsItsListAndConvertsItsValue)
{
    kvtest::DialogAnswerer answers;
    Open(RootRow + Row(2, 1, "obtFilterComboBox", Combo("fltYear")) +
         Row(3, 1, "obtFilterComboBox", Combo("fltMonthName")) +
         Row(4, 1, "obtFilterComboBox",
             Combo("fltCons", Element("DicNum", QStringLiteral("701")) + FilterSqlEdit("CustomSQLText", QStringLiteral("9005, 9003,9009")) +
                                  Element("SortType", QStringLiteral("fstNameList")))) +
         Row(5, 1, "obtFilterComboBox", Combo("fltCons", Element("DicNum", QStringLiteral("701")))) +
         Row(6, 1, "obtFilterComboBox",
             Combo("fltDics", Element("DicNum", QStringLiteral("702")) + Element("NameType", QStringLiteral("fntCodeName")))) +
         Row(7, 1, "obtFilterComboBox",
             Combo("fltString", FilterSqlEdit("CustomSQLText", QStringLiteral("select name from (select 0 as o, null as name union all select 1, name from bind_goods) t order by o, name")))) +
         Row(8, 1, "obtFilterComboBox", Combo("fltInteger", FilterSqlEdit("CustomSQLText", QStringLiteral("10,Все,20")))) +
         Row(9, 1, "obtFilterComboBox",
             Combo("fltInteger", FilterSqlEdit("CustomSQLText", QStringLiteral("select id, name from bind_goods order by id")) +
                                     Element("VisibleEmptyValue", QStringLiteral("false")))));
    auto *year = Live<TTaskFilterComboBox>(2);
    auto *month = Live<TTaskFilterComboBox>(3);
    auto *listed = Live<TTaskFilterComboBox>(4);
    auto *cons = Live<TTaskFilterComboBox>(5);
    auto *dics = Live<TTaskFilterComboBox>(6);
    auto *names = Live<TTaskFilterComboBox>(7);
    auto *comma = Live<TTaskFilterComboBox>(8);
    auto *goods = Live<TTaskFilterComboBox>(9);
    ASSERT_TRUE(year && month && listed && cons && dics && names && comma && goods) << LogTexts().join("|").toStdString();
    EXPECT_TRUE(answers.Texts.isEmpty()) << answers.Texts.join("|").toStdString();

    // years: "Все" and the current year -10 .. +1; their value is the year as text
    const int now = QDate::currentDate().year();
    QStringList years{QStringLiteral("Все")};
    for (int y = now - 10; y <= now + 1; ++y)
        years << QString::number(y);
    EXPECT_EQ(Names(year), years);
    EXPECT_EQ(year->Style(), csDropDownList);
    EXPECT_EQ(year->Color(), clWindow);
    EXPECT_TRUE(VarIsNull(year->GetValue()));
    year->SetValue(QString::number(now));
    EXPECT_EQ(year->GetValue(), QVariant(QString::number(now)));
    EXPECT_EQ(year->Color(), clInfoBk);

    // month names show the locale's names and give the month number
    ASSERT_EQ(month->Items()->Count(), 13);
    EXPECT_EQ(month->Items()->Get(3), LongMonthName(3));
    month->SetValue(QStringLiteral("3"));
    EXPECT_EQ(month->Text(), LongMonthName(3));
    EXPECT_EQ(month->GetValue(), QVariant(QStringLiteral("3")));

    // constants in the order of the ID list, blanks ignored; rows marked old never show
    EXPECT_EQ(Keys(listed), QStringList({EmptyKeyValue, "9005", "9003", "9009"}));
    EXPECT_EQ(Names(listed), QStringList({"Все", "Пять", "Три", "Девять"}));
    EXPECT_EQ(Names(cons), QStringList({"Все", "Девять", "Пять", "Три"}));
    cons->SetValue(9003);
    EXPECT_EQ(cons->Text(), QStringLiteral("Три"));
    EXPECT_EQ(cons->GetValue(), QVariant(QStringLiteral("9003")));

    // dictionary rows without groups, shown as "code - name"; the code binds as an integer
    EXPECT_EQ(Names(dics), QStringList({"Все", "9101 - Болты", "9102 - Гайки"}));
    dics->SetValue(QStringLiteral("9102"));
    TDbQuery q(Admin.get(), QStringLiteral("select :D as D"));
    ASSERT_TRUE(dics->DeclareVariable(&q, QStringLiteral("D")));
    EXPECT_EQ(q.VariableType(q.VariableIndex(QStringLiteral("D"))), int(otInteger));
    q.Execute();
    EXPECT_EQ(q.FieldAsInteger(0), 9102);

    // a one-column query: a null row is "(пусто)" and gives Null, a name is found by name
    EXPECT_EQ(Names(names).mid(0, 2), QStringList({"Все", "(пусто)"}));
    EXPECT_EQ(names->CustomFieldCount(), 1);
    names->SetValue(QStringLiteral("ГАЙКА"));
    EXPECT_EQ(names->GetValue(), QVariant(QStringLiteral("гайка")));
    names->SetValue(QVariant());
    EXPECT_EQ(names->ItemIndex(), 0);
    Pick(names, 1);
    EXPECT_TRUE(VarIsNull(names->GetValue()));

    // a comma list maps "Все" to the empty entry too; integers are converted
    EXPECT_EQ(Keys(comma), QStringList({EmptyKeyValue, "10", EmptyKeyValue, "20"}));
    comma->SetValue(20);
    EXPECT_EQ(comma->GetValue(), QVariant(qlonglong(20)));
    Pick(comma, 2);
    EXPECT_TRUE(VarIsNull(comma->GetValue()));

    // without the empty entry the two-column list gives the key as text and is always highlighted
    EXPECT_EQ(Names(goods), QStringList({"болт", "гайка", "шайба"}));
    EXPECT_EQ(goods->Color(), clInfoBk);
    goods->SetValue(3);
    EXPECT_EQ(goods->GetValue(), QVariant(QStringLiteral("3")));
    EXPECT_TRUE(answers.Texts.isEmpty()) << answers.Texts.join("|").toStdString();
}

// A restricting filter of every kind is painted on the one information colour, as the user sees it: inside
// its frame the control's ground is that very colour over most of its area (a list drawn as a shaded button
// does not pass), where a filter that restricts nothing shows none of it
TEST_P(TaskFiltersDb, ARestrictingFilterOfEveryKindIsPaintedOnTheYellowGround)
{
    kvtest::DialogAnswerer answers;
    Open(RootRow + Row(2, 1, "obtFilterComboBox", Combo("fltYear")) +
         Row(3, 1, "obtFilterComboBox", Combo("fltString")) +
         Row(4, 1, "obtFilterDateTime", Single("TTaskFilterDateTime", Element("VisibleCheckBox", QStringLiteral("false")))) +
         Row(5, 1, "obtFilterMonthYear", Single("TTaskFilterMonthYear", Element("VisibleCheckBox", QStringLiteral("false")))) +
         Row(6, 1, "obtFilterEdit", Single("TTaskFilterEdit")));
    auto *list = Live<TTaskFilterComboBox>(2);
    auto *text = Live<TTaskFilterComboBox>(3);
    auto *date = Live<TTaskFilterDateTime>(4);
    auto *month = Live<TTaskFilterMonthYear>(5);
    auto *edit = Live<TTaskFilterEdit>(6);
    ASSERT_TRUE(list && text && date && month && edit) << LogTexts().join("|").toStdString();
    Frame->resize(600, 400);
    Frame->show();
    QApplication::processEvents();
    // the share of the pixels inside the control's frame painted in the information colour itself
    const QColor info = ColorToQColor(clInfoBk);
    ASSERT_EQ(info, QColor(0xFF, 0xFF, 0xE1));
    const auto infoShare = [&info](QWidget *w) {
        const QImage image = w->grab().toImage();
        int same = 0, count = 0;
        for (int y = 3; y < image.height() - 3; ++y)
            for (int x = 3; x < image.width() - 3; ++x) {
                same += image.pixelColor(x, y) == info;
                ++count;
            }
        return count ? double(same) / count : 0.0;
    };
    list->SetValue(QString::number(QDate::currentDate().year()));
    text->SetValue(QStringLiteral("болт"));
    edit->SetValue(QStringLiteral("болт"));
    QApplication::processEvents();
    const struct {
        const char *kind;
        QWidget *widget;
        TColor color;
    } cases[] = {{"drop-down list", list, list->Color()}, {"free text", text, text->Color()},
                 {"date", date, date->Color()}, {"month and year", month, month->Color()},
                 {"edit", edit, edit->Color()}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(c.color, clInfoBk);
        EXPECT_GT(infoShare(c.widget), 0.5);
    }
    // a filter that restricts nothing is not yellow
    edit->SetValue(QVariant());
    QApplication::processEvents();
    EXPECT_EQ(edit->Color(), clWindow);
    EXPECT_EQ(infoShare(edit), 0.0);
    list->SetValue(QVariant()); // "Все"
    QApplication::processEvents();
    EXPECT_EQ(list->Color(), clWindow);
    EXPECT_EQ(infoShare(list), 0.0);
    Frame->hide();
}

// The date filter's calendar, opened by a click on its arrow on an English machine, names its month and its
// days in Russian and starts the week on Monday.
TEST_P(TaskFiltersDb, TheDateFiltersCalendarSpeaksRussianOnAnyMachine)
{
    const QLocale machine;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    struct TRestore {
        QLocale l;
        ~TRestore() { QLocale::setDefault(l); }
    } restore{machine};
    kvtest::DialogAnswerer answers;
    Open(RootRow + Row(2, 1, "obtFilterDateTime",
                       Single("TTaskFilterDateTime", Element("VisibleCheckBox", QStringLiteral("false")) +
                                                         Element("Width", QStringLiteral("120")))));
    auto *date = Live<TTaskFilterDateTime>(2);
    ASSERT_NE(date, nullptr) << LogTexts().join("|").toStdString();
    Frame->resize(600, 400);
    Frame->show();
    QApplication::processEvents();
    date->setDate(QDate(2026, 12, 16));
    // the arrow at the edit's right end
    const QPoint arrow(date->width() - 6, date->height() / 2);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(arrow), QPointF(date->mapToGlobal(arrow)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(date, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(arrow), QPointF(date->mapToGlobal(arrow)), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(date, &release);
    QApplication::processEvents();
    QCalendarWidget *calendar = date->calendarWidget();
    ASSERT_NE(calendar, nullptr);
    ASSERT_TRUE(calendar->isVisible()) << "the click on the arrow opens the calendar";
    const auto cyrillic = [](const QString &t) {
        return !t.isEmpty() && std::all_of(t.begin(), t.end(), [](QChar c) { return !c.isLetter() || c.script() == QChar::Script_Cyrillic; });
    };
    auto *month = calendar->findChild<QToolButton *>(QStringLiteral("qt_calendar_monthbutton"));
    ASSERT_NE(month, nullptr);
    EXPECT_TRUE(cyrillic(month->text())) << month->text().toStdString();
    EXPECT_EQ(month->text().toLower(), QStringLiteral("декабрь"));
    auto *days = calendar->findChild<QTableView *>(QStringLiteral("qt_calendar_calendarview"));
    ASSERT_NE(days, nullptr);
    QStringList names;
    for (int column = 0; column < days->model()->columnCount(); ++column)
        if (const QString name = days->model()->index(0, column).data().toString(); !name.isEmpty())
            names << name;
    ASSERT_EQ(names.size(), 7);
    for (const QString &name : names)
        EXPECT_TRUE(cyrillic(name)) << name.toStdString();
    EXPECT_EQ(names.first().toLower(), QLocale(QLocale::Russian).dayName(1, QLocale::ShortFormat).toLower());
    EXPECT_TRUE(calendar->window()->grab().save(kvtest::ScreenshotPath(QStringLiteral("date-filter-calendar.png"))));
    calendar->window()->hide();
    Frame->hide();
}

TEST_P(TaskFiltersDb, FreeTextKeepsAHistoryAndNumbersReadBothSeparators)
{
    kvtest::DialogAnswerer answers;
    const QString rows = RootRow + Row(2, 1, "obtFilterComboBox", Combo("fltString")) +
                         Row(3, 1, "obtFilterComboBox", Combo("fltNumber")) +
                         Row(4, 1, "obtFilterComboBox", Combo("fltInteger")) +
                         Row(5, 1, "obtFilterComboBox", Combo("fltDics", Element("DicNum", QStringLiteral("702"))));
    Open(rows);
    auto *text = Live<TTaskFilterComboBox>(2);
    auto *number = Live<TTaskFilterComboBox>(3);
    auto *integer = Live<TTaskFilterComboBox>(4);
    auto *dics = Live<TTaskFilterComboBox>(5);
    ASSERT_TRUE(text && number && integer && dics);
    EXPECT_TRUE(text->IsFreeText());
    EXPECT_TRUE(VarIsNull(text->GetValue()));
    EXPECT_EQ(text->Color(), clWindow);
    text->SetDropDownCount(3);
    for (const char *t : {"а", "б", "в", "б", "г"}) {
        text->SetValue(QString::fromUtf8(t));
        EXPECT_EQ(text->GetValue(), QVariant(QString::fromUtf8(t)));
    }
    EXPECT_EQ(text->History(), QStringList({"г", "б", "в"}));
    EXPECT_EQ(text->Color(), clInfoBk);

    {
        TDecimalSeparatorScope comma(QLatin1Char(','));
        struct Case {
            const char *text;
            QVariant value;
        };
        for (const Case &c : {Case{"12.5", 12.5}, Case{"12,5", 12.5}, Case{"7.5x", 7.5}, Case{".x", 0.0}}) {
            number->SetValue(QString::fromLatin1(c.text));
            EXPECT_EQ(number->GetValue(), c.value) << c.text;
        }
    }
    {
        TDecimalSeparatorScope dot(QLatin1Char('.'));
        number->SetValue(QStringLiteral("12,5"));
        EXPECT_TRUE(VarIsNull(number->GetValue()));
        EXPECT_TRUE(number->Text().isEmpty());
    }
    integer->SetValue(QStringLiteral("42"));
    EXPECT_EQ(integer->GetValue(), QVariant(qlonglong(42)));
    integer->SetValue(QStringLiteral("4x"));
    EXPECT_THROW(integer->GetValue(), EConvertError);

    // typing: digits and one leading minus in numbers, one separator, letters only in texts and lists
    struct Key {
        TTaskFilterComboBox *combo;
        const char *before;
        char key;
        bool passes;
    };
    for (const Key &k : {Key{integer, "", '5', true}, Key{integer, "", 'a', false}, Key{integer, "", '-', true},
                         Key{integer, "5", '-', false}, Key{integer, "5", '.', false}, Key{number, "5", ',', true},
                         Key{number, "5,", '.', false}, Key{text, "", 'z', true}, Key{dics, "", 'z', true},
                         Key{integer, "5", char(8), true}, Key{integer, "5", char(22), true}}) {
        k.combo->SetText(QString::fromLatin1(k.before));
        QChar c = QLatin1Char(k.key);
        k.combo->KeyPress(c);
        EXPECT_EQ(!c.isNull(), k.passes) << k.before << " + " << int(k.key);
    }

    // the same rules hold for keys typed into the box (its text line hands the focus to the box)
    ASSERT_EQ(integer->lineEdit()->focusProxy(), static_cast<QWidget *>(integer));
    integer->SetText(QString());
    integer->setFocus();
    Type(integer, QStringLiteral("x-7y"));
    EXPECT_EQ(integer->Text(), QStringLiteral("-7"));

    // the history and the chosen entry come back in the next opening
    integer->SetText(QString());
    dics->SetValue(QStringLiteral("9102"));
    ASSERT_TRUE(dics->GetValue().isValid());
    Reopen(rows);
    text = Live<TTaskFilterComboBox>(2);
    dics = Live<TTaskFilterComboBox>(5);
    EXPECT_EQ(text->History().first(), QStringLiteral("г"));
    EXPECT_EQ(text->Text(), QStringLiteral("г"));
    EXPECT_EQ(text->GetValue(), QVariant(QStringLiteral("г")));
    EXPECT_EQ(dics->GetValue(), QVariant(QStringLiteral("9102")));
    EXPECT_TRUE(answers.Texts.isEmpty()) << answers.Texts.join("|").toStdString();
}

TEST_P(TaskFiltersDb, StartValuesWidthsAndAFilterThatCannotLoad)
{
    kvtest::DialogAnswerer answers;
    const QString bar = QStringLiteral("<TTaskToolBar>\n</TTaskToolBar>");
    Open(RootRow + Row(2, 1, "obtFilterComboBox",
                       Combo("fltDics", Element("DicNum", QStringLiteral("702")) +
                                            FilterSqlEdit("DefaultSQLText", QStringLiteral("select max(id) from kv.dics where dic = 702")))) +
         Row(3, 1, "obtToolBar", bar) +
         Row(4, 3, "obtFilterComboBox", Combo("fltMonthNum", Element("Width", QStringLiteral("30")))) +
         Row(5, 3, "obtFilterComboBox", Combo("fltMonthNum", Element("Width", QStringLiteral("100")))) +
         Row(6, 3, "obtFilterComboBox", Combo("fltYear", Element("Caption", QStringLiteral("Год")))) +
         Row(7, 1, "obtFilterComboBox",
             Combo("fltInteger", FilterSqlEdit("CustomSQLText", QStringLiteral("select id from bind_goods where kind = :K"),
                                         CustomBind(0, "K")))));
    auto *start = Live<TTaskFilterComboBox>(2);
    auto *narrow = Live<TTaskFilterComboBox>(4);
    auto *wide = Live<TTaskFilterComboBox>(5);
    auto *captioned = Live<TTaskFilterComboBox>(6);
    auto *unloaded = Live<TTaskFilterComboBox>(7);
    ASSERT_TRUE(start && narrow && wide && captioned && unloaded);
    EXPECT_EQ(start->GetValue(), QVariant(QStringLiteral("9102")));
    EXPECT_EQ(start->ValueText(), QStringLiteral("9102"));
    EXPECT_EQ(narrow->Width(), 45);
    EXPECT_EQ(wide->Width(), 100);
    EXPECT_EQ(captioned->Width(), 145); // never narrower than laid out
    EXPECT_EQ(captioned->Parent(), dynamic_cast<TWinControl *>(Frame->LiveObject(3)));
    EXPECT_FALSE(captioned->IsTabOrderStored());

    // the bind the runner cannot declare keeps the filter unloaded: it answers with the message and Null
    EXPECT_FALSE(unloaded->IsLoaded());
    EXPECT_TRUE(VarIsNull(unloaded->GetValue()));
    TDbQuery q(Admin.get(), QStringLiteral("select :F"));
    EXPECT_FALSE(unloaded->DeclareVariable(&q, QStringLiteral("F")));
    ASSERT_FALSE(LogTexts().isEmpty());
    EXPECT_EQ(LogTexts().last(), QStringLiteral("Фильтр [ID = 7] не загружен"));
}

TEST_P(TaskFiltersDb, AChoiceReloadsTheDependentFilterAndReopensEachDataSetOnce)
{
    kvtest::DialogAnswerer answers;
    // 2: the kind; 3: the goods of that kind (its list binds 2); 4 binds both, 5 only the goods
    Open(RootRow + Row(2, 1, "obtFilterComboBox", Combo("fltInteger", FilterSqlEdit("CustomSQLText", QStringLiteral("1,2")))) +
         Row(3, 1, "obtFilterComboBox",
             Combo("fltInteger", FilterSqlEdit("CustomSQLText",
                                         QStringLiteral("select id, name from bind_goods where (kind = :K or :K is null) order by id"),
                                         CustomBind(2, "K")))) +
         Row(4, 1, "obtDataSet",
             DataSet(QStringLiteral("select id from bind_goods where (kind = :K or :K is null) and (id = :G or :G is null) order by id"),
                     Bind("TTaskDataSetBind", 2, QString(), QStringLiteral("K"), QStringLiteral("\t\t\t<Type>cftInteger</Type>\n")) +
                         Bind("TTaskDataSetBind", 3, QString(), QStringLiteral("G"), QStringLiteral("\t\t\t<Type>cftInteger</Type>\n")))) +
         Row(5, 1, "obtDataSet",
             DataSet(QStringLiteral("select id from bind_goods where (id = :G or :G is null) order by id"),
                     Bind("TTaskDataSetBind", 3, QString(), QStringLiteral("G"), QStringLiteral("\t\t\t<Type>cftInteger</Type>\n")))));
    auto *kind = Live<TTaskFilterComboBox>(2);
    auto *goods = Live<TTaskFilterComboBox>(3);
    auto *both = Live<TTaskDataSet>(4);
    auto *byGoods = Live<TTaskDataSet>(5);
    ASSERT_TRUE(kind && goods && both && byGoods);
    ASSERT_TRUE(goods->IsLoaded()) << LogTexts().join("|").toStdString();
    EXPECT_TRUE(goods->DependsOn(2));
    EXPECT_EQ(Names(goods), QStringList({"Все", "болт", "гайка", "шайба"}));
    QList<int> ids;
    Frame->Runtime()->Cascade().CollectDependentDataSets(ids, 2);
    EXPECT_EQ(ids, QList<int>({4, 5}));

    int opens4 = 0, opens5 = 0;
    both->AfterOpen = [&](TDataSet *) { ++opens4; };
    byGoods->AfterOpen = [&](TDataSet *) { ++opens5; };
    Pick(kind, 2); // kind 2
    EXPECT_EQ(kind->GetValue(), QVariant(qlonglong(2)));
    EXPECT_EQ(Names(goods), QStringList({"Все", "гайка", "шайба"}));
    EXPECT_EQ(opens4, 1);
    EXPECT_EQ(opens5, 1);
    EXPECT_EQ(Ids(both), QList<int>({2, 3}));
    EXPECT_EQ(Ids(byGoods), QList<int>({1, 2, 3}));

    // the dependent filter keeps its value over a reload while the value is still listed
    Pick(goods, 2); // шайба
    EXPECT_EQ(Ids(both), QList<int>({3}));
    EXPECT_EQ(Ids(byGoods), QList<int>({3}));
    Command(3, "Refresh");
    EXPECT_EQ(goods->GetValue(), QVariant(qlonglong(3)));
    // a list whose query takes other values is read again when it drops down
    kvtest::Exec(*Admin, QStringLiteral("insert into bind_goods values (4, 2, 'шуруп')"));
    goods->showPopup();
    goods->hidePopup();
    EXPECT_EQ(Names(goods), QStringList({"Все", "гайка", "шайба", "шуруп"}));
    EXPECT_EQ(goods->GetValue(), QVariant(qlonglong(3)));
    // a value given by the task notifies the dependent filter but opens nothing
    kind->SetValue(1);
    EXPECT_EQ(Names(goods), QStringList({"Все", "болт"}));
    EXPECT_TRUE(VarIsNull(goods->GetValue()));
    EXPECT_EQ(Ids(both), QList<int>({3}));
    kvtest::Exec(*Admin, QStringLiteral("delete from bind_goods where id = 4"));
    Admin->Commit();
    EXPECT_TRUE(answers.Texts.isEmpty()) << answers.Texts.join("|").toStdString();
}

TEST_P(TaskFiltersDb, AFilterAddedLaterLoadsBeforeTheFiltersThatReadIt)
{
    kvtest::DialogAnswerer answers;
    // 2 starts from the start value of 9, added later to the task; 3 lists what 9 allows; 4 stands alone
    Open(RootRow +
         Row(2, 1, "obtFilterComboBox",
             Combo("fltInteger", FilterSqlEdit("CustomSQLText", QStringLiteral("1,2,3")) +
                                     FilterSqlEdit("DefaultSQLText", QStringLiteral("select :V"),
                                             Bind("TTaskSQLEditBind", 9, QString(), QStringLiteral("V"))))) +
         Row(3, 1, "obtFilterComboBox",
             Combo("fltInteger", FilterSqlEdit("CustomSQLText",
                                         QStringLiteral("select id, name from bind_goods where kind = :K order by id"),
                                         CustomBind(9, "K")))) +
         Row(4, 1, "obtFilterComboBox", Combo("fltInteger", FilterSqlEdit("CustomSQLText", QStringLiteral("1,2")))) +
         Row(9, 1, "obtFilterEdit",
             Single("TTaskFilterEdit", Element("Type", QStringLiteral("fltInteger")) +
                                           FilterSqlEdit("DefaultSQLText", QStringLiteral("select 2")))));
    auto *start = Live<TTaskFilterComboBox>(2);
    auto *list = Live<TTaskFilterComboBox>(3);
    auto *edit = Live<TTaskFilterEdit>(9);
    ASSERT_TRUE(start && list && edit);
    EXPECT_TRUE(edit->IsLoaded());
    EXPECT_EQ(edit->GetValue().toInt(), 2);
    EXPECT_EQ(start->GetValue().toInt(), 2) << "the start value read the filter after it had loaded";
    ASSERT_TRUE(list->IsLoaded());
    EXPECT_EQ(Names(list), QStringList({"Все", "гайка", "шайба"}));
    // the objects a filter reads come first; the rest keep their IDs' order
    EXPECT_EQ(Frame->Runtime()->WiringOrder(1), QList<int>({1, 9, 2, 3, 4}));
    EXPECT_TRUE(LogTexts().isEmpty()) << LogTexts().join(u'\n').toStdString();
    EXPECT_TRUE(answers.Texts.isEmpty()) << answers.Texts.join("|").toStdString();
}

TEST_P(TaskFiltersDb, DateFiltersStartFromTheirDefaultAndSwitchOffWithTheirBox)
{
    kvtest::DialogAnswerer answers;
    Open(RootRow +
         Row(2, 1, "obtFilterDateTime",
             Single("TTaskFilterDateTime", Element("Left", QStringLiteral("10")) + Element("Width", QStringLiteral("100")) +
                                               FilterSqlEdit("DefaultSQLText", QStringLiteral("select '15.03.2024'")))) +
         Row(3, 1, "obtFilterDateTime",
             Single("TTaskFilterDateTime", Element("Type", QStringLiteral("fltTime")) +
                                               Element("VisibleCheckBox", QStringLiteral("false")))) +
         Row(4, 1, "obtFilterMonthYear",
             Single("TTaskFilterMonthYear", Element("VisibleCheckBox", QStringLiteral("false")) +
                                                FilterSqlEdit("DefaultSQLText", QStringLiteral("select '2024-03-15'")))) +
         Row(5, 1, "obtFilterMonthYear", Single("TTaskFilterMonthYear")));
    auto *date = Live<TTaskFilterDateTime>(2);
    auto *time = Live<TTaskFilterDateTime>(3);
    auto *month = Live<TTaskFilterMonthYear>(4);
    auto *current = Live<TTaskFilterMonthYear>(5);
    ASSERT_TRUE(date && time && month && current) << LogTexts().join("|").toStdString();

    // the on/off box stands where the filter stood; unchecked, the filter is off and binds Null
    TMCheckBox *box = date->OnOffBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->Name(), date->Name() + QStringLiteral("_CheckBox"));
    EXPECT_EQ(box->Left(), 10);
    EXPECT_EQ(box->Width(), 15);
    EXPECT_EQ(date->Left(), 25);
    EXPECT_EQ(date->Width(), 85);
    EXPECT_EQ(date->ValueText(), QStringLiteral("15.03.2024"));
    EXPECT_FALSE(box->Checked());
    EXPECT_FALSE(date->Enabled());
    EXPECT_EQ(date->Color(), clWindow);
    EXPECT_TRUE(VarIsNull(date->GetValue()));
    int changes = 0, applies = 0;
    CountChanges(date, changes);
    auto apply = date->OnApply;
    date->OnApply = [&](QObject *s) {
        ++applies;
        apply(s);
    };
    box->SetChecked(true);
    EXPECT_TRUE(date->Enabled());
    EXPECT_EQ(date->Color(), clInfoBk);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(applies, 1);
    EXPECT_EQ(date->GetValue().toDateTime(), QDateTime(QDate(2024, 3, 15), QTime(0, 0)));
    TDbQuery q(Admin.get(), QStringLiteral("select :D"));
    ASSERT_TRUE(date->DeclareVariable(&q, QStringLiteral("D")));
    EXPECT_EQ(q.VariableType(0), int(otDate));
    // an incomplete date is reported even while the filter is off
    box->SetChecked(false);
    date->SetValue(Null());
    EXPECT_TRUE(VarIsNull(date->GetValue()));
    ASSERT_FALSE(answers.Texts.isEmpty());
    EXPECT_EQ(answers.Texts.last(), QStringLiteral("Ошибка в формате даты!"));
    answers.Texts.clear();

    // a time filter without its box: up-down buttons, a date variable holding the time, now at the start
    EXPECT_EQ(time->OnOffBox(), nullptr);
    EXPECT_FALSE(time->calendarPopup());
    EXPECT_EQ(time->Color(), clInfoBk);
    const QDateTime started = time->GetValue().toDateTime();
    ASSERT_TRUE(started.isValid());
    EXPECT_EQ(started.date(), QDate(1899, 12, 30));
    EXPECT_LT(std::abs(started.time().secsTo(QTime::currentTime())), 120);
    TDbQuery timeQuery(Admin.get(), QStringLiteral("select :T"));
    ASSERT_TRUE(time->DeclareVariable(&timeQuery, QStringLiteral("T")));
    EXPECT_EQ(timeQuery.VariableType(0), int(otDate));

    // month and year: the first day of the default's month, or of the current month
    EXPECT_EQ(month->GetValue().toDateTime().date(), QDate(2024, 3, 1));
    const QDate today = QDate::currentDate();
    EXPECT_EQ(current->GetDate(), QDateToDateTime(QDate(today.year(), today.month(), 1)));
    int monthChanges = 0;
    CountChanges(month, monthChanges);
    month->SetValue(VarFromDateTime(EncodeDate(2024, 5, 20)));
    EXPECT_EQ(monthChanges, 2);
    month->SetValue(VarFromDateTime(EncodeDate(2024, 5, 20)));
    EXPECT_EQ(monthChanges, 3);
    EXPECT_EQ(month->GetValue().toDateTime().date(), QDate(2024, 5, 1));
    EXPECT_TRUE(answers.Texts.isEmpty()) << answers.Texts.join("|").toStdString() << LogTexts().join("|").toStdString();
}

// ↑ and ↓ step the date shown and re-read at once when "Поиск после изменения фильтра" is on, as a date picked
// in the calendar does; with it off the step is only announced; typed digits alone re-read nothing.
TEST_P(TaskFiltersDb, AnArrowKeyInADateFilterReadsAgainAfterItsStep)
{
    kvtest::DialogAnswerer answers;
    Open(RootRow +
         Row(2, 1, "obtFilterDateTime",
             Single("TTaskFilterDateTime", Element("VisibleCheckBox", QStringLiteral("false")) +
                                               FilterSqlEdit("DefaultSQLText", QStringLiteral("select '15.03.2024'")))) +
         Row(3, 1, "obtFilterDateTime",
             Single("TTaskFilterDateTime", Element("VisibleCheckBox", QStringLiteral("false")) +
                                               Element("SearchAfterChange", QStringLiteral("false")) +
                                               FilterSqlEdit("DefaultSQLText", QStringLiteral("select '15.03.2024'")))));
    struct Case {
        int id;
        bool reads;
    };
    for (const Case c : {Case{2, true}, Case{3, false}}) {
        SCOPED_TRACE(c.id);
        auto *date = Live<TTaskFilterDateTime>(c.id);
        ASSERT_NE(date, nullptr) << LogTexts().join("|").toStdString();
        int changes = 0, applies = 0;
        CountChanges(date, changes);
        auto apply = date->OnApply;
        date->OnApply = [&](QObject *s) {
            ++applies;
            if (apply)
                apply(s);
        };
        date->setFocus(Qt::OtherFocusReason);
        date->setCurrentSection(QDateTimeEdit::DaySection);
        QTest::keyClick(date, Qt::Key_Up);
        EXPECT_EQ(date->GetValue().toDateTime().date(), QDate(2024, 3, 16));
        EXPECT_EQ(changes, 1);
        EXPECT_EQ(applies, c.reads ? 1 : 0);
        QTest::keyClick(date, Qt::Key_Down);
        QTest::keyClick(date, Qt::Key_Down);
        EXPECT_EQ(date->GetValue().toDateTime().date(), QDate(2024, 3, 14));
        EXPECT_EQ(changes, 3);
        EXPECT_EQ(applies, c.reads ? 3 : 0);
        // a digit typed over the day is typing: nothing until Enter
        QTest::keyClick(date, Qt::Key_1);
        EXPECT_EQ(changes, 3);
    }
    EXPECT_TRUE(answers.Texts.isEmpty()) << answers.Texts.join("|").toStdString();
}

// A date typed into the filter and read by a bind before the cursor leaves it (no Enter, no click elsewhere): the
// bind takes the date the filter shows, not the one it showed before the typing.
TEST_P(TaskFiltersDb, ADateTypedAndNotLeftIsTheValueABindReads)
{
    kvtest::DialogAnswerer answers;
    Open(RootRow + Row(2, 1, "obtFilterDateTime",
                       Single("TTaskFilterDateTime", Element("VisibleCheckBox", QStringLiteral("false")) +
                                                         FilterSqlEdit("DefaultSQLText", QStringLiteral("select '15.03.2024'")))));
    auto *date = Live<TTaskFilterDateTime>(2);
    ASSERT_TRUE(date);
    Frame->show();
    date->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return date->hasFocus(); }, 5000));
    struct Case {
        const char *what;
        int section;         // the section's first character, reached from Home with the right arrow
        QList<Qt::Key> keys; // typed with the section's two digits selected (Shift and the right arrow)
        QDate expected;
    };
    const QList<Case> cases = {
        {"the day typed over", 0, {Qt::Key_2, Qt::Key_0}, QDate(2024, 3, 20)},
        {"the month typed over", 3, {Qt::Key_0, Qt::Key_7}, QDate(2024, 7, 20)},
        {"a step with the arrow", 0, {Qt::Key_Up}, QDate(2024, 7, 21)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QTest::keyClick(date, Qt::Key_Home);
        for (int i = 0; i < c.section; ++i)
            QTest::keyClick(date, Qt::Key_Right);
        if (c.keys.first() != Qt::Key_Up) {
            QTest::keyClick(date, Qt::Key_Right, Qt::ShiftModifier);
            QTest::keyClick(date, Qt::Key_Right, Qt::ShiftModifier);
        }
        for (Qt::Key key : c.keys)
            QTest::keyClick(date, key);
        ASSERT_TRUE(date->hasFocus());
        EXPECT_EQ(QDate::fromString(date->text(), QStringLiteral("dd.MM.yyyy")), c.expected) << date->text().toStdString();
        const QVariant read = Frame->Runtime()->Binder().GetObjectValue(Frame->Root(), 2);
        EXPECT_EQ(read.toDateTime().date(), c.expected);
    }
    EXPECT_TRUE(answers.Texts.isEmpty()) << answers.Texts.join("|").toStdString();
}

TEST_P(TaskFiltersDb, CheckBoxAndEditFiltersReopenTheirDataAndReloadADependentList)
{
    kvtest::DialogAnswerer answers;
    const QString bar = QStringLiteral("<TTaskToolBar>\n</TTaskToolBar>");
    const QString intBind = QStringLiteral("\t\t\t<Type>cftInteger</Type>\n");
    Open(RootRow +
         Row(2, 1, "obtFilterCheckBox",
             Single("TTaskFilterCheckBox", Element("Caption", QStringLiteral("Крепёж")) +
                                               FilterSqlEdit("DefaultSQLText", QStringLiteral("select 1")))) +
         Row(3, 1, "obtToolBar", bar) +
         Row(4, 3, "obtFilterEdit",
             Single("TTaskFilterEdit", Element("Type", QStringLiteral("fltInteger")) + Element("Caption", QStringLiteral("Код")))) +
         Row(5, 1, "obtFilterComboBox",
             Combo("fltInteger", FilterSqlEdit("CustomSQLText", QStringLiteral("select id, name from bind_goods where kind = :C + 1 order by id"),
                                         CustomBind(2, "C")))) +
         Row(6, 1, "obtDataSet",
             DataSet(QStringLiteral("select id from bind_goods where kind = :C + 1 and (id = :E or :E is null) order by id"),
                     Bind("TTaskDataSetBind", 2, QString(), QStringLiteral("C"), intBind) +
                         Bind("TTaskDataSetBind", 4, QString(), QStringLiteral("E"), intBind))) +
         Row(7, 1, "obtFilterEdit", Single("TTaskFilterEdit", Element("Type", QStringLiteral("fltNumber")))) +
         Row(8, 1, "obtFilterCheckBox", Single("TTaskFilterCheckBox")));
    auto *check = Live<TTaskFilterCheckBox>(2);
    auto *code = Live<TTaskFilterEdit>(4);
    auto *goods = Live<TTaskFilterComboBox>(5);
    auto *data = Live<TTaskDataSet>(6);
    auto *number = Live<TTaskFilterEdit>(7);
    auto *plain = Live<TTaskFilterCheckBox>(8);
    ASSERT_TRUE(check && code && goods && data && number && plain) << LogTexts().join("|").toStdString();

    // start values: checked by the default's 1, unchecked without one; the edit empty and unhighlighted
    EXPECT_TRUE(check->Checked());
    EXPECT_EQ(check->GetValue(), QVariant(1));
    EXPECT_FALSE(plain->Checked());
    EXPECT_EQ(plain->GetValue(), QVariant(0));
    EXPECT_TRUE(VarIsNull(code->GetValue()));
    EXPECT_EQ(code->Color(), clWindow);
    EXPECT_EQ(code->Parent(), dynamic_cast<TWinControl *>(Frame->LiveObject(3)));
    EXPECT_EQ(code->Width(), 70);
    // the combo box waited for the check box of its group and then took its value
    ASSERT_TRUE(goods->IsLoaded());
    EXPECT_EQ(Names(goods), QStringList({"Все", "гайка", "шайба"}));

    // the user unchecks: the dependent list reloads and the data set re-opens
    Command(6, "Open");
    EXPECT_EQ(Ids(data), QList<int>({2, 3}));
    check->SetChecked(false);
    EXPECT_EQ(Names(goods), QStringList({"Все", "болт"}));
    EXPECT_EQ(Ids(data), QList<int>({1}));
    check->SetValue(1);
    EXPECT_EQ(check->GetValue(), QVariant(1));
    EXPECT_EQ(Ids(data), QList<int>({2, 3}));

    // every keystroke of the edit re-opens; letters, the minus sign and pasting are refused
    code->setFocus();
    Type(code, QStringLiteral("a-3"));
    EXPECT_EQ(code->text(), QStringLiteral("3"));
    EXPECT_EQ(code->Color(), clInfoBk);
    EXPECT_EQ(code->GetValue(), QVariant(qlonglong(3)));
    EXPECT_EQ(Ids(data), QList<int>({3}));
    int key = 'V';
    code->KeyDown(key, TShiftState(ssCtrl));
    EXPECT_EQ(key, 0);
    QChar minus = QLatin1Char('-');
    code->KeyPress(minus);
    EXPECT_TRUE(minus.isNull());
    TDbQuery q(Admin.get(), QStringLiteral("select :E"));
    ASSERT_TRUE(code->DeclareVariable(&q, QStringLiteral("E")));
    EXPECT_EQ(q.VariableType(0), int(otInteger));

    // numbers take "." and the user's separator; a number that does not read is cleared and gives Null
    {
        TDecimalSeparatorScope comma(QLatin1Char(','));
        number->SetValue(QStringLiteral("2,5"));
        EXPECT_EQ(number->GetValue(), QVariant(2.5));
        number->SetValue(QStringLiteral("2.5"));
        EXPECT_EQ(number->GetValue(), QVariant(2.5));
        number->SetValue(QStringLiteral("2,5,1"));
        EXPECT_TRUE(VarIsNull(number->GetValue()));
        EXPECT_TRUE(number->text().isEmpty());
    }
    EXPECT_TRUE(answers.Texts.isEmpty()) << answers.Texts.join("|").toStdString();
}

// A string edit filter takes effect on the data set that binds it whether it stands before or after that data
// set in the task: the task opens with every row, typed text (spaces and digits too) leaves the matching ones.
TEST_P(TaskFiltersDb, AnEditFilterBindsItsDataSetWhereverEitherStands)
{
    const struct {
        int filter, dataSet;
    } orders[] = {{4, 5}, {7, 5}};
    for (const auto &o : orders) {
        SCOPED_TRACE(o.filter);
        kvtest::DialogAnswerer answers;
        Reopen(Row(1, 0, "obtRoot",
                   QStringLiteral("<TTaskRoot>\n\t<Events>\n\t\t<TTaskEvent>\n\t\t\t<Type>etOpen</Type>\n\t\t\t<ObjectID>%1</ObjectID>\n"
                                  "\t\t\t<Function>Open</Function>\n\t\t</TTaskEvent>\n\t</Events>\n</TTaskRoot>")
                       .arg(o.dataSet),
                   QStringLiteral("Проба")) +
               Row(3, 1, "obtToolBar", QStringLiteral("<TTaskToolBar>\n</TTaskToolBar>")) +
               Row(o.dataSet, 1, "obtDataSet",
                   DataSet(QStringLiteral("select id from bind_goods where (:N is null or name || ' ' || id like '%' || :N || '%') order by id"),
                           Bind("TTaskDataSetBind", o.filter, QString(), QStringLiteral("N"),
                                QStringLiteral("\t\t\t<Type>cftString</Type>\n")))) +
               Row(o.filter, 3, "obtFilterEdit", Single("TTaskFilterEdit", Element("Type", QStringLiteral("fltString")))));
        Frame->FireOpen();
        auto *data = Live<TTaskDataSet>(o.dataSet);
        auto *name = Live<TTaskFilterEdit>(o.filter);
        ASSERT_TRUE(data && name);
        EXPECT_TRUE(name->IsLoaded());
        EXPECT_EQ(Ids(data), QList<int>({1, 2, 3}));
        name->setFocus();
        Type(name, QStringLiteral("ка 2"));
        EXPECT_EQ(name->text(), QStringLiteral("ка 2"));
        EXPECT_EQ(Ids(data), QList<int>({2}));
        EXPECT_TRUE(answers.Texts.isEmpty()) << answers.Texts.join("|").toStdString();
        EXPECT_TRUE(LogTexts().isEmpty()) << LogTexts().join("|").toStdString();
    }
}

KV_DB_TEST_ENGINES(TaskFiltersDb);
