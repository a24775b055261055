/*
 * Fills the shared table of property editors with entries made of a property type, a class, an
 * editor and a property name. Each of the three public functions serves one window: it runs its
 * own list through RegisterOnce, which puts the standard editors in first, and then calls
 * registration functions of other editor families. Order matters, since an entry for one class's
 * property has to come after the one that covers the same name in every class. A null class marks
 * such a general entry.
 */
#include "inspector/TaskEditorRegistry.h"

#include "inspector/BindEditors.h"
#include "inspector/EventEditors.h"
#include "inspector/FieldEditors.h"
#include "inspector/OptionEditors.h"
#include "inspector/PropertyEditor.h"
#include "inspector/TaskEditors.h"

#include "analytics/AnalyticModel.h"
#include "controls/TaskDBTree.h"
#include "inspector/GenericEditors.h"
#include "platform/core/Collection.h"
#include "platform/core/Published.h"
#include "platform/grid/VisibleOptions.h"
#include "services/ExcelModel.h"
#include "services/ObjectComponents.h"
#include "services/RunFile.h"
#include "services/TaskPreviewReport.h"
#include "taskmodel/Fields.h"
#include "taskmodel/OptionRecords.h"
#include "taskmodel/TaskSession.h"

namespace kv {

namespace {
// Each window's registrations are made once per process: repeating them would change no look-up.
template <class Fn> void RegisterOnce(bool &done, Fn &&fn)
{
    // The flag belongs to the calling function, one static for each window, so registering one
    // window does not suppress the list of another.
    if (done)
        return;
    done = true;
    RegisterStandardEditors();
    fn(GetPropertyEditors(), QMetaType::fromType<int>(), QMetaType::fromType<QString>());
}
} // namespace

void RegisterTaskEditors()
{
    // Stands outside RegisterOnce, as do the calls at the end, so it runs at each call of this
    // function.
    RegisterFieldEditors();
    static bool done = false;
    RegisterOnce(done, [](TMPropertyEditorCollection *r, TTypeInfo integer, TTypeInfo text) {
        // These properties hold an object's ID as an int; the editor shows the caption that
        // belongs to the ID and writes the number back.
        r->Register(integer, nullptr, EditorClassOf<TTaskDataSetProperty>, QStringLiteral("DataSetID"));
        r->Register(integer, nullptr, EditorClassOf<TTaskSessionProperty>, QStringLiteral("SessionID"));
        r->Register(integer, nullptr, EditorClassOf<TTaskImageListProperty>, QStringLiteral("ImageListID"));
        r->Register(integer, nullptr, EditorClassOf<TTaskImageIndexProperty>, QStringLiteral("ImageIndex"));
        // An icon number under another name, bound to the tree view alone, while ImageIndex above
        // is registered without a class.
        r->Register(integer, &TTaskDBTreeView::staticMetaObject, EditorClassOf<TTaskImageIndexProperty>,
                    QStringLiteral("SelectedIndex"));
        // TSQLScriptProperty itself gives no bind hint, so its dialog says that bind variables are
        // not supported. The derived editors below differ from it in that hint.
        r->Register(text, &TAnalyticField::staticMetaObject, EditorClassOf<TSQLScriptProperty>,
                    QStringLiteral("SQLText"));
        r->Register(text, &TTaskLookupGroup::staticMetaObject, EditorClassOf<TSQLScriptLookupFieldProperty>,
                    QStringLiteral("LookupSQLText"));
        r->Register(text, &TTaskLookupEditing::staticMetaObject, EditorClassOf<TSQLScriptLookupEditingProperty>,
                    QStringLiteral("InsertSQLText"));
        r->Register(text, &TTaskField::staticMetaObject, EditorClassOf<TSQLScriptDataSetProperty>,
                    QStringLiteral("DefaultSQLText"));
        r->Register(text, &TTaskAgrOptions::staticMetaObject, EditorClassOf<TSQLScriptDataSetProperty>,
                    QStringLiteral("SQLScript"));
        r->Register(text, &TTaskUpdateOptions::staticMetaObject, EditorClassOf<TSQLScriptUpdateOptionsProperty>,
                    QStringLiteral("SQLScript"));
        // Named codes: the property keeps the integer, for instance -4115, and the editor shows
        // xlDash for it.
        r->Register(integer, &TCellBorder::staticMetaObject, EditorClassOf<TXLLineStyleProperty>, QStringLiteral("Style"));
        r->Register(integer, &TCellBorder::staticMetaObject, EditorClassOf<TXlBorderWeightProperty>,
                    QStringLiteral("Weight"));
        r->Register(integer, &TCellAlignment::staticMetaObject, EditorClassOf<TXlVAlignProperty>,
                    QStringLiteral("Vertical"));
        r->Register(integer, &TCellAlignment::staticMetaObject, EditorClassOf<TXlHAlignProperty>,
                    QStringLiteral("Horizontal"));
        r->Register(integer, &TTaskRunFile::staticMetaObject, EditorClassOf<TRunFileShowCmdProperty>,
                    QStringLiteral("ShowCmd"));
        r->Register(text, &TTaskRunFile::staticMetaObject, EditorClassOf<TRunFileOperationProperty>,
                    QStringLiteral("Operation"));
        // The type is read from the property itself, as neither int nor QString describes it. Both
        // classes are registered with the type found in TGroupingAnalytic, which assumes that
        // TDynamicAnalytic declares DefaultDiagram with the same one.
        const TTypeInfo diagram = GetPropTypeInfo(&TGroupingAnalytic::staticMetaObject, QStringLiteral("DefaultDiagram"));
        for (const QMetaObject *cls : {&TGroupingAnalytic::staticMetaObject, &TDynamicAnalytic::staticMetaObject})
            r->Register(diagram, cls, EditorClassOf<TDefaultDiagramAlignProperty>, QStringLiteral("DefaultDiagram"));
        r->Register(GetPropTypeInfo(&TGroupingAnalytic::staticMetaObject, QStringLiteral("DefaultSeries")),
                    &TGroupingAnalytic::staticMetaObject, EditorClassOf<TDefaultSeriesTypeProperty>,
                    QStringLiteral("DefaultSeries"));
        r->Register(integer, &TObjectValue::staticMetaObject, EditorClassOf<TMemoryObjectProperty>,
                    QStringLiteral("ObjectID"));
        r->Register(integer, &TTaskPreviewReport::staticMetaObject, EditorClassOf<TTaskPreviewReportProperty>,
                    QStringLiteral("ObjectID"));
        r->Register(integer, nullptr, EditorClassOf<TTaskPopupMenuProperty>, QStringLiteral("PopupMenuID"));
        // Rows with this editor show a mask, and a new value is sealed before it is stored.
        r->Register(text, &TTaskEncryptor::staticMetaObject, EditorClassOf<TCryptStringProperty>, QStringLiteral("Key"));
        r->Register(text, &TLogonParam::staticMetaObject, EditorClassOf<TCryptStringProperty>, QStringLiteral("Pass"));
        r->Register(text, &TTaskSession::staticMetaObject, EditorClassOf<TCryptStringProperty>,
                    QStringLiteral("LogonPassword"));
        // the backup's Host has the alias picker, which asks the same
        r->Register(text, &TExpOptions::staticMetaObject, EditorClassOf<TLogonTargetProperty>, QStringLiteral("User"));
        // Either half of the log-on changes where the session's password goes, so both need the
        // editor that asks before dropping it. That editor recognises the user by the property
        // names User and LogonUsername and takes any other name for the database, so a renamed
        // property must be changed there too.
        for (const char *name : {"LogonDatabase", "LogonUsername"})
            r->Register(text, &TTaskSession::staticMetaObject, EditorClassOf<TLogonTargetProperty>, QLatin1String(name));
        r->Register(integer, &TGanttOptionsEh::staticMetaObject, EditorClassOf<TGanttOffsetProperty>,
                    QStringLiteral("Offset"));
    });
    // the editors of one class's property come after those of a name in every class, so they win
    RegisterBindEditors();
    RegisterEventEditors();
    RegisterOptionEditors();
}

void RegisterDomainEditors()
{
    static bool done = false;
    RegisterOnce(done, [](TMPropertyEditorCollection *r, TTypeInfo, TTypeInfo text) {
        r->Register(text, &TDomainOptions::staticMetaObject, EditorClassOf<TSQLScriptCaptionDomainProperty>,
                    QStringLiteral("CaptionSQLText"));
    });
    // Called for the domain window and for the options window, outside their flags, so it has to
    // bear repeated calls.
    RegisterTaskOptionCollectionEditors();
}

void RegisterTaskOptionsEditors()
{
    static bool done = false;
    RegisterOnce(done, [](TMPropertyEditorCollection *r, TTypeInfo, TTypeInfo text) {
        // Registered for the base class TCollectionItem, to reach the Script property of derived
        // items.
        r->Register(text, &TCollectionItem::staticMetaObject, EditorClassOf<TSQLScriptProperty>,
                    QStringLiteral("Script"));
    });
    RegisterTaskOptionCollectionEditors();
}

} // namespace kv
