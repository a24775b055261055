#include "designer/SurfaceGridColumns.h"

#include "controls/TaskGrid.h"
#include "platform/core/Strings.h"
#include "platform/db/DataSource.h"
#include "platform/db/MemoryData.h"
#include "taskmodel/Fields.h"
#include "taskmodel/ObjectFactory.h"
#include "taskmodel/Task.h"
#include "taskmodel/TaskDataSet.h"
#include "taskmodel/TaskObjects.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <vector>

namespace kv {

namespace {

// The empty table and its source, a child of the grid (not one of its components); the grid lets go of the
// source before it goes.
class TSurfaceColumns : public QObject {
public:
    explicit TSurfaceColumns(QObject *grid) : QObject(grid)
    {
        setObjectName(QStringLiteral("SurfaceColumns"));
        Source->SetDataSet(Table.get());
    }
    ~TSurfaceColumns() override
    {
        Source.reset();
        Table.reset();
    }
    std::unique_ptr<TMMemoryData> Table = std::make_unique<TMMemoryData>();
    std::unique_ptr<TDataSource> Source = std::make_unique<TDataSource>();
};

struct TShownField {
    QString Name, Title;
    int Width = 0;
};

// The fields a running grid shows of the data set, in their order: those with a caption (a field without one is
// a service field the users never see), neither disabled nor hidden by the task, that the grid lists.
QList<TShownField> ShownFields(TTaskDataSet *dataSet, const QString &listFields)
{
    const QStringList listed = TStrings::FromCommaText(listFields);
    auto isListed = [&](const QString &name) {
        if (listed.isEmpty())
            return true;
        for (const QString &l : listed)
            if (l.trimmed().compare(name, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    };
    std::vector<std::pair<int, TShownField>> placed;
    for (int i = 0; i < dataSet->BaseFields()->Count(); ++i) {
        TTaskField *d = dataSet->BaseFields()->GetItem(i);
        TFieldDefaultOptions *o = d->DefaultOptions();
        if (d->Disable() || d->Type() != tftStatic || d->InternalField() || d->FieldType() == cftNone ||
            d->FieldType() == cftObject || d->DisplayLabel().isEmpty() || o->Visible() == btFalse ||
            !isListed(d->FieldName()))
            continue;
        placed.emplace_back(o->Index() == -1 ? std::numeric_limits<int>::max() : o->Index(),
                            TShownField{d->FieldName(), d->DisplayLabel(), o->Width()});
    }
    std::stable_sort(placed.begin(), placed.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QList<TShownField> shown;
    for (const auto &p : placed)
        shown << p.second;
    return shown;
}

} // namespace

void ShowBoundColumns(TTaskDBGrid *grid, TTask *task)
{
    if (!grid)
        return;
    grid->SetDataSource(nullptr);
    delete grid->findChild<TSurfaceColumns *>(QStringLiteral("SurfaceColumns"), Qt::FindDirectChildrenOnly);
    const TTaskCollectionObject *row =
        task && grid->DataSetID() != 0 ? task->Objects()->FindByID(grid->DataSetID()) : nullptr;
    if (!row || row->Type() != obtDataSet)
        return;
    // the data set read from its row alone, never opened
    std::unique_ptr<QObject> made(CreateTaskObject(nullptr, nullptr, row, TTaskEventSink(), task));
    auto *dataSet = qobject_cast<TTaskDataSet *>(made.get());
    if (!dataSet)
        return;
    const QList<TShownField> fields = ShownFields(dataSet, grid->ListFields());
    if (fields.isEmpty())
        return;
    auto *columns = new TSurfaceColumns(grid);
    for (const TShownField &field : fields) {
        TFieldDef def;
        def.Name = field.Name;
        def.DataType = ftString;
        def.Size = 100;
        if (TField *f = def.CreateField(columns->Table.get(), columns->Table.get())) {
            f->SetDisplayLabel(field.Title);
            if (field.Width > 0)
                f->SetDisplayWidth(field.Width);
        }
    }
    columns->Table->Open();
    grid->SetDataSource(columns->Source.get());
}

} // namespace kv
