/*
 * Lets the user pick columns and a page orientation, turns the choice into a report over the
 * displayed result set and blocks until the preview is gone. Run drives this: the dialog's list
 * items carry the field pointers that later become report columns, and the orientation buttons,
 * kept in the frame, decide the template. While the report is being prepared, BeforePrint is
 * called back and fills the filter memo from the frame's dates and grouping values.
 */
#include "analytics/AnalyticPrint.h"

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
        // False lets the event go on to the preview, which still has to handle its own hiding.
        return false;
    }

private:
    QEventLoop *m_loop;
};

} // namespace

void TAnalyticPrint::ListClickCheck(QObject *sender)
{
    auto *list = dynamic_cast<TMCheckListBox *>(sender);
    auto *dialog = list ? dynamic_cast<TMDialog *>(list->Owner()) : nullptr;
    // A click that clears the last check disables OK, so a report without columns can't be
    // confirmed that way.
    if (dialog && dialog->OKButton)
        dialog->OKButton->SetEnabled(list->CountChecked() > 0);
}

void TAnalyticPrint::PortraitButtonClick()
{
    // These are check buttons, so a click on the one already down would release it. Setting both
    // states here keeps exactly one down, which Run relies on when it reads only PortraitButton.
    if (m_frame.PortraitButton)
        m_frame.PortraitButton->SetDown(true);
    if (m_frame.LandscapeButton)
        m_frame.LandscapeButton->SetDown(false);
}

void TAnalyticPrint::LandscapeButtonClick()
{
    if (m_frame.LandscapeButton)
        m_frame.LandscapeButton->SetDown(true);
    if (m_frame.PortraitButton)
        m_frame.PortraitButton->SetDown(false);
}

