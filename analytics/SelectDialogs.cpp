#include "analytics/SelectDialogs.h"

#include "components/ControlBuilders.h"
#include "components/TreeViews.h"
#include "controls/DataEdits.h"
#include "platform/core/Variants.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/StdCtrls.h"

#include <QFontMetrics>

namespace kv {

namespace {

bool IsFieldItem(const TGroupingItem *item) { return item && !item->Folder(); }

} // namespace

TSelectGroupingDialog::TSelectGroupingDialog(TComponent *owner) : TMForm(owner)
{
    SetName(QStringLiteral("SelectGroupingDialog"));
    SetBorderStyle(bsToolWindow);
    SetPosition(poScreenCenter);
    SetWidth(300);
    SetHeight(400);
    SetCaption(QStringLiteral("Выбор поля для группировки"));

    GroupTreeView = SetupControl(new TBaseTreeView(this), QStringLiteral("GroupTreeView"), this, alClient);
    GroupTreeView->SetImages(GetImageList(16));
    // the click is judged where the button went up, which the click event itself does not carry
    GroupTreeView->OnMouseUp = [this](QObject *, TMouseButton, TShiftState, int x, int y) { m_releasePos = {x, y}; };
    GroupTreeView->OnClick = [this](QObject *sender) { TreeClick(sender); };
}

TGroupingItem *TSelectGroupingDialog::Execute(const TGroupingItems *items, const TAnalyticValues *values)
{
    GroupTreeView->ClearNodes();
    TAnalyticValues none;
    FillGroupingTree(GroupTreeView, items, values ? values : &none, 0, nullptr);
    GroupTreeView->FullExpand();
    if (CountFreeGroupingFields(items, values) == 1) {
        for (TTreeNode *node = GroupTreeView->GetFirstNode(); node; node = node->GetNext())
            if (IsFieldItem(NodeGroupingItem(node)))
                return NodeGroupingItem(node);
        return nullptr;
    }
    if (ShowModal() != mrOk)
        return nullptr;
    TGroupingItem *item = NodeGroupingItem(GroupTreeView->Selected());
    return IsFieldItem(item) ? item : nullptr;
}

bool TSelectGroupingDialog::HitsIconOrLabel(TTreeNode *node, const QPoint &pos) const
{
    // the item cell starts right of the indentation and the expand button; in it come the icon, then the text
    const QRect cell = GroupTreeView->visualItemRect(node);
    if (!cell.contains(pos))
        return false;
    int right = cell.left() + 4;
    if (!node->icon(0).isNull())
        right += GroupTreeView->iconSize().width() + 4;
    right += QFontMetrics(GroupTreeView->font()).horizontalAdvance(node->Text()) + 4;
    return pos.x() < right;
}

void TSelectGroupingDialog::TreeClick(QObject *)
{
    TTreeNode *selected = GroupTreeView->Selected();
    if (!selected)
        return;
    TTreeNode *hit = static_cast<TTreeNode *>(GroupTreeView->itemAt(m_releasePos));
    if (hit != selected || !HitsIconOrLabel(hit, m_releasePos))
        return;
    if (IsFieldItem(NodeGroupingItem(selected)))
        SetModalResult(mrOk);
}

TSelectDynamicDialog::TSelectDynamicDialog(TComponent *owner) : TMDialog(owner)
{
    SetName(QStringLiteral("SelectDynamicDialog"));
    SetBorderStyle(bsToolWindow);
    SetPosition(poScreenCenter);
    SetWidth(335);
    SetHeight(150);
}

namespace {

TDBDateTimeEditEh *CreateDateEdit(TWinControl *owner, const QString &name, int left, int top, int width)
{
    auto *edit = new TDBDateTimeEditEh(owner);
    edit->SetName(name);
    edit->SetParent(owner);
    edit->SetBounds(left, top, width, edit->Height());
    return edit;
}

// The date-time read from a date text; Null when the text holds none.
QVariant DateTextValue(const QString &text)
{
    TDateTime value = 0;
    if (text.trimmed().isEmpty() || !TryStrToDateTime(text, value))
        return Null();
    return DateTimeToQDateTime(value);
}

QString EditDateText(const TDBDateTimeEditEh *edit)
{
    const QVariant value = edit->Value();
    if (!value.isValid() || value.isNull())
        return QString();
    return DateTimeToStr(QDateTimeToDateTime(value.toDateTime()));
}

} // namespace

bool TSelectDynamicDialog::Execute(const TAnalyticItem *item, TAnalyticValues *values, bool keepStep)
{
    TBaseAnalytic *analytic = item->AsDynamic() ? static_cast<TBaseAnalytic *>(item->AsDynamic())
                                                : static_cast<TBaseAnalytic *>(item->AsState());
    TStepDefaults steps;
    if (!analytic || !GetStepDefaults(analytic, steps))
        return false;

    SetCaption(item->AsDynamic() ? QStringLiteral("Выбор даты для динамики") : QStringLiteral("Выбор даты для состояния"));

    FieldEdit = CreateComboBox(this, QStringLiteral("FieldEdit"), 10, 10, 310);
    FieldEdit->SetStyle(csDropDownList);
    FillDateFields(FieldEdit, analytic->DateFields());
    if (FieldEdit->Items()->Count() > 0) {
        FieldEdit->SetItemIndex(values->DateIndex());
        if (FieldEdit->ItemIndex() < 0)
            FieldEdit->SetItemIndex(0);
    }

    BeginLabel = CreateLabel(this, QStringLiteral("BeginLabel"), QStringLiteral(" от:"), 10, 40, 30);
    BeginDate = CreateDateEdit(this, QStringLiteral("BeginDate"), 35, 37, 130);
    EndLabel = CreateLabel(this, QStringLiteral("EndLabel"), QStringLiteral(" по:"), 165, 40, 30);
    EndDate = CreateDateEdit(this, QStringLiteral("EndDate"), 190, 37, 130);

    // only steps up to the current one: a sub-analytic looks closer, never wider
    const TStepAnalyticType current = values->StepParam()->Type();
    TStepAnalyticTypes offered;
    TStepAnalyticType selected = current;
    bool below = false;
    for (TStepAnalyticType step : StepSetMembers(steps.StepTypes)) {
        if (step > current)
            break;
        offered |= StepBit(step);
        if (step < current) {
            selected = step;
            below = true;
        }
    }
    if (keepStep || !below)
        selected = current;

    StepLabel = CreateLabel(this, QStringLiteral("StepLabel"), QStringLiteral(" Шаг:"), 10, 67, 50);
    StepEdit = CreateComboBox(this, QStringLiteral("StepEdit"), 45, 64, 100);
    StepEdit->SetStyle(csDropDownList);
    FillStepTypes(StepEdit, offered, selected);
    StepEdit->OnChange = [this](QObject *) {
        if (StepEdit->ItemIndex() < 0)
            return;
        const TStepAnalyticType step = ComboStepType(StepEdit, StepEdit->ItemIndex());
        SetDateEditKind(BeginDate, step);
        SetDateEditKind(EndDate, step);
    };

    CountLabel = CreateLabel(this, QStringLiteral("CountLabel"), QStringLiteral(" Количество:"), 160, 67, 100);
    CountEdit = new TStepCountEdit(this);
    CountEdit->SetName(QStringLiteral("CountEdit"));
    CountEdit->SetParent(this);
    CountEdit->SetBounds(230, 64, 90, CountEdit->Height());
    CountEdit->SetAutoSelect(false);
    CountEdit->SetValue(steps.DefaultStepCount);

    SetDateEditKind(BeginDate, selected);
    SetDateEditKind(EndDate, selected);
    BeginDate->SetValue(DateTextValue(values->DateParam()->ValueOne()));
    QVariant end = DateTextValue(values->DateParam()->ValueTwo());
    if (selected == satHour && !end.isNull())
        end = end.toDateTime().addSecs(86399);
    EndDate->SetValue(end);

    if (ShowModal() != mrOk)
        return false;

    if (StepEdit->ItemIndex() >= 0)
        values->StepParam()->SetType(ComboStepType(StepEdit, StepEdit->ItemIndex()));
    values->StepParam()->SetTypes(offered);
    values->StepParam()->SetCount(CountEdit->Value());
    values->SetDateIndex(FieldEdit->ItemIndex());
    values->DateParam()->SetValueOne(EditDateText(BeginDate));
    values->DateParam()->SetValueTwo(EditDateText(EndDate));
    return true;
}

bool TSelectDynamicDialog::CloseQuery()
{
    if (ModalResult() == mrOk && (!FieldEdit || FieldEdit->Items()->Count() == 0))
        return false;
    return TMDialog::CloseQuery();
}

} // namespace kv
