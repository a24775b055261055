// The print of an analytic frame: the dialog of columns and page orientation, the tabular report of the
// displayed results on a built-in template with the chart above the table, and the filter lines of the
// report's title.
#include "analytics/AnalyticChart.h"
#include "analytics/AnalyticDataSet.h"
#include "analytics/AnalyticFrame.h"
#include "analytics/MXReport.h"
#include "components/BaseForms.h"
#include "components/ControlBuilders.h"
#include "components/Remembering.h"
#include "components/ToolBar.h"
#include "controls/DataEdits.h"
#include "foundation/Guards.h"
#include "platform/core/SysUtils.h"
#include "platform/core/Variants.h"
#include "platform/report/ReportObjects.h"
#include "platform/report/ReportPreview.h"
#include "services/TaskReport.h"

#include <QEvent>
#include <QEventLoop>
#include <QPointer>

namespace kv {

namespace {

// Fields without a label are service fields: never offered for print.
constexpr int kServiceFieldTag = 100;

QString EditText(TDBDateTimeEditEh *edit)
{
    if (!edit)
        return {};
    const QVariant v = edit->Value();
    return IsNullOrUnassigned(v) ? QString() : DateTimeToStr(QDateTimeToDateTime(v.toDateTime()));
}

int FooterAggregate(grid::TFooterValueType type)
{
    switch (type) {
    case grid::fvtSum: return 1;
    case grid::fvtCount: return 2;
    case grid::fvtAvg: return 3;
    default: return 0;
    }
}

// Ends the wait for the preview once it is hidden (closed windows are hidden, not always freed).
class TPreviewClosing : public QObject {
public:
    explicit TPreviewClosing(QEventLoop *loop) : m_loop(loop) {}

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Hide)
            m_loop->quit();
        return false;
    }

private:
    QEventLoop *m_loop;
};

} // namespace

void TTaskAnalyticFrame::PrintActionUpdate()
{
    const bool enabled = MemoryDSet && MemoryDSet->Active() && !MemoryDSet->IsEmpty();
    if (PrintAction)
        PrintAction->SetEnabled(enabled);
    if (FSubAnalyticButton)
        FSubAnalyticButton->SetEnabled(enabled);
}

void TTaskAnalyticFrame::PrintListClickCheck(QObject *sender)
{
    auto *list = dynamic_cast<TMCheckListBox *>(sender);
    auto *dialog = list ? dynamic_cast<TMDialog *>(list->Owner()) : nullptr;
    if (dialog && dialog->OKButton)
        dialog->OKButton->SetEnabled(list->CountChecked() > 0);
}

void TTaskAnalyticFrame::PortraitButtonClick(QObject *)
{
    if (PortraitButton)
        PortraitButton->SetDown(true);
    if (LandscapeButton)
        LandscapeButton->SetDown(false);
}

void TTaskAnalyticFrame::LandscapeButtonClick(QObject *)
{
    if (LandscapeButton)
        LandscapeButton->SetDown(true);
    if (PortraitButton)
        PortraitButton->SetDown(false);
}

