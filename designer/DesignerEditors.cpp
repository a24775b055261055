/*
 * Sets up, once per process, how the task designer's inspector treats task properties: which are
 * hidden, which open a text dialog, and what the run-condition rows call. RegisterTaskEditors runs
 * first, then the dialog hook, the hidden lists and the text editors are registered. A new hidden
 * property belongs in the table, a new editor in the registrations at the end.
 */
#include "designer/DesignerEditors.h"

#include "analytics/TaskAnalytic.h"
#include "controls/TaskLabels.h"
#include "designer/RunConditionDialog.h"
#include "inspector/GenericEditors.h"
#include "inspector/OptionEditors.h"
#include "inspector/TaskEditorRegistry.h"
#include "inspector/TaskEditors.h"
#include "platform/ui/Graphics.h"
#include "services/TaskExcel.h"
#include "services/TaskReport.h"
#include "taskmodel/Fields.h"
#include "taskmodel/TaskChangeProp.h"
#include "taskmodel/TaskDataSet.h"
#include "taskmodel/TaskMessages.h"
#include "taskmodel/TaskSqlScript.h"
#include "taskmodel/TaskSwitch.h"

namespace kv {

void RegisterDesignerEditors()
{
    static bool done = false;
    if (done)
        return;
    // Set before the work starts, so a nested call returns at once and a registration that throws
    // is not tried again.
    done = true;
    RegisterTaskEditors();
    // the inspector's run-condition rows open the designer's dialog
    RunConditionDialogHook() = [](TRunConditionItems *list, TTask *task) { return EditRunConditions(list, task); };

    // edited in the designer's frames of the objects (texts, binds, trees of items), or of no use there
    const struct {
        const QMetaObject *cls;
        // Property names of one class, separated by semicolons and kept to Latin-1 for the
        // conversion in the loop.
        const char *names;
    } hidden[] = {
        {&TTaskField::staticMetaObject, "FieldName"},
        {&TTaskDataSet::staticMetaObject, "SQLText;BaseFields"},
        {&TTaskSQLScript::staticMetaObject, "SQLText;Binds"},
        {&TTaskMessages::staticMetaObject, "SQLText;Binds"},
        {&TTaskSwitch::staticMetaObject, "Items"},
        {&TTaskReport::staticMetaObject, "TreeItems"},
        {&TTaskExcel::staticMetaObject, "TreeItems"},
        {&TFont::staticMetaObject, "Pitch"},
        {&TTaskAnalytic::staticMetaObject, "AnalyticItems"},
        {&TTaskChangeProp::staticMetaObject, "Items"},
        {nullptr, "DefaultOptions"},
    };
    for (const auto &h : hidden)
        RegisterHiddenProperties(h.cls, QString::fromLatin1(h.names));

    // long texts are typed in a dialog
    TMPropertyEditorCollection *r = GetPropertyEditors();
    const TTypeInfo text = QMetaType::fromType<QString>();
    // Matched by value type, class and property name: CaptionHint is registered for TTaskField
    // only and Caption for TTaskLabel only, while Hint names no class.
    r->Register(text, nullptr, EditorClassOf<TMStrDlgProperty>, QStringLiteral("Hint"));
    r->Register(text, &TTaskField::staticMetaObject, EditorClassOf<TMStrDlgProperty>, QStringLiteral("CaptionHint"));
    r->Register(text, &TTaskLabel::staticMetaObject, EditorClassOf<TMStrDlgProperty>, QStringLiteral("Caption"));
}

} // namespace kv
