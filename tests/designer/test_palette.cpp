// The designer's palette: five pages of buttons with each type's picture and caption from the object type
// descriptors, the type chosen for dropping held until reset, and the placement rule the tree and the
// surface decide with.
#include "designer/DesignedTask.h"
#include "designer/Palette.h"

#include "components/ControlBuilders.h"
#include "platform/core/ClassRegistry.h"
#include "platform/ui/Forms.h"
#include "taskmodel/ObjectTypes.h"
#include "taskmodel/Task.h"
#include "taskmodel/TaskObjects.h"
#include "DesignerEnv.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

namespace kv {

namespace {

class PaletteTest : public kvtest::DesignerTest {
protected:
    void SetUp() override
    {
        kvtest::DesignerTest::SetUp();
        DesignerManager()->Reset();
        Form = Create<TForm>(nullptr);
        Form->SetBounds(40, 40, 900, 120);
        Palette = SetupControl(new TPaletteTab(Form), QStringLiteral("Palette"), Form, alTop);
        Palette->SetHeight(60);
        Form->Show();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        Free(Form);
        DesignerManager()->Reset();
        kvtest::DesignerTest::TearDown();
    }
    void Press(int type)
    {
        Palette->SetActivePageIndex(int(PalettePages().indexOf(ObjectTypeInfo(type)->PalettePage)));
        QApplication::processEvents();
        QTest::mouseClick(Palette->ButtonOf(type), Qt::LeftButton);
    }
    TForm *Form = nullptr;
    TPaletteTab *Palette = nullptr;
};

} // namespace

// The mouse over a palette button shows what it places, each button its own words: two buttons of one page
// never say the same (the push button and the flat one of "Управление").
TEST_F(PaletteTest, EveryButtonUnderTheMouseSaysWhatItPlaces)
{
    QMap<QString, int> said;
    for (int type : PaletteTypes()) {
        Palette->SetActivePageIndex(int(PalettePages().indexOf(ObjectTypeInfo(type)->PalettePage)));
        QApplication::processEvents();
        QWidget *button = Palette->ButtonOf(type);
        QTest::mouseMove(Form->Widget(), QPoint(1, Form->Widget()->height() - 1));
        QTest::mouseMove(button, button->rect().center());
        QApplication::processEvents();
        const QString hint = Application()->Hint();
        EXPECT_FALSE(hint.isEmpty()) << ObjectTypeName(type).toStdString();
        if (said.contains(hint))
            ADD_FAILURE() << ObjectTypeName(type).toStdString() << " and " << ObjectTypeName(said[hint]).toStdString()
                          << " both say \"" << hint.toStdString() << "\"";
        said.insert(hint, type);
    }
    EXPECT_EQ(Palette->ButtonOf(obtButton)->Hint(), QStringLiteral("Кнопка"));
}

TEST_F(PaletteTest, FivePagesShowEachTypesPictureAndCaption)
{
    const QStringList pages{QStringLiteral("Компоненты"), QStringLiteral("Управление"), QStringLiteral("Данные"),
                            QStringLiteral("DB компоненты"), QStringLiteral("Системные компоненты")};
    ASSERT_EQ(Palette->PageCount(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Palette->Pages(i)->Caption(), pages[i]);
    EXPECT_EQ(PaletteTypes().size(), 56);
    // the control page: actions, bars and buttons, then the filters
    const QList<int> control{obtAction,         obtToolBar,        obtToolSeparator,   obtStatusBar,     obtButton,
                             obtSpeedButton,    obtPopupMenu,      obtFilterComboBox,  obtFilterDateTime, obtFilterMonthYear,
                             obtFilterCheckBox, obtFilterEdit,     obtFilterTreeView};
    QList<int> onPage;
    for (TControl *c : Palette->PageBar(1)->RowOrder())
        onPage << c->Tag();
    EXPECT_EQ(onPage, control);

    // a few entries as the user sees them: page, picture, caption
    struct Case {
        int type, page, image;
        const char *caption;
    };
    const Case cases[] = {
        {obtForm, 0, 162, "Диалог"},           {obtTabPage, 0, 106, "Закладка"},
        {obtEdit, 0, 175, "Ввод текста"},      {obtAction, 1, 90, "Управление"},
        {obtFilterTreeView, 1, 287, "Фильтр (Древовидный список)"},
        {obtSession, 2, 108, "Сессия (подключение к БД)"}, {obtExcel, 2, 280, "Excel"},
        {obtDBGrid, 3, 87, "Таблица"},         {obtDBWebBrowser, 3, 288, "Отображение Web"},
        {obtTimer, 4, 234, "Таймер"},          {obtFiles, 4, 130, "Управление файлами"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(ObjectTypeName(c.type).toStdString());
        TToolButton *b = Palette->ButtonOf(c.type);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->Parent(), Palette->PageBar(c.page));
        EXPECT_EQ(b->ImageIndex(), c.image);
        EXPECT_EQ(b->Hint(), QString::fromUtf8(c.caption));
    }
    // every palette type has its button on its page, in palette order, with its descriptor's picture
    QList<int> seen;
    for (int page = 0; page < 5; ++page) {
        TToolBar *bar = Palette->PageBar(page);
        EXPECT_EQ(bar->Images(), GetImageList(16));
        for (TControl *c : bar->RowOrder()) {
            auto *b = dynamic_cast<TToolButton *>(c);
            ASSERT_NE(b, nullptr);
            const TObjectTypeInfo *d = ObjectTypeInfo(b->Tag());
            EXPECT_EQ(d->PalettePage, pages[page]);
            EXPECT_EQ(b->ImageIndex(), d->ImageIndex);
            EXPECT_EQ(b->Hint(), d->PaletteCaption);
            seen << b->Tag();
        }
    }
    EXPECT_EQ(seen, PaletteTypes());
    for (int type : {obtRoot, obtContainer, obtFrame, obtImageList, obtNone})
        EXPECT_EQ(Palette->ButtonOf(type), nullptr) << ObjectTypeName(type).toStdString();
}

TEST_F(PaletteTest, TheChosenTypeIsHeldUntilTheDropResetsIt)
{
    EXPECT_EQ(DesignerManager()->DroppingType(), 0);
    Press(obtDataSet);
    EXPECT_EQ(DesignerManager()->DroppingType(), int(obtDataSet));
    EXPECT_TRUE(Palette->ButtonOf(obtDataSet)->Down());
    // another button of the same page takes over
    Press(obtSQLScript);
    EXPECT_EQ(DesignerManager()->DroppingType(), int(obtSQLScript));
    EXPECT_FALSE(Palette->ButtonOf(obtDataSet)->Down());
    // one of another page too: only one button of the whole palette is down
    Press(obtDBGrid);
    EXPECT_EQ(DesignerManager()->DroppingType(), int(obtDBGrid));
    EXPECT_FALSE(Palette->ButtonOf(obtSQLScript)->Down());
    // pressed again: nothing chosen
    Press(obtDBGrid);
    EXPECT_EQ(DesignerManager()->DroppingType(), 0);
    EXPECT_FALSE(Palette->ButtonOf(obtDBGrid)->Down());
    // the surface drops and resets: the button comes up
    Press(obtLabel);
    ASSERT_TRUE(Palette->ButtonOf(obtLabel)->Down());
    DesignerManager()->Reset();
    EXPECT_FALSE(Palette->ButtonOf(obtLabel)->Down());
    // a type without an entry chooses nothing
    DesignerManager()->SetDroppingType(obtContainer);
    EXPECT_EQ(DesignerManager()->DroppingType(), 0);
}

TEST_F(PaletteTest, ClassesGetTheirPalettePlaceOncePerProcess)
{
    for (int type : PaletteTypes()) {
        const TRegisteredClass *c = FindClass(ObjectTypeInfo(type)->ClassName);
        ASSERT_NE(c, nullptr) << ObjectTypeName(type).toStdString();
        EXPECT_EQ(c->PalettePage, ObjectTypeInfo(type)->PalettePage);
        EXPECT_EQ(c->ImageIndex, ObjectTypeInfo(type)->ImageIndex);
        EXPECT_EQ(PaletteTypeOfClass(c->Name), type);
    }
    // a second palette (another designer window) registers nothing again: what is in force stays
    SetClassPalette(QStringLiteral("TTaskTimer"), QStringLiteral("Системные компоненты"), 7);
    auto *second = SetupControl(new TPaletteTab(Form), QStringLiteral("Palette2"), Form, alTop);
    EXPECT_EQ(FindClass(QStringLiteral("TTaskTimer"))->ImageIndex, 7);
    SetClassPalette(QStringLiteral("TTaskTimer"), QStringLiteral("Системные компоненты"), 234);
    EXPECT_EQ(second->PageCount(), 5);
    EXPECT_EQ(PaletteTypeOfClass(QStringLiteral("TTaskRoot")), 0);
}

TEST_F(PaletteTest, PropertyListsAreTheClassesStoredLists)
{
    EXPECT_EQ(ClassPropertyList(obtRoot), QStringLiteral("Width;Height;Events;Color;Font"));
    EXPECT_EQ(ClassPropertyList(obtContainer), QStringLiteral("????"));
    EXPECT_EQ(ClassPropertyList(obtGroup), QStringLiteral("????"));
    EXPECT_EQ(ClassPropertyList(obtModule), QStringLiteral("Events"));
    EXPECT_EQ(ClassPropertyList(obtDataSet),
              QStringLiteral("MasterFields;DetailFields;RefreshOptions;SQLText;Binds;CommitOnPost;UpdatingTable;"
                             "QueryAllRecords;LockingMode;BaseFields;SessionID;Events;SaveSort;SaveBaseOrder;Legends;"
                             "LocalAggregation"));
    EXPECT_EQ(ClassPropertyList(obtToolSeparator), QStringLiteral("Width"));
    EXPECT_EQ(ClassPropertyList(obtStatusBar), QStringLiteral("Align;ImageListID"));
    EXPECT_EQ(ClassPropertyList(obtTimer), QStringLiteral("Interval;Events"));
    EXPECT_EQ(ClassPropertyList(obtArchiver), QStringLiteral("Events;OperationType;PackType;ObjectData;ObjectName"));
    EXPECT_EQ(ClassPropertyList(obtExcel), QStringLiteral("Events;TreeItems"));
    EXPECT_EQ(ClassPropertyList(obtDBLookup),
              QStringLiteral("Top;Left;Width;Height;Align;Anchors;Constraints;Color;Flat;Font;DataField;DataSetID;"
                             "BorderStyle;Ctl3D;TabStop;TabOrder;EnterAsTab;ParentColor;ParentFont;ParentCtl3D"));
    // every class of the palette names what the designer shows and writes of it
    for (int type : PaletteTypes())
        EXPECT_FALSE(ClassPropertyList(type).isEmpty()) << ObjectTypeName(type).toStdString();
    EXPECT_EQ(ClassPropertyList(obtNone), QString());
    EXPECT_EQ(ClassPropertyList(61), QString());
}

namespace {

// Every type with its palette page and group, types on the palette in the order of their buttons, the
// others after them: the palette as it stands, which a change of the type table must not move.
struct TPalettePlace {
    int type;
    const char *page; // null: not on the palette
    TPaletteGroup group;
};
constexpr TPaletteGroup gObj = TPaletteGroup::Objects;
constexpr TPaletteGroup gFlt = TPaletteGroup::Filters;
const char *const pComp = "Компоненты";
const char *const pCtl = "Управление";
const char *const pData = "Данные";
const char *const pDB = "DB компоненты";
const char *const pSys = "Системные компоненты";
const TPalettePlace kPalette[] = {
    {obtForm, pComp, gObj},          {obtModule, pComp, gObj},        {obtGroup, pComp, gObj},
    {obtNesting, pComp, gObj},       {obtPanel, pComp, gObj},         {obtSizePanel, pComp, gObj},
    {obtLabel, pComp, gObj},         {obtLabel3D, pComp, gObj},       {obtGroupBox, pComp, gObj},
    {obtBevel, pComp, gObj},         {obtPageControl, pComp, gObj},   {obtTabPage, pComp, gObj},
    {obtAnalytic, pComp, gObj},      {obtEdit, pComp, gObj},
    {obtAction, pCtl, gObj},         {obtToolBar, pCtl, gObj},        {obtToolSeparator, pCtl, gObj},
    {obtStatusBar, pCtl, gObj},      {obtButton, pCtl, gObj},         {obtSpeedButton, pCtl, gObj},
    {obtPopupMenu, pCtl, gObj},      {obtFilterComboBox, pCtl, gFlt}, {obtFilterDateTime, pCtl, gFlt},
    {obtFilterMonthYear, pCtl, gFlt}, {obtFilterCheckBox, pCtl, gFlt}, {obtFilterEdit, pCtl, gFlt},
    {obtFilterTreeView, pCtl, gFlt},
    {obtSession, pData, gObj},       {obtDataSet, pData, gObj},       {obtSQLScript, pData, gObj},
    {obtMessages, pData, gObj},      {obtSwitch, pData, gObj},        {obtReport, pData, gObj},
    {obtPreviewReport, pData, gObj}, {obtChangeProp, pData, gObj},    {obtExcel, pData, gObj},
    {obtDBGrid, pDB, gObj},          {obtDBInspector, pDB, gObj},     {obtDBTreeView, pDB, gObj},
    {obtDBImage, pDB, gObj},         {obtDBEdit, pDB, gObj},          {obtDBMemo, pDB, gObj},
    {obtDBDateTime, pDB, gObj},      {obtDBNumber, pDB, gObj},        {obtDBCheckBox, pDB, gObj},
    {obtDBLookup, pDB, gObj},        {obtDBWebBrowser, pDB, gObj},
    {obtTimer, pSys, gObj},          {obtMemory, pSys, gObj},         {obtArchiver, pSys, gObj},
    {obtEncryptor, pSys, gObj},      {obtSaveDialog, pSys, gObj},     {obtOpenDialog, pSys, gObj},
    {obtSendMail, pSys, gObj},       {obtRunFile, pSys, gObj},        {obtFiles, pSys, gObj},
    {obtNone, nullptr, gObj},        {obtRoot, nullptr, gObj},        {obtContainer, nullptr, gObj},
    {obtFrame, nullptr, gObj},       {obtImageList, nullptr, gObj},
};

// Changes a type's descriptor for one test and puts it back.
class TDescriptorChange {
public:
    explicit TDescriptorChange(int type) : m_type(type), m_saved(EditObjectType(type)) {}
    ~TDescriptorChange() { EditObjectType(m_type) = m_saved; }
    TObjectTypeInfo &operator*() { return EditObjectType(m_type); }
    TObjectTypeInfo *operator->() { return &EditObjectType(m_type); }

private:
    int m_type;
    TObjectTypeInfo m_saved;
};

} // namespace

TEST(PaletteGroups, EveryTypeKeepsItsPageGroupAndButtonPlace)
{
    QSet<int> listed;
    QList<int> onPalette;
    for (const TPalettePlace &p : kPalette) {
        SCOPED_TRACE(ObjectTypeName(p.type).toStdString());
        EXPECT_FALSE(listed.contains(p.type));
        listed << p.type;
        const TObjectTypeInfo *d = ObjectTypeInfo(p.type);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->PalettePage, p.page ? QString::fromUtf8(p.page) : QString());
        EXPECT_EQ(d->PaletteGroup, p.group);
        if (p.page)
            onPalette << p.type;
    }
    EXPECT_EQ(listed.size(), ObjectTypeCount) << "the table names every type";
    EXPECT_EQ(PaletteTypes(), onPalette);
    // the tree filter places itself as a plain control, yet stands with the filters on the palette
    EXPECT_FALSE(ObjectTypeInfo(obtFilterTreeView)->Filter);
}

// The group in the type table decides where a button stands, whatever its class is called.
TEST(PaletteGroups, TheTypeTableDecidesNotTheClassName)
{
    const QList<int> before = PaletteTypes();
    {
        TDescriptorChange edit(obtFilterEdit), button(obtButton);
        edit->ClassName = QStringLiteral("TTaskLineFilter");
        button->ClassName = QStringLiteral("TTaskFilterButton");
        EXPECT_EQ(PaletteTypes(), before);
        // moved into the filters' group, the button goes after them
        button->PaletteGroup = TPaletteGroup::Filters;
        QList<int> expected = before;
        expected.removeOne(obtButton);
        expected.insert(expected.indexOf(obtFilterTreeView) + 1, obtButton);
        EXPECT_EQ(PaletteTypes(), expected);
        edit->PaletteGroup = TPaletteGroup::Objects;
        expected.removeOne(obtFilterEdit);
        expected.insert(expected.indexOf(obtStatusBar) + 1, obtFilterEdit); // among the others by type code
        EXPECT_EQ(PaletteTypes(), expected);
    }
    EXPECT_EQ(PaletteTypes(), before);
}

// Where an object may stand: the rule the object tree and the design surface decide with.
TEST(PlacementRule, ParentsByChildType)
{
    struct Case {
        int parent, child;
        bool allowed;
    };
    const Case cases[] = {
        {0, obtForm, true},          {obtRoot, obtForm, false},         {0, obtModule, true},
        {0, obtFrame, true},         {obtForm, obtModule, false},       {0, obtRoot, false},
        {obtForm, obtContainer, false}, {0, obtNone, false},            {obtForm, 61, false},
        {obtDataSet, obtDataSet, true}, {obtDataSet, obtSQLScript, false}, {obtModule, obtDataSet, true},
        {obtContainer, obtTimer, true}, {obtGroup, obtExcel, true},      {obtGroup, obtGroup, true},
        {obtForm, obtDataSet, false}, {obtPanel, obtMemory, false},      {obtModule, obtPopupMenu, true},
        {obtPageControl, obtTabPage, true}, {obtPanel, obtTabPage, false},
        {obtToolBar, obtAction, true}, {obtAction, obtAction, true},     {obtStatusBar, obtAction, true},
        {obtPopupMenu, obtAction, true}, {obtPanel, obtAction, false},
        {obtToolBar, obtToolSeparator, true}, {obtStatusBar, obtToolSeparator, false},
        {obtToolBar, obtFilterEdit, true}, {obtToolBar, obtFilterComboBox, true},
        {obtToolBar, obtFilterTreeView, false}, {obtToolBar, obtButton, false},
        {obtRoot, obtPanel, true},   {obtTabPage, obtDBGrid, true},     {obtGroupBox, obtLabel, true},
        {obtSizePanel, obtAnalytic, true}, {obtFrame, obtEdit, true},   {obtGroup, obtDBGrid, false},
        {obtModule, obtButton, false}, {obtLabel, obtLabel, false},     {0, obtPanel, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CanPlaceObject(c.parent, c.child), c.allowed)
            << ObjectTypeName(c.parent).toStdString() << " <- " << ObjectTypeName(c.child).toStdString();
}

// A new object placed under another and an object moved under another: the rule over the rows' object types,
// and never an object under itself or below itself.
TEST_F(PaletteTest, TheOwnerPlacesAndMovesByThePlacementRule)
{
    auto *task = Create<TTask>(nullptr);
    const auto row = [&](int parent, int id, int type) {
        TTaskCollectionObject *r = task->Objects()->Add();
        r->SetID(id);
        r->SetFK_ID(parent);
        r->SetType(TObjectType(type));
        return id;
    };
    const int form = row(0, 1, obtForm);
    const int panel = row(form, 2, obtPanel);
    const int inner = row(panel, 3, obtPanel);
    const int bar = row(form, 4, obtToolBar);
    const int module = row(0, 5, obtModule);
    const int master = row(module, 6, obtDataSet);
    const int detail = row(master, 7, obtDataSet);
    const int none = 99; // an ID without a row stands for the top level
    TDesignedTask designed(task);

    struct Drop {
        int target;
        int type;
        bool allowed;
    };
    const Drop drops[] = {
        {0, obtForm, true},          {form, obtForm, false},      {panel, obtLabel, true},
        {bar, obtFilterEdit, true},  {bar, obtLabel, false},      {module, obtDataSet, true},
        {master, obtDataSet, true},  {master, obtSQLScript, false}, {none, obtLabel, false},
        {0, obtLabel, false},        {module, obtButton, false},
    };
    for (const Drop &d : drops)
        EXPECT_EQ(designed.CanPlaceUnder(d.target, d.type), d.allowed)
            << d.target << " <- " << ObjectTypeName(d.type).toStdString();

    struct Move {
        int target, moved;
        bool allowed;
    };
    const Move moves[] = {
        {inner, panel, false},  // below itself
        {panel, panel, false},  // onto itself
        {form, inner, true},    {bar, inner, false},  {0, form, true},   {0, panel, false},
        {module, detail, true}, {detail, master, false}, {master, detail, true}, {panel, detail, false},
        {panel, none, false},
    };
    for (const Move &m : moves)
        EXPECT_EQ(designed.CanMoveUnder(m.moved, m.target), m.allowed) << m.target << " <- " << m.moved;
    Free(task);
}

} // namespace kv