void TTaskAnalyticFrame::Print()
{
    if (!MemoryDSet)
        return;
    TBusy filling(FFilling, true);
    auto *dialog = Create<TMDialog>(this);
    const auto freeDialog = qScopeGuard([this, dialog] {
        PortraitButton = nullptr;
        LandscapeButton = nullptr;
        Free(dialog);
    });
    dialog->SetName(QStringLiteral("AnalyticPrintListFields"));
    dialog->SetCaption(QStringLiteral("Выбор полей для печати"));
    dialog->SetBorderStyle(bsToolWindow);
    dialog->SetBounds(dialog->Left(), dialog->Top(), 300, 400);
    if (dialog->CancelButton)
        dialog->CancelButton->SetVisible(false);
    auto *bar = SetupControl(new TMToolBar(dialog), QStringLiteral("ToolBar"), dialog, alTop);
    bar->SetImages(GetImageList(16));
    LandscapeButton = bar->AddToolButton(QStringLiteral("Альбомная ориентация"), 31, nullptr, tbsCheck);
    PortraitButton = bar->AddToolButton(QStringLiteral("Портретная ориентация"), 12, nullptr, tbsCheck);
    LandscapeButton->OnClick = [this](QObject *sender) { LandscapeButtonClick(sender); };
    PortraitButton->OnClick = [this](QObject *sender) { PortraitButtonClick(sender); };
    PortraitButton->SetDown(true);
    auto *list = SetupControl(new TMCheckListBox(dialog), QStringLiteral("ListBox_%1").arg(2), dialog, alClient);
    for (TField *field : MemoryDSet->FieldList())
        if (field->Visible() && field->Tag() != kServiceFieldTag)
            list->Items()->AddObject(field->DisplayLabel(), field);
    for (int i = 0; i < list->Items()->Count(); ++i)
        list->SetChecked(i, true);
    list->OnClickCheck = [this](QObject *sender) { PrintListClickCheck(sender); };
    if (dialog->ShowModal() != mrOk)
        return;

    const bool portrait = PortraitButton->Down();
    std::unique_ptr<TTaskDModule> module(Create<TTaskDModule>(nullptr));
    auto *report = Create<TMXReport>(nullptr);
    report->LoadFromText(QString::fromUtf8(module->GetTemplate(portrait ? 0 : 1)));
    module.reset();
    TfrFields columns;
    QHash<QString, TfrField *> groups;
    TAnalyticFields *analyticFields = AnalyticFields();
    for (int i = 0; i < list->Items()->Count(); ++i) {
        if (!list->Checked(i))
            continue;
        auto *field = static_cast<TField *>(list->Items()->Objects(i));
        if (!field)
            continue;
        TfrField column(field);
        if (field->FieldName() == QLatin1String("FIELD_GROUP"))
            column.MaxChars = 25;
        if (const TAnalyticField *analytic = analyticFields ? analyticFields->FindByKey(field->FieldName()) : nullptr)
            column.Aggregate = FooterAggregate(analytic->FooterValueType());
        TMXReport::BuildHeaderTree(columns.Insert(column), columns, groups);
    }
    report->BuildBands(MemoryDSet, columns, QStringLiteral("MasterHeader1"), QStringLiteral("MasterData1"),
                       QStringLiteral("MasterFooter1"), 12);
    if (TfrxComponent *title = report->FindReportObject(QStringLiteral("ReportTitle1"))) {
        title->Height += 400;
        auto picture = std::make_unique<TfrxPictureView>();
        picture->Name = QStringLiteral("Picture");
        picture->Left = 20;
        picture->Top = 90;
        picture->Width = 600;
        picture->Height = 300;
        title->Add(std::move(picture));
        TfrVariableValue chart;
        chart.Chart = Chart;
        chart.ShowTitle = false;
        report->SetVariable(QStringLiteral("Picture"), chart);
    }
    report->OnBeforePrint = [this](TfrxComponent *component) { PrintBeforePrint(component); };
    report->Show();
    // the report lives until its preview is closed, as the preview of the report library holds the caller
    if (QPointer<TfrxPreviewForm> preview = report->PreviewForm(); preview && preview->isVisible()) {
        QEventLoop wait;
        TPreviewClosing closing(&wait);
        preview->installEventFilter(&closing);
        QObject::connect(preview.data(), &QObject::destroyed, &wait, &QEventLoop::quit);
        wait.exec();
        if (preview)
            preview->removeEventFilter(&closing);
    }
    Free(report);
}

void TTaskAnalyticFrame::PrintBeforePrint(TfrxComponent *component)
{
    if (!IsFilterValueMemo(component))
        return;
    auto *memo = static_cast<TfrxMemoView *>(component);
    QStringList lines;
    const TAnalyticDateFields *dateFields = AnalyticDateFields();
    const bool dated = FAnalyticType == atDynamic || FAnalyticType == atState ||
                       (FAnalyticType == atGrouping && dateFields && dateFields->CountEnabled() > 0);
    TGroupingValues *grouping = FValues->Grouping();
    if (dated && FDateField) {
        const QVariant one = DateOne ? DateOne->Value() : QVariant();
        const QVariant two = DateTwo ? DateTwo->Value() : QVariant();
        const QString line = one == two
            ? QStringLiteral("%1%2%3").arg(FDateField->Caption(), QStringLiteral(": "), EditText(DateOne))
            : QStringLiteral("%1: %2 - %3").arg(FDateField->Caption(), EditText(DateOne), EditText(DateTwo));
        bool shown = false;
        for (int i = 0; i < grouping->Count(); ++i)
            shown = shown || grouping->GetItem(i)->GetText() == line;
        if (!shown)
            lines << line;
    }
    for (int i = 0; i < grouping->Count(); ++i)
        if (grouping->GetItem(i)->IsPrior())
            lines << grouping->GetItem(i)->GetText();
    ShowFilterLines(memo, lines);
}

} // namespace kv