void TAnalyticPrint::Run()
{
    if (!m_frame.MemoryDSet)
        return;
    TBusy filling(m_frame.FFilling, true);
    auto *dialog = Create<TMDialog>(&m_frame);
    // Runs on each way out, cancel included. The frame's pointers are cleared first, as the
    // buttons belong to the dialog's tool bar and would dangle once it is freed. Until then the
    // list and the buttons can still be read after ShowModal returns.
    const auto freeDialog = qScopeGuard([this, dialog] {
        m_frame.PortraitButton = nullptr;
        m_frame.LandscapeButton = nullptr;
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
    m_frame.LandscapeButton = bar->AddToolButton(QStringLiteral("Альбомная ориентация"), 31, nullptr, tbsCheck);
    m_frame.PortraitButton = bar->AddToolButton(QStringLiteral("Портретная ориентация"), 12, nullptr, tbsCheck);
    m_frame.LandscapeButton->OnClick = [this](QObject *) { LandscapeButtonClick(); };
    m_frame.PortraitButton->OnClick = [this](QObject *) { PortraitButtonClick(); };
    m_frame.PortraitButton->SetDown(true);
    auto *list = SetupControl(new TMCheckListBox(dialog), QStringLiteral("ListBox_%1").arg(2), dialog, alClient);
    // Each item keeps its TField as the attached object; the column loop below casts it back, so
    // nothing else may be attached here.
    for (TField *field : m_frame.MemoryDSet->FieldList())
        if (field->Visible() && field->Tag() != kServiceFieldTag)
            list->Items()->AddObject(field->DisplayLabel(), field);
    for (int i = 0; i < list->Items()->Count(); ++i)
        list->SetChecked(i, true);
    list->OnClickCheck = [this](QObject *sender) { ListClickCheck(sender); };
    if (dialog->ShowModal() != mrOk)
        return;

    const bool portrait = m_frame.PortraitButton->Down();
    std::unique_ptr<TTaskDModule> module(Create<TTaskDModule>(nullptr));
    auto *report = Create<TMXReport>(nullptr);
    report->LoadFromText(QString::fromUtf8(module->GetTemplate(portrait ? 0 : 1)));
    module.reset();
    TfrFields columns;
    QHash<QString, TfrField *> groups;
    TAnalyticFields *analyticFields = m_frame.AnalyticFields();
    for (int i = 0; i < list->Items()->Count(); ++i) {
        if (!list->Checked(i))
            continue;
        auto *field = static_cast<TField *>(list->Items()->Objects(i));
        if (!field)
            continue;
        TfrField column(field);
        if (field->FieldName() == QLatin1String("FIELD_GROUP"))
            column.MaxChars = 25;
        // A column takes the footer aggregate of the analytic field with its name; other columns
        // keep the default.
        if (const TAnalyticField *analytic = analyticFields ? analyticFields->FindByKey(field->FieldName()) : nullptr)
            column.Aggregate = FooterAggregate(analytic->FooterValueType());
        TMXReport::BuildHeaderTree(columns.Insert(column), columns, groups);
    }
    report->BuildBands(m_frame.MemoryDSet, columns, QStringLiteral("MasterHeader1"), QStringLiteral("MasterData1"),
                       QStringLiteral("MasterFooter1"), 12);
    if (TfrxComponent *title = report->FindReportObject(QStringLiteral("ReportTitle1"))) {
        // The title grows by 400 to make room: the picture starts at 90 and is 300 high, so it
        // ends at 390.
        title->Height += 400;
        auto picture = std::make_unique<TfrxPictureView>();
        picture->Name = QStringLiteral("Picture");
        picture->Left = 20;
        picture->Top = 90;
        picture->Width = 600;
        picture->Height = 300;
        title->Add(std::move(picture));
        TfrVariableValue chart;
        chart.Chart = m_frame.Chart;
        chart.ShowTitle = false;
        report->SetVariable(QStringLiteral("Picture"), chart);
    }
    // Has to be set before Show, or the filter memo would be prepared without its lines.
    report->OnBeforePrint = [this](TfrxComponent *component) { BeforePrint(component); };
    report->Show();
    // the report lives until its preview is closed, as the preview of the report library holds the caller
    if (QPointer<TfrxPreviewForm> preview = report->PreviewForm(); preview && preview->isVisible()) {
        // Hiding and destruction both end the loop, as a preview may do either on closing. Without
        // the visibility test above, the loop could wait for a Hide that has already happened.
        QEventLoop wait;
        TPreviewClosing closing(&wait);
        preview->installEventFilter(&closing);
        QObject::connect(preview.data(), &QObject::destroyed, &wait, &QEventLoop::quit);
        wait.exec();
        // The QPointer is null if the preview was destroyed meanwhile. Otherwise the preview may
        // outlive closing, a local object, and must let go of it.
        if (preview)
            preview->removeEventFilter(&closing);
    }
    Free(report);
}

void TAnalyticPrint::BeforePrint(TfrxComponent *component)
{
    // The handler is called for other components too; this test also justifies the static_cast
    // below.
    if (!IsFilterValueMemo(component))
        return;
    auto *memo = static_cast<TfrxMemoView *>(component);
    QStringList lines;
    const TAnalyticDateFields *dateFields = m_frame.AnalyticDateFields();
    const bool dated = m_frame.FAnalyticType == atDynamic || m_frame.FAnalyticType == atState ||
                       (m_frame.FAnalyticType == atGrouping && dateFields && dateFields->CountEnabled() > 0);
    TGroupingValues *grouping = m_frame.FValues->Grouping();
    if (dated && m_frame.FDateField) {
        const QVariant one = m_frame.DateOne ? m_frame.DateOne->Value() : QVariant();
        const QVariant two = m_frame.DateTwo ? m_frame.DateTwo->Value() : QVariant();
        // Equal ends collapse: two edits at D give "Caption: D", while D and E give "Caption: D -
        // E". Two missing edits count as equal.
        const QString line = one == two
            ? QStringLiteral("%1%2%3").arg(m_frame.FDateField->Caption(), QStringLiteral(": "), EditText(m_frame.DateOne))
            : QStringLiteral("%1: %2 - %3").arg(m_frame.FDateField->Caption(), EditText(m_frame.DateOne), EditText(m_frame.DateTwo));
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

// The temporary lives until Run returns, so the pointer captured by the report's and the buttons'
// handlers stays valid while they can fire.
void TTaskAnalyticFrame::Print() { TAnalyticPrint(*this).Run(); }

} // namespace kv
