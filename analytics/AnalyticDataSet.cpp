/*
 * Backs the analytic result grid: a memory table, its typed fields and a menu that toggles
 * columns. Each time the grid asks for its indicator menu, the items are rebuilt from the fields
 * of the bound table and paired with them in FColumnItems. A click looks its item up in that map
 * and flips the field's visibility, so the fields of the last build must still exist then.
 */
#include "analytics/AnalyticDataSet.h"

#include "platform/db/DataSource.h"
#include "platform/ui/Menus.h"

namespace kv {

TAnalyticDataSet::TAnalyticDataSet(TComponent *owner) : TMMemoryData(owner) {}

void TAnalyticDataSet::DoLayoutChanged()
{
    if (OnLayoutChanged)
        OnLayoutChanged(this);
}

TField *CreateResultField(TDataSet *dataSet, const QString &name, const QString &displayLabel, int typeCode)
{
    TField *field = nullptr;
    switch (typeCode) {
    case ftString:
        field = new TStringField(dataSet);
        field->SetSize(500);
        break;
    case ftInteger: field = new TIntegerField(dataSet); break;
    case ftFloat: field = new TFloatField(dataSet); break;
    case ftDateTime: field = new TDateTimeField(dataSet); break;
    // Thrown before any field is allocated, so an unknown code leaves nothing to free.
    default: throw EDatabaseError(QStringLiteral("Неизвестный тип поля результата %1 (%2)").arg(typeCode).arg(name));
    }
    field->SetFieldName(name);
    field->SetDisplayLabel(displayLabel);
    field->SetDataSet(dataSet);
    return field;
}

TAnalyticDBGrid::TAnalyticDBGrid(TComponent *owner) : TBaseDBGrid(owner)
{
    SetFooterRowCount(1);
    SetReadOnly(true);
    SetUseMultiTitle(true);
    STFilter()->SetVisible(false);
    SetOptionsEh(OptionsEh() | grid::dghShowRecNo);
    IndicatorTitle()->ShowDropDownSign = true;
    IndicatorTitle()->TitleButton = true;
    IndicatorTitle()->UseGlobalMenu = false;
    IndicatorTitle()->SetDropdownMenu(GetIndicatorMenu());
    OnBuildIndicatorTitleMenu = [this](TDBGridEh *grid, TPopupMenu *&menu) { BuildColumnMenu(grid, menu); };
}

void TAnalyticDBGrid::BuildColumnMenu(TDBGridEh *, TPopupMenu *&menu)
{
    TDataSource *source = DataSource();
    auto *ds = source ? qobject_cast<TAnalyticDataSet *>(source->DataSet()) : nullptr;
    // With no source, or a data set of another class, the caller's menu and the earlier items stay
    // as they were.
    if (!ds)
        return;
    TPopupMenu *indicator = GetIndicatorMenu();
    TMenuItem *root = indicator->Items();
    for (auto &[item, field] : FColumnItems) {
        // Each item leaves the menu before it is deleted; the map is cleared only after the loop,
        // which keeps the iteration valid.
        root->Remove(item);
        delete item;
    }
    FColumnItems.clear();
    for (TField *field : ds->FieldList()) {
        if (field->FieldName() == QLatin1String("FIELD_INDEX") || field->FieldName() == QLatin1String("FIELD_GROUP"))
            continue;
        auto *item = new TMenuItem(indicator);
        item->SetCaption(field->DisplayLabel());
        item->SetChecked(field->Visible());
        item->OnClick = [this](QObject *sender) { ToggleColumn(sender); };
        root->Add(item);
        FColumnItems[item] = field;
    }
    menu = indicator;
}

void TAnalyticDBGrid::ToggleColumn(QObject *sender)
{
    auto *item = qobject_cast<TMenuItem *>(sender);
    TDataSet *ds = DataSet();
    if (!item || !DataSource() || !ds)
        return;
    // the layout change must not reach the frame's row handling
    TDataSetNotifyEvent afterScroll = ds->AfterScroll.Get();
    ds->AfterScroll = nullptr;
    try {
        auto it = FColumnItems.find(item);
        // An item missing from the map changes no field, yet OnColumnToggled still runs below.
        if (it != FColumnItems.end())
            it->second->SetVisible(!it->second->Visible());
    } catch (...) {
        // Restored before rethrowing, otherwise a failed toggle would leave the data set without
        // its scroll handler.
        ds->AfterScroll = afterScroll;
        throw;
    }
    ds->AfterScroll = afterScroll;
    if (OnColumnToggled)
        OnColumnToggled(ds);
}

} // namespace kv
