/*
 * Builds an export tree for one call and runs it. Each non-null field becomes a column under the
 * groups its label names; for a task data set, the field's description then sets row colours and
 * the footer. The tree has to be complete before Execute at the end, which reads the rows through
 * the sheet's DataSet.
 */
#include "services/ExportDataSet.h"

#include "platform/db/Fields.h"
#include "services/TaskExcel.h"
#include "taskmodel/TaskDataSet.h"

#include <QHash>

namespace kv {

void ExportDataSetToExcel(TDataSet *dataSet, const QList<TField *> &fields)
{
    if (!dataSet)
        return;
    // no owner, no sink, no closures: no events, no conditions
    TTaskExcel excel(nullptr, HostOf(dataSet));
    TExcelTreeItem *sheet = excel.TreeItems()->Add(0, ettPage, QStringLiteral("Данные"));
    sheet->Page()->DataSet = dataSet;

    QHash<QString, int> groups;
    auto *task = qobject_cast<TTaskDataSet *>(dataSet);
    // Found over the whole list before the first column is built, because one field with an
    // aggregate gives the other described columns a footer border too.
    bool aggregates = false;
    if (task)
        for (TField *f : fields)
            if (f)
                if (TTaskField *d = task->BaseFields()->FindByName(f->FieldName()))
                    aggregates = aggregates || d->AgrOptions()->Type() != agrNone;

    for (TField *f : fields) {
        if (!f)
            continue;
        int parent = sheet->ID();
        QStringList parts = f->DisplayLabel().split(u'|'); // the label, or the name without one
        const QString caption = parts.takeLast();
        // With labels A|B|X and A|Y, the first adds A, then B under A; the second finds A and adds
        // only its column.
        for (const QString &name : parts) {
            auto it = groups.constFind(name);
            if (it == groups.constEnd())
                it = groups.insert(name, excel.TreeItems()->Add(parent, ettGroup, name)->ID());
            parent = *it;
        }
        TExcelTreeItem *column = excel.TreeItems()->Add(parent, ettField, caption);
        TFieldExcel *settings = column->Field();
        settings->SetFieldName(f->FieldName());
        if (!task)
            continue;
        TField *key = task->GetKeyField(f);
        TTaskField *d = key ? task->BaseFields()->FindByName(key->FieldName()) : nullptr;
        if (!d)
            continue;
        if (d->InternalField()) {
            settings->RowCell()->SetColor(TColor(0));
            settings->RowCell()->Font()->SetColor(clYellow);
        }
        if (aggregates) {
            TFooterCellExcel *footer = settings->FooterCell();
            footer->Borders()->Top()->SetStyle(1);
            // A custom result goes over as ready text, in the footer type that shows
            // VariableValue.
            if (d->AgrOptions()->Type() == agrCustom) {
                footer->SetAgrType(agrVariable);
                footer->VariableValue = d->AgrOptions()->ResultText();
            } else
                footer->SetAgrType(d->AgrOptions()->Type());
        }
    }
    bool cancel = false;
    excel.CallFunction(QStringLiteral("Execute"), cancel);
}

} // namespace kv
