// The task designer's caption table: read once from the program's resource, with the counts of entries, keys,
// highlights and hints the designer is known to show, and what its inspector shows for rows of task objects.
#include "designer/CaptionTables.h"
#include "designer/DesignerEditors.h"

#include "DesignerEnv.h"

#include "inspector/ClassInspector.h"
#include "taskmodel/ObjectTypes.h"
#include "analytics/AnalyticModel.h"
#include "platform/ui/Graphics.h"

#include <QApplication>
#include <QPainter>
#include <QRegularExpression>
#include <QSet>

namespace kv {

namespace {

// Checks the designer's caption table at three levels: the parsed entries, the hooks that rename a
// row, supply its hint and set its pen, and the pixels an inspector finally paints. The first
// tests tally entries into TCounts and compare list storage; the later ones pass class and
// property names to the hooks, or load real objects into an inspector placed in the fixture's
// window. SetUp gives that window the shared captions before each test body runs. Expected counts,
// key positions and texts are fixed here, so a change to the resource has to be matched in these
// tests.
struct TCounts {
    int entries = 0, bare = 0, classes = 0, bold = 0, red = 0, green = 0, blue = 0, hints = 0;
    // The defaulted comparison takes in every field, so one EXPECT_EQ checks all the tallies. A
    // field added here joins the comparison by itself, but CountOf and PrintTo have to be extended
    // by hand.
    bool operator==(const TCounts &) const = default;
};

// Tallies a list in one pass. A key such as "TTaskDBWebBrowser::EditPanel" puts
// "TTaskDBWebBrowser" into the class set, while "Align" has no "::" and counts as bare.
TCounts CountOf(const QList<TCaptionEntry> &entries)
{
    TCounts c;
    // A set, because many keys share a class; only distinct names before the "::" may count.
    QSet<QString> classes;
    for (const TCaptionEntry &e : entries) {
        ++c.entries;
        if (e.Key.contains(QLatin1String("::")))
            classes << e.Key.section(QLatin1String("::"), 0, 0);
        else
            ++c.bare;
        // Each comparison adds 0 or 1 and none excludes another, so a bold red entry with a hint
        // raises three tallies at once.
        c.bold += e.Style == kStyleBold;
        c.red += e.Color == clRed;
        c.green += e.Color == clGreen;
        c.blue += e.Color == clBlue;
        c.hints += !e.Hint.isEmpty();
    }
    c.classes = int(classes.size());
    return c;
}

// GoogleTest finds this printer by argument-dependent lookup, so it has to stay in the namespace
// of TCounts. Without it a failed comparison would show the struct as raw bytes.
void PrintTo(const TCounts &c, std::ostream *os)
{
    *os << c.entries << " entries, " << c.bare << " bare, " << c.classes << " classes, " << c.bold << " bold, "
        << c.red << " red, " << c.green << " green, " << c.blue << " blue, " << c.hints << " hints";
}

class CaptionTablesTest : public kvtest::DesignerTest {
protected:
    void SetUp() override
    {
        kvtest::DesignerTest::SetUp();
        Window = new TPropertiesDialog(nullptr);
        Window->SetName(QStringLiteral("TaskCaptions"));
        // Called by hand after the plain new and the naming, and before the captions are added;
        // the second window in the sharing test is built in the same order.
        Window->AfterConstruction();
        Window->AddProperties(TaskDesignerCaptions());
    }
    void TearDown() override
    {
        // The window goes before the base fixture is torn down, the reverse of the order in which
        // SetUp made them.
        Free(Window);
        kvtest::DesignerTest::TearDown();
    }
    TPropertiesDialog *Window = nullptr;
};

} // namespace

TEST_F(CaptionTablesTest, TheTableHoldsTheKnownCountsWithoutARepeatedKey)
{
    const QList<TCaptionEntry> &all = TaskDesignerCaptionEntries();
    EXPECT_EQ(CountOf(all), (TCounts{527, 69, 104, 64, 27, 20, 7, 154}));
    // the general keys, fields, data sets and data controls first; then filters to Excel, all class keys
    EXPECT_EQ(CountOf(all.mid(0, 316)), (TCounts{316, 68, 45, 39, 14, 11, 3, 74}));
    // The two slices add up to the whole table except in classes: 316 + 211 = 527 entries and 39 +
    // 25 = 64 bold, but 45 + 60 = 105 classes against 104, because one class has keys on both
    // sides of the cut. The single bare key of this slice is "Quality", the last entry.
    EXPECT_EQ(CountOf(all.mid(316)), (TCounts{211, 1, 60, 25, 13, 9, 4, 80}));
    EXPECT_EQ(all.first().Key, QStringLiteral("Align"));
    // Indexes 315 and 316 pin both sides of the cut used for the slices, so an entry inserted
    // earlier in the table shows up here as well as in the counts.
    EXPECT_EQ(all[315].Key, QStringLiteral("TTaskDBWebBrowser::EditPanel"));
    EXPECT_EQ(all[316].Key, QStringLiteral("TTaskFilterComboBox::Type"));
    // after them the rows the program shows beyond the original table: an analytic field's and a grouping
    // analytic's SQL, a filter tree's options, a line's shape, the tabs' alignment, the file operations' rows,
    // a font's quality
    EXPECT_EQ(all[517].Key, QStringLiteral("TAnalyticField::SQLText"));
    EXPECT_EQ(all[518].Key, QStringLiteral("TGroupingAnalytic::SQLText"));
    EXPECT_EQ(all.last().Key, QStringLiteral("Quality"));
    QSet<QString> keys;
    for (const TCaptionEntry &e : all) {
        // Looked up before it is inserted, so the second occurrence of a key is the one reported.
        EXPECT_FALSE(keys.contains(e.Key)) << e.Key.toStdString();
        keys << e.Key;
        EXPECT_FALSE(e.Caption.isEmpty()) << e.Key.toStdString();
        // Line breaks inside a hint are bare '\n'; a carriage return left over from the resource's
        // text would fail here.
        EXPECT_FALSE(e.Hint.contains(QLatin1Char('\r'))) << e.Key.toStdString();
    }
    EXPECT_EQ(TaskDesignerCaptions().size(), 527);
}

TEST_F(CaptionTablesTest, TheResourceIsReadOnceAndSharedByEveryWindow)
{
    // Compares addresses, not contents: both calls have to hand out the same stored list, and an
    // equal copy would not do.
    EXPECT_EQ(&TaskDesignerCaptionEntries(), &TaskDesignerCaptionEntries());
    // isSharedWith is true only while both lists use the same data block. Qt's lists copy on
    // write, so a window that modified its options would detach from the shared table and fail
    // this.
    EXPECT_TRUE(Window->PropOptions().isSharedWith(TaskDesignerCaptions()));
    auto *second = new TPropertiesDialog(Window);
    second->SetName(QStringLiteral("SecondCaptions"));
    second->AfterConstruction();
    second->AddProperties(TaskDesignerCaptions());
    EXPECT_TRUE(second->PropOptions().isSharedWith(Window->PropOptions()));
    Free(second);
}

// The hooks are called with plain strings and a null first argument, so no object of the class is
// needed; that lets the cases include a class without keys of its own, TSomeOptions.
TEST_F(CaptionTablesTest, RowsOfTaskObjectsShowTheirCaptionsHintsAndHighlights)
{
    enum Mark { none = 0, bold = 1 };
    struct Case {
        const char *cls, *prop, *caption;
        TColor color;
        int bold;
        const char *hintStart; // null: no hint
    };
    // Several properties appear under more than one class because the class key decides the
    // result: DataSetID is green for TNestingControl and red for TTaskDBGrid, with different
    // hints. TSomeOptions::Color falls back to the bare key, and Unheard, which has neither, keeps
    // its own name.
    const Case cases[] = {
        {"TTaskFilterComboBox", "Caption", "Надпись", clNone, none,
         "Указывается наименование фильтра только если фильтр находится на панели инструментов"},
        {"TTaskFilterEdit", "Caption", "Надпись", clNone, none, "Указывается наименование фильтра"},
        {"TTaskLabel", "Caption", "Надпись", clNone, none, nullptr},
        {"TTaskFilterComboBox", "Type", "Тип фильтра", clGreen, bold, nullptr},
        {"TTaskFilterEdit", "Type", "Тип фильтра", clGreen, bold, nullptr},
        {"TTaskFilterDateTime", "Type", "Тип фильтра", clGreen, bold, nullptr},
        {"TTaskFilterComboBox", "CustomSQLText", "Список значений в выпадающем списке", clGreen, none,
         "SQL скрипт для формирования списка"},
        {"TTreeOptions", "CustomSQLText", "SQL скрипт для построения дерева", clRed, bold, nullptr},
        {"TTreeOptions", "SQLText", "SQL скрипт для построения дерева", clNone, none, nullptr},
        {"TTaskArchiver", "OperationType", "Операция", clBlue, bold, "otPack - Упаковка\notUnPack - Распаковка"},
        {"TTaskArchiver", "PackType", "Тип упаковки", clRed, bold, nullptr},
        {"TTaskArchiver", "ObjectData", "Данные", clRed, bold, "Указывается объект с данными"},
        {"TTaskArchiver", "ObjectName", "Наименование", clNone, none, "Указывается объект с наименованием"},
        {"TTaskEncryptor", "Key", "Ключ", clRed, bold, "Указывается ключ криптования"},
        {"TFieldExcel", "FooterCell", "Подвал", clBlue, bold, nullptr},
        {"TGroupingAnalytic", "Fields", "Поля по оси Y", clNone, none, nullptr},
        {"TStateAnalytic", "Fields", "Поля по оси Y", clNone, none, nullptr},
        {"TBaseAnalytic", "Condition", "Условие", clNone, none, nullptr},
        {"TNestingControl", "ListTagID", "Вложенная задача/папка", clRed, bold, nullptr},
        {"TNestingControl", "MasterFields", "Наименование мастер полей", clGreen, bold, nullptr},
        {"TNestingControl", "DataSetID", "Данные", clGreen, bold, "Указывается датасет"},
        {"TTaskDBGrid", "DataSetID", "Данные", clRed, bold, nullptr},
        {"TTaskForm", "BorderStyle", "Стиль рамки", clNone, none, "bsDialog - Неизменяемое по размерам окно"},
        {"TTaskPanel", "BorderStyle", "Стиль рамки", clNone, none,
         "bsNone - Нет рамки\nbsSingle - Рамка толщиной в 1 пиксель"},
        {"TTaskDBGrid", "ShowHint", "Показывать подсказки", clNone, none, nullptr},
        {"TTaskDBTreeView", "ToolTips", "Показывать подсказки", clNone, none, nullptr},
        {"TTaskTabSheet", "TabVisible", "Показать", clNone, none, nullptr},
        {"TTaskPanel", "Visible", "Показать", clNone, none, nullptr},
        {"TTaskTimer", "Active", "Включить", clNone, none, nullptr},
        {"TTaskTimer", "Interval", "Интервал срабатывания (в миллисекундах)", clNone, none,
         "Интервал, по истечении которого возникает событие etTimer\n1000 мс = 1 сек."},
        {"TTaskPanel", "Top", "Верх", clNone, bold, nullptr},
        {"TTaskPanel", "Height", "Высота", clNone, bold, nullptr},
        {"TTaskDataSet", "MasterFields", "Наименование мастер полей", clGreen, bold, nullptr},
        {"TTaskDataSet", "Events", "События", clBlue, bold, nullptr},
        {"TVisibleOptionsEh", "VisibleType", "Тип отображения", clNone, bold, "vftDefault"},
        {"TTaskLookupGroup", "LookupNum", "Номер справочника", clNone, bold, nullptr},
        {"TTaskDataSetBind", "Name", "Наименование Bind-переменной", clNone, bold, nullptr},
        {"TTaskSQLScriptBind", "Name", "Наименование Bind-переменной", clNone, none, nullptr},
        {"TSomeOptions", "Color", "Цвет", clNone, none, nullptr}, // a record without keys: the bare one
        {"TSomeOptions", "Unheard", "Unheard", clNone, none, nullptr},
        {"TTaskSendMail", "RecipsSQL", "Адреса получателей", clNone, none,
         "При указании более одного получателя, адреса разделяются запятой\nПример: '"},
        {"TTaskSendMail", "OriginatorSQL", "Адрес отправителя", clNone, none, "Пример: '"},
        {"TAnalyticField", "SQLText", "SQL скрипт", clNone, none, nullptr},
        {"TFont", "Quality", "Качество шрифта", clNone, none, nullptr},
    };
    for (const Case &c : cases) {
        const QString cls = QString::fromUtf8(c.cls), prop = QString::fromUtf8(c.prop);
        SCOPED_TRACE((cls + QLatin1String("::") + prop).toStdString());
        // The hook rewrites this string in place, so it starts as the property name; a property
        // without an entry comes back unchanged.
        QString caption = prop;
        ItemTranslateHook()(nullptr, cls, caption);
        EXPECT_EQ(caption, QString::fromUtf8(c.caption));
        QString hint;
        ItemCommentHook()(nullptr, cls, prop, hint);
        if (c.hintStart)
            EXPECT_TRUE(hint.startsWith(QString::fromUtf8(c.hintStart))) << hint.toStdString();
        else
            EXPECT_TRUE(hint.isEmpty()) << hint.toStdString();
        // The image only gives the painter a device to work on. Its pixels are never read; the
        // test looks at the pen and font the hook leaves behind.
        QImage image(4, 4, QImage::Format_ARGB32);
        QPainter p(&image);
        // Black is set first so that a clNone case can show that the hook left the pen's colour
        // alone.
        p.setPen(Qt::black);
        DrawPropertyHook()(nullptr, cls, prop, p);
        EXPECT_EQ(p.pen().color(), c.color == clNone ? QColor(Qt::black) : ColorToQColor(c.color));
        EXPECT_EQ(p.font().bold(), c.bold == bold);
    }
    // hints spread over lines are kept line by line
    QString align;
    ItemCommentHook()(nullptr, QStringLiteral("TTaskPanel"), QStringLiteral("Align"), align);
    EXPECT_EQ(align.count(QLatin1Char('\n')), 7);
    EXPECT_TRUE(align.startsWith(QStringLiteral("alNone")));
}

// Every row the designer's inspector shows for a font and for an analytic's field reads in Russian.
TEST_F(CaptionTablesTest, EveryRowOfAFontAndOfAnAnalyticFieldReadsInRussian)
{
    RegisterDesignerEditors(); // the designer's hidden rows (a font's pitch)
    auto *inspector = SetupControl(new TClassInspector(Window), QStringLiteral("Inspector"), Window, alClient);
    inspector->Load();
    TFont font;
    TAnalyticFields fields;
    TAnalyticField *field = fields.Add();
    // One Cyrillic letter is enough to pass. Ё and ё are listed separately because they lie
    // outside the А-Я and а-я ranges in Unicode.
    const QRegularExpression russian(QStringLiteral("[А-Яа-яЁё]"));
    const struct {
        const char *cls;
        QObject *object;
    } shown[] = {{"TFont", &font}, {"TAnalyticField", field}};
    for (const auto &s : shown) {
        inspector->Load(s.object);
        // Without this a nearly empty inspector would let the loop below pass after checking next
        // to nothing.
        ASSERT_GT(inspector->Count(), 3) << s.cls;
        for (int i = 0; i < inspector->Count(); ++i) {
            // GetName gives the name that is handed to the translation, so the failure message can
            // still show the untranslated property.
            QString caption = inspector->GetName(i);
            ItemTranslateHook()(nullptr, QString::fromUtf8(s.cls), caption);
            EXPECT_TRUE(caption.contains(russian)) << s.cls << "::" << inspector->GetName(i).toStdString();
        }
    }
}

// What the user sees in the designer's inspector: the Russian names, the data set's reference in bold red.
TEST_F(CaptionTablesTest, TheInspectorDrawsTheCaptionsInTheirColours)
{
    Window->SetBounds(60, 60, 460, 700);
    auto *inspector = SetupControl(new TClassInspector(Window), QStringLiteral("Inspector"), Window, alClient);
    inspector->Load();
    QObject *grid = CreateTaskObject(obtDBGrid, Window);
    AsComponent(grid)->SetName(QStringLiteral("Grid"));
    inspector->Load(grid);
    Window->Show();
    QApplication::processEvents();
    QImage image(inspector->PaintBox()->size(), QImage::Format_ARGB32);
    // White counts as neither red nor dark, so pixels the inspector leaves unpainted cannot add to
    // the tallies.
    image.fill(Qt::white);
    inspector->PaintBox()->render(&image);
    // the reddest and the boldest ink in a row's name cell
    const auto inkOf = [&](const QString &path) {
        const int row = inspector->IndexOfPath(path);
        // EXPECT rather than ASSERT, since GoogleTest's fatal assertions can only stand in a
        // function returning void and this lambda returns a pair.
        EXPECT_GE(row, 0) << path.toStdString();
        int red = 0, dark = 0;
        // Scans from one pixel below the row's top to one pixel short of the next row's, and
        // across only up to the splitter, so ink from neighbouring rows and the value column stays
        // out.
        for (int y = inspector->GetHeightOnIndex(row) + 1; y < inspector->GetHeightOnIndex(row + 1) - 1; ++y)
            for (int x = 14; x < inspector->SplitterPos() - 20; ++x) {
                const QColor c = image.pixelColor(x, y);
                // The two tests cannot both hold, as red needs more than 150 and dark less than
                // 90. Pure red counts as red and black as dark, while a mid grey of 128 from a
                // smoothed edge counts as neither.
                red += c.red() > 150 && c.green() < 90 && c.blue() < 90;
                dark += c.red() < 90 && c.green() < 90 && c.blue() < 90;
            }
        return std::pair{red, dark};
    };
    const auto [dataRed, dataDark] = inkOf(QStringLiteral("DataSetID"));
    const auto [flatRed, flatDark] = inkOf(QStringLiteral("Flat"));
    const auto [hintRed, hintDark] = inkOf(QStringLiteral("Hint"));
    EXPECT_GT(dataRed, 20) << "\"Данные\" is drawn red";
    // No dark pixel at all means that the whole name is red, not just part of it.
    EXPECT_EQ(dataDark, 0);
    EXPECT_EQ(flatRed, 0);
    EXPECT_EQ(hintRed, 0);
    // the others in the inspector's own ink
    EXPECT_GT(flatDark, 20);
    EXPECT_GT(hintDark, 20);
    QString caption = QStringLiteral("DataSetID");
    ItemTranslateHook()(inspector, QStringLiteral("TTaskDBGrid"), caption);
    EXPECT_EQ(caption, QStringLiteral("Данные"));
    // Detaches the inspector from the grid before TearDown frees the window.
    inspector->Load(nullptr);
}

} // namespace kv
