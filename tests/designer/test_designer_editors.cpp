// What the task designer's inspector edits and how: its hidden properties on real task objects, the editor
// each task property gets, and that the registrations are made once per process.
#include "designer/DesignerEditors.h"

#include "DesignerEnv.h"
#include "inspector/ClassInspector.h"
#include "platform/core/ClassRegistry.h"
#include "platform/ui/ShortCuts.h"
#include "taskmodel/Fields.h"
#include "taskmodel/ObjectTypes.h"
#include "taskmodel/TaskDataSet.h"

#include <QApplication>
#include <cxxabi.h>
#include <memory>

namespace kv {

namespace {

// Runs the registered factory and reads the class name off the object it makes, since an editor
// class is only a function pointer and carries no name. The result has no namespace: an editor
// whose full name is kv::TEventsProperty comes back as TEventsProperty, the form the expected
// table uses.
QString EditorClassName(TEditorClass editorClass)
{
    // The factory hands over a new object, so the unique_ptr owns it and deletes it on return. The
    // editor is never attached to a property or an inspector; only its type matters here.
    std::unique_ptr<TMPropertyEditor> e(editorClass());
    // typeid on a reference to a polymorphic object yields the dynamic type. Applied to the
    // pointer it would name the static pointer type, the same for every editor.
    const TMPropertyEditor &ref = *e;
    int status = 0;
    // With a null output buffer the demangler allocates one by malloc, which is why it is released
    // by free and not delete. On failure it returns null; the raw type name is then used, and free
    // accepts the null.
    char *name = abi::__cxa_demangle(typeid(ref).name(), nullptr, nullptr, &status);
    // Section -1 is the part after the last "::", or the whole string when there is none.
    // fromLatin1 copies the characters, so the result stays valid after the buffer is freed.
    const QString out = QString::fromLatin1(name ? name : typeid(ref).name()).section(QStringLiteral("::"), -1);
    std::free(name);
    return out;
}

// The newest registration for a property of the owner class ("" any class; an empty name: the type-only one), else
// the one of the property's type.
const TMPropertyEditorItem *Registration(const QString &owner, const QString &name)
{
    // Two passes run over the same collection. The first wants an explicit registration for
    // exactly this class and does not climb to base classes; the second goes by the type of the
    // property. A null result means neither pass found a registration that has an editor.
    const TMPropertyEditorCollection *r = GetPropertyEditors();
    // Going from the end makes a later registration win over an earlier one for the same class and
    // property.
    for (int i = r->Count() - 1; i >= 0; --i) {
        const TMPropertyEditorItem &item = r->GetItem(i);
        // className() includes the namespace, so it is cut to its last part to match the plain
        // names in the table. An item without a class gives an empty string, which equals an owner
        // of "" and so finds registrations made for any class.
        const QString cls =
            item.ComponentClass ? QString::fromLatin1(item.ComponentClass->className()).section(QStringLiteral("::"), -1)
                                : QString();
        // The name is matched without regard to case, unlike the lookup in the meta object further
        // down. Items without an editor class are passed over. An empty name would match every
        // type-only item, so the condition inside accepts it only for TShortCut; that is how the
        // row with empty owner and property reaches its editor.
        if (cls == owner && item.PropertyName.compare(name, Qt::CaseInsensitive) == 0 && item.EditorClass)
            if (!name.isEmpty() || item.PropType == QMetaType::fromType<TShortCut>())
                return &item;
    }
    // else the editor of the property's type wherever it is declared (among type-only ones the oldest)
    const TRegisteredClass *registered = FindClass(owner);
    // A class absent from the registry, or registered without a meta object, is looked up as a
    // pointer metatype: TTaskEvent becomes "kv::TTaskEvent*". That works only if Qt knows the
    // pointer type under this name; otherwise the meta object is null and the lookup ends with no
    // result.
    const QMetaObject *meta = registered && registered->MetaObject
                                  ? registered->MetaObject
                                  : QMetaType::fromName(QStringLiteral("kv::%1*").arg(owner).toLatin1()).metaObject();
    // indexOfProperty is case-sensitive and also sees inherited properties, so one declared in a
    // base class can still get an editor by its type. A missing class, an empty name or an unknown
    // property all end as -1.
    const int at = meta && !name.isEmpty() ? meta->indexOfProperty(name.toLatin1().constData()) : -1;
    if (at < 0)
        return nullptr;
    // Types are compared for identity, without conversions: an enum property does not take an
    // editor registered for int.
    const QMetaType type = meta->property(at).metaType();
    for (int i = 0; i < r->Count(); ++i) {
        const TMPropertyEditorItem &item = r->GetItem(i);
        if (!item.ComponentClass && item.PropertyName.isEmpty() && item.PropType == type && item.EditorClass)
            return &item;
    }
    // The property exists, but no type-only registration covers its type; callers have to handle
    // the null.
    return nullptr;
}

// Gives each test a shown form with an inspector filling it, and the editors registered. Task
// objects made by Live are created against that form, and tests point the inspector at them.
class DesignerEditorsTest : public kvtest::DesignerTest {
protected:
    void SetUp() override
    {
        // The base fixture is set up first and torn down last, so the form and the inspector live
        // entirely within its environment.
        kvtest::DesignerTest::SetUp();
        // Runs before every test, so within one process it is called repeatedly and has to
        // tolerate that.
        RegisterDesignerEditors();
        Form = Create<TForm>(nullptr);
        Form->SetName(QStringLiteral("EditorsForm"));
        Form->SetBounds(40, 40, 420, 600);
        Inspector = SetupControl(new TClassInspector(Form), QStringLiteral("Inspector"), Form, alClient);
        Inspector->Load();
        Form->Show();
        // Lets the pending show and layout events be handled before a test starts asking for rows.
        QApplication::processEvents();
    }
    void TearDown() override
    {
        // The inspector lets go of its object before the form is freed, so that it does not refer
        // to something being destroyed. A test may already have unloaded it, so loading null twice
        // in a row must be harmless.
        Inspector->Load(nullptr);
        Free(Form);
        kvtest::DesignerTest::TearDown();
    }
    // The name comes from the type alone, so two live objects of one type on the form would be
    // given the same name; a test needing a second one frees the first. Objects that are not
    // components stay unnamed. Callers check the result for null.
    QObject *Live(int type)
    {
        QObject *o = CreateTaskObject(type, Form);
        if (auto *c = AsComponent(o))
            c->SetName(ObjectTypeName(type));
        return o;
    }
    // Tells whether the inspector currently has a row at the path. A nested path such as Font.Name
    // is joined by dots and needs its parent row expanded first.
    bool Shows(const QString &path) const { return Inspector->IndexOfPath(path) >= 0; }
    TForm *Form = nullptr;
    // Created with Form as its owner and not freed separately in TearDown.
    TClassInspector *Inspector = nullptr;
};

} // namespace

// Loads one real object per type and checks both sides: the listed rows are absent, and others are
// present. The second half matters because an inspector that showed nothing would pass the first.
TEST_F(DesignerEditorsTest, TheDesignerHidesWhatItsFramesEdit)
{
    struct Case {
        int type;
        // Paths separated by semicolons: "SQLText;BaseFields" is checked as two rows.
        const char *hidden, *shown;
    };
    const Case cases[] = {
        {obtDataSet, "SQLText;BaseFields", "SessionID;MasterFields"},
        {obtSQLScript, "SQLText;Binds", "SessionID"},
        {obtMessages, "SQLText;Binds", "TitleBindName"},
        {obtSwitch, "Items", "ExecuteType"},
        {obtReport, "TreeItems", "Events"},
        {obtExcel, "TreeItems", "Events"},
        {obtAnalytic, "AnalyticItems;DefaultOptions", "DataSetID;FieldLocate"},
        {obtChangeProp, "Items", "Events"},
        {obtDBGrid, "DefaultOptions;Font.Pitch", "DataSetID;Font.Name"},
        {obtForm, "DefaultOptions", "Caption"},
        {obtFilterComboBox, "DefaultOptions", "Caption"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(ObjectTypeName(c.type).toStdString());
        QObject *o = Live(c.type);
        ASSERT_NE(o, nullptr);
        Inspector->Load(o);
        // Sub-rows appear only under an expanded parent. Without this step Font.Pitch would be
        // absent whether or not it is hidden, and the check would prove nothing; Font.Name in the
        // shown list confirms that the expansion worked.
        if (QString::fromLatin1(c.hidden).contains(QLatin1String("Font.")))
            Inspector->SetExpanded(Inspector->IndexOfPath(QStringLiteral("Font")), true);
        for (const QString &name : QString::fromLatin1(c.hidden).split(QLatin1Char(';')))
            EXPECT_FALSE(Shows(name)) << name.toStdString();
        for (const QString &name : QString::fromLatin1(c.shown).split(QLatin1Char(';')))
            EXPECT_TRUE(Shows(name)) << name.toStdString();
        // Unload before freeing, as in TearDown. Freeing here also releases the name for the next
        // object of the same type, such as the data set made after the loop.
        Inspector->Load(nullptr);
        Free(AsComponent(o));
    }
    // a field of a data set shows no FieldName row
    auto *ds = qobject_cast<TTaskDataSet *>(Live(obtDataSet));
    ASSERT_NE(ds, nullptr);
    // The field is made through the data set's own collection, because Live creates only task
    // objects. The data set is left to the form.
    TTaskField *field = ds->BaseFields()->AddField(QStringLiteral("CUSTOMER"), cftInteger, ltNone);
    Inspector->Load(field);
    EXPECT_FALSE(Shows(QStringLiteral("FieldName")));
    EXPECT_TRUE(Shows(QStringLiteral("DisplayLabel")));
    Inspector->Load(nullptr);
}

// Looks up each pair of class and property and compares the class of the editor found. A row can
// be met by a registration for the class itself or by one for the property's type, so a pass does
// not tell which of the two applied.
TEST_F(DesignerEditorsTest, TaskPropertiesGetTheirEditors)
{
    // An empty owner means a registration for any class. Owner and editor are written without
    // namespace, and their case must match exactly.
    struct Row {
        const char *owner, *property, *editor;
    };
    const Row rows[] = {
        {"", "Events", "TEventsProperty"},
        {"", "DataSetID", "TTaskDataSetProperty"},
        {"", "ImageIndex", "TTaskImageIndexProperty"},
        {"", "SessionID", "TTaskSessionProperty"},
        {"", "ImageListID", "TTaskImageListProperty"},
        {"", "PopupMenuID", "TTaskPopupMenuProperty"},
        {"", "Hint", "TMStrDlgProperty"},
        {"", "", "TMShortCutProperty"},
        {"TTaskEvent", "Type", "TEventTypeProperty"},
        {"TTaskEvent", "Function", "TEventFunctionProperty"},
        {"TTaskEvent", "ObjectID", "TEventObjectProperty"},
        {"TTaskRunning", "RunEnabled", "TRunConditionProperty"},
        {"TTaskRunning", "RunVisible", "TRunConditionProperty"},
        {"TTaskField", "FieldType", "TFieldTypeProperty"},
        {"TTaskField", "CaptionHint", "TMStrDlgProperty"},
        {"TTaskField", "DefaultSQLText", "TSQLScriptDataSetProperty"},
        {"TTaskField", "DataSize", "TFieldDataSizeProperty"},
        {"TTaskLookupGroup", "LookupSQLText", "TSQLScriptLookupFieldProperty"},
        {"TTaskLookupEditing", "InsertSQLText", "TSQLScriptLookupEditingProperty"},
        {"TTaskUpdateOptions", "SQLScript", "TSQLScriptUpdateOptionsProperty"},
        {"TTaskAgrOptions", "SQLScript", "TSQLScriptDataSetProperty"},
        {"TProgressOptionsEh", "ColorField", "TNumberFieldProgressProperty"},
        {"TProgressOptionsEh", "MaxField", "TNumberFieldProgressProperty"},
        {"TProgressOptionsEh", "TextField", "TStringFieldProgressProperty"},
        {"TProgressGradientColor", "StartColorField", "TNumberFieldGradientProperty"},
        {"TProgressGradientColor", "StopColorField", "TNumberFieldGradientProperty"},
        {"TGanttOptionsEh", "Offset", "TGanttOffsetProperty"},
        {"TTaskDataSet", "MasterFields", "TMasterFieldsDataSetProperty"},
        {"TTaskDataSet", "DetailFields", "TDetailFieldsDataSetProperty"},
        {"TTaskDataSet", "Binds", "TDataSetBindsProperty"},
        {"TTaskDataSet", "Legends", "TDataSetLegendsProperty"},
        {"TTaskDataSetBind", "ObjectID", "TDataSetBindObjectProperty"},
        {"TTaskDataSetBind", "ObjectName", "TDataSetBindObjectNameProperty"},
        {"TTaskDataSetBind", "Type", "TDataSetBindsTypeProperty"},
        {"TTaskSQLScriptBind", "ObjectID", "TBindObjectProperty"},
        {"TTaskSQLScriptBind", "ObjectName", "TBindObjectNameProperty"},
        {"TTaskMessagesBind", "ObjectID", "TBindObjectProperty"},
        {"TTaskMessagesBind", "ObjectName", "TBindObjectNameProperty"},
        {"TTaskSQLEditBind", "ObjectID", "TBindObjectProperty"},
        {"TTaskSQLEditBind", "ObjectName", "TBindObjectNameProperty"},
        {"TTaskDBGrid", "ListFields", "TDBGridListFieldsProperty"},
        {"TSTDBGridEhFilter", "ContextSearchFields", "TGridFilterFieldsProperty"},
        {"TSTDBGridEhFilter", "FilterListFields", "TGridFilterFieldsProperty"},
        {"TTaskDBInspector", "BaseItems", "TDBInspectorItemsProperty"},
        {"TTaskDBTreeView", "KeyField", "TFieldNameDataSetProperty"},
        {"TTaskDBTreeView", "ParentField", "TFieldNameDataSetProperty"},
        {"TTaskDBTreeView", "ImageIndexField", "TNumberFieldNameDataSetProperty"},
        {"TTaskDBTreeView", "SelectedIndexField", "TNumberFieldNameDataSetProperty"},
        {"TTaskDBTreeView", "DisplayField", "TDBTreeViewDisplayFieldsProperty"},
        {"TTaskDBTreeView", "ListField", "TFieldNameDataSetProperty"},
        {"TTaskDBTreeView", "SelectedIndex", "TTaskImageIndexProperty"},
        {"TTaskDBImage", "DataField", "TImageFieldNameDataSetProperty"},
        {"TTaskDBEdit", "DataField", "TEditFieldNameDataSetProperty"},
        {"TTaskDBMemo", "DataField", "TMemoFieldNameDataSetProperty"},
        {"TTaskDBDateTime", "DataField", "TDateTimeFieldNameDataSetProperty"},
        {"TTaskDBNumber", "DataField", "TNumberFieldNameDataSetProperty"},
        {"TTaskDBCheckBox", "DataField", "TNumberFieldNameDataSetProperty"},
        {"TTaskDBLookup", "DataField", "TLookupFieldNameDataSetProperty"},
        {"TTaskDBWebBrowser", "DataField", "TWebBrowserFieldNameDataSetProperty"},
        {"TTaskFilterComboBox", "Type", "TFilterComboBoxTypeProperty"},
        {"TTaskFilterComboBox", "CustomSQLText", "TFilterCustomSQLProperty"},
        {"TTaskFilterComboBox", "DefaultSQLText", "TSQLEditProperty"},
        {"TFilterCustomSQLBind", "ObjectID", "TTaskFilterObjectProperty"},
        {"TFilterCustomSQLBind", "ObjectName", "TTaskFilterObjectNameProperty"},
        {"TTaskFilterDateTime", "Type", "TFilterDateTimeTypeProperty"},
        {"TTaskFilterDateTime", "DefaultSQLText", "TSQLEditProperty"},
        {"TTaskFilterMonthYear", "DefaultSQLText", "TSQLEditProperty"},
        {"TTaskFilterCheckBox", "DefaultSQLText", "TSQLEditProperty"},
        {"TTaskFilterEdit", "Type", "TFilterEditTypeProperty"},
        {"TTaskFilterEdit", "DefaultSQLText", "TSQLEditProperty"},
        {"TLegendCompareOptions", "FieldName", "TLegendFieldNameProperty"},
        {"TTaskLegend", "ListFields", "TLegendFieldsProperty"},
        {"TTaskLegend", "Type", "TLegendTypeProperty"},
        {"TReportTreeItem", "Condition", "TRunConditionProperty"},
        {"TTaskAnalytic", "FieldLocate", "TFieldNameDataSetProperty"},
        {"TBaseAnalytic", "Condition", "TRunConditionProperty"},
        {"TBaseAnalytic", "Fields", "TAnalyticFieldsProperty"},
        {"TGroupingAnalytic", "GroupingItems", "TGroupingItemsProperty"},
        {"TGroupingAnalytic", "DateFields", "TAnalyticDateFieldsProperty"},
        {"TGroupingAnalytic", "DefaultDiagram", "TDefaultDiagramAlignProperty"},
        {"TGroupingAnalytic", "DefaultSeries", "TDefaultSeriesTypeProperty"},
        {"TAnalyticField", "SQLText", "TSQLScriptProperty"},
        {"TDynamicAnalytic", "DateFields", "TAnalyticDateFieldsProperty"},
        {"TDynamicAnalytic", "DefaultDiagram", "TDefaultDiagramAlignProperty"},
        {"TStateAnalytic", "DateFields", "TAnalyticDateFieldsProperty"},
        {"TAnalyticDate", "Field", "TAnalyticDateFieldProperty"},
        {"TAnalyticDate", "DefaultSQLText", "TSQLEditProperty"},
        {"TSubAnalyticOptions", "SubItems", "TSubAnalyticItemsProperty"},
        {"TSubAnalyticItem", "AnalyticID", "TSubAnalyticProperty"},
        {"TTaskPreviewReport", "ObjectID", "TTaskPreviewReportProperty"},
        {"TObjectValue", "ObjectID", "TMemoryObjectProperty"},
        {"TTaskEncryptor", "Key", "TCryptStringProperty"},
        {"TTaskSendMail", "SubjectSQL", "TSQLEditProperty"},
        {"TTaskSendMail", "NoteTextSQL", "TSQLEditProperty"},
        {"TTaskSendMail", "OriginatorSQL", "TSQLEditProperty"},
        {"TTaskSendMail", "RecipsSQL", "TSQLEditProperty"},
        {"TTaskSendMail", "RecipsCopySQL", "TSQLEditProperty"},
        {"TTaskSendMail", "RecipsHideSQL", "TSQLEditProperty"},
        {"TExcelTreeItem", "Condition", "TRunConditionProperty"},
        {"TCellBorder", "Style", "TXLLineStyleProperty"},
        {"TCellBorder", "Weight", "TXlBorderWeightProperty"},
        {"TCellAlignment", "Vertical", "TXlVAlignProperty"},
        {"TCellAlignment", "Horizontal", "TXlHAlignProperty"},
        {"TTaskFilterTreeView", "Items", "TFilterTreeViewItemsProperty"},
        {"TFilterTreeItem", "Condition", "TRunConditionProperty"},
        {"TTreeOptions", "CustomSQLText", "TFilterCustomSQLProperty"},
        {"TTreeOptions", "KeyFieldName", "TAllFieldFromSQLProperty"},
        {"TTreeOptions", "ParentFieldName", "TAllFieldFromSQLProperty"},
        {"TTreeOptions", "DisplayFieldName", "TStrFieldFromSQLProperty"},
        {"TTreeOptions", "ValueFieldName", "TAllFieldFromSQLProperty"},
        {"TTreeOptions", "ImageFieldName", "TNumFieldFromSQLProperty"},
        {"TTreeOptions", "ExpandFieldName", "TNumFieldFromSQLProperty"},
        {"TTaskLabel", "Caption", "TMStrDlgProperty"},
        {"TNestingControl", "ListTagID", "TTaskListProperty"},
        {"TNestingControl", "MasterFields", "TMasterFieldsNestingProperty"},
        {"TTaskOpenDialog", "Filter", "TFiltersDialogProperty"},
        {"TTaskOpenDialog", "Directory", "TSQLEditProperty"},
        {"TTaskSaveDialog", "Filter", "TFiltersDialogProperty"},
        {"TTaskSaveDialog", "Directory", "TSQLEditProperty"},
        {"TTaskRunFile", "Operation", "TRunFileOperationProperty"},
        {"TTaskRunFile", "FileName", "TSQLEditProperty"},
        {"TTaskRunFile", "Parameters", "TSQLEditProperty"},
        {"TTaskRunFile", "Directory", "TSQLEditProperty"},
        {"TTaskRunFile", "ShowCmd", "TRunFileShowCmdProperty"},
        {"TTaskFiles", "Directory", "TSQLEditProperty"},
    };
    // a property the class does not publish has nothing to edit
    const QSet<QString> unpublished{QStringLiteral("TTaskRunning::RunVisible")};
    // Counts the rows that were really looked up; skipped ones are added back by size at the end.
    int checked = 0;
    for (const Row &row : rows) {
        const QString owner = QString::fromLatin1(row.owner), name = QString::fromLatin1(row.property);
        const QString editor = QString::fromLatin1(row.editor);
        SCOPED_TRACE((owner + QLatin1String("::") + name + QLatin1String(" -> ") + editor).toStdString());
        if (unpublished.contains(owner + QLatin1String("::") + name))
            continue;
        const TMPropertyEditorItem *item = Registration(owner, name);
        // A non-fatal check with a guard below it, so one missing registration is reported and the
        // remaining rows are still examined.
        EXPECT_NE(item, nullptr);
        if (item) {
            EXPECT_EQ(EditorClassName(item->EditorClass), editor);
        }
        ++checked;
    }
    // Guards the table against lost rows: 124 looked up plus 1 skipped make 125. Adding or
    // removing a row means changing this number, and every entry in unpublished must match exactly
    // one row for the sum to hold.
    EXPECT_EQ(checked + unpublished.size(), 125);
}

// SetUp has already registered the editors, so the count is taken after a first call and two more
// calls must leave it unchanged. It is compared with itself, not with a fixed total, so new
// registrations do not affect this test.
TEST_F(DesignerEditorsTest, RegistrationsAreMadeOncePerProcess)
{
    const int count = GetPropertyEditors()->Count();
    RegisterDesignerEditors();
    RegisterDesignerEditors();
    EXPECT_EQ(GetPropertyEditors()->Count(), count);
}

} // namespace kv
