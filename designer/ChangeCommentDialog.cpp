#include "designer/ChangeCommentDialog.h"

#include "components/BaseControls.h"
#include "platform/ui/ShortCuts.h"
#include "platform/ui/StdCtrls.h"

namespace kv {

TCommentDialog::TCommentDialog(TComponent *owner) : TMDialog(owner)
{
    SetName(QStringLiteral("CommentDialog"));
    // the window says what it asks for, not only the program's name
    SetCaption(QStringLiteral("Описание изменений"));
    // its placement is its own, whoever opens it
    SetTag(1111);
    SetBorderStyle(bsSizeToolWin);
    SetHeight(350);
    SetWidth(500);
    Constraints()->SetMinHeight(350);
    Constraints()->SetMinWidth(500);

    TopPanel = SetupControl(new TPanel(this), QStringLiteral("TopPanel"), this, alTop);
    TopPanel->SetHeight(70);
    TopPanel->SetCaption(QString());
    TopPanel->SetBevelOuter(bvNone);

    MessageLabel = new TBaseLabel(this);
    MessageLabel->SetName(QStringLiteral("MessageLabel"));
    MessageLabel->SetParent(TopPanel);
    MessageLabel->SetLeft(10);
    MessageLabel->SetTop(5);
    MessageLabel->SetWordWrap(true);
    MessageLabel->Font()->SetColor(clRed);
    MessageLabel->Font()->SetStyle(TFontStyles(fsBold));

    CheckBox = new TCheckBox(this);
    CheckBox->SetName(QStringLiteral("CheckBox"));
    CheckBox->SetParent(TopPanel);
    CheckBox->SetLeft(10);
    CheckBox->SetCaption(QStringLiteral("Сохранить предыдущую версию задачи"));
    CheckBox->SetHint(QStringLiteral("Сохраненную предыдущую версию задачи, можно в последствии восстановить"));
    CheckBox->SetShowHint(true);
    CheckBox->SetChecked(false);

    Memo = SetupControl(new TMemo(this), QStringLiteral("Memo"), this, alClient);
    Memo->SetScrollBars(ssBoth);
    // Enter belongs to the memo's lines: Ctrl+Enter confirms from the keyboard
    Memo->OnKeyDown = [this](QObject *, int &key, TShiftState shift) {
        if (key == vkReturn && (shift & ssCtrl) && OKButton && OKButton->Enabled()) {
            key = 0;
            OKButton->Click();
        }
    };
    if (OKButton) {
        OKButton->SetHint(QStringLiteral("Сохранить задачу с этим описанием изменений (Ctrl+Enter)"));
        OKButton->SetShowHint(true);
    }
}

void TCommentDialog::ArrangeControls()
{
    if (!TopPanel || !MessageLabel || !CheckBox)
        return;
    MessageLabel->SetWidth(Width() - MessageLabel->Left() - 20);
    TopPanel->SetHeight(MessageLabel->Height() + CheckBox->Height() + 20);
    CheckBox->SetTop(MessageLabel->Height() + 12);
    CheckBox->SetWidth(MessageLabel->Width());
}

void TCommentDialog::Resizing(TWindowState state)
{
    TMDialog::Resizing(state);
    ArrangeControls();
}

bool TCommentDialog::Execute(const QString &title, QString &text)
{
    MessageLabel->SetCaption(QStringLiteral("В задачу <%1> были внесены изменения. При необходимости введите описание "
                                            "изменений и укажите нужно ли сохранить предыдущую версию задачи.")
                                 .arg(title));
    Memo->SetText(QStringLiteral("<введите описание изменений>\n\n[список измененных объектов]\n\n") + text);
    SetActiveControl(Memo);
    Load();
    ArrangeControls();
    if (ShowModal() != mrOk)
        return false;
    text = Memo->Text();
    return true;
}

bool TCommentDialog::KeepPreviousVersion() const { return CheckBox->Checked(); }

} // namespace kv
