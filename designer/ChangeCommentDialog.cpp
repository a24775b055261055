#include "designer/ChangeCommentDialog.h"

#include "components/BaseControls.h"
#include "platform/ui/ShortCuts.h"
#include "platform/ui/StdCtrls.h"

#include <QLabel>
#include <QScrollBar>
#include <QTextBlock>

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
    // the description's place is the empty first line: the hint stands there, grey, until something is typed
    DescriptionHint = new QLabel(QStringLiteral("<введите описание изменений>"), Memo->viewport());
    DescriptionHint->setObjectName(QStringLiteral("DescriptionHint"));
    DescriptionHint->setAttribute(Qt::WA_TransparentForMouseEvents);
    QObject::connect(Memo, &QPlainTextEdit::textChanged, DescriptionHint, [this] { PlaceDescriptionHint(); });
    QObject::connect(Memo->verticalScrollBar(), &QScrollBar::valueChanged, DescriptionHint, [this] { PlaceDescriptionHint(); });
    if (OKButton) {
        OKButton->SetHint(QStringLiteral("Сохранить задачу с этим описанием изменений (Ctrl+Enter)"));
        OKButton->SetShowHint(true);
    }
}

void TCommentDialog::PlaceDescriptionHint()
{
    const QTextBlock first = Memo->document()->firstBlock();
    const QRect line = Memo->cursorRect(QTextCursor(first));
    DescriptionHint->setFont(Memo->font());
    // the colour an empty box's placeholder has: the memo's text colour is the font's in every state, so its
    // disabled text is as dark as what is typed; on the viewport the label draws with the viewport's text role
    QPalette grey = DescriptionHint->palette();
    grey.setColor(DescriptionHint->foregroundRole(), Memo->palette().color(QPalette::PlaceholderText));
    DescriptionHint->setPalette(grey);
    DescriptionHint->adjustSize();
    DescriptionHint->move(line.left() + 1, line.top() + (line.height() - DescriptionHint->height()) / 2);
    DescriptionHint->setVisible(first.text().isEmpty());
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
    if (DescriptionHint)
        PlaceDescriptionHint();
}

bool TCommentDialog::Execute(const QString &title, QString &text, const QString &typedBefore)
{
    MessageLabel->SetCaption(QStringLiteral("В задачу <%1> были внесены изменения. При необходимости введите описание "
                                            "изменений и укажите нужно ли сохранить предыдущую версию задачи.")
                                 .arg(title));
    // a description typed for a save that did not go through comes back as it was left
    Memo->SetText(typedBefore.isEmpty() ? QStringLiteral("\n\n[список измененных объектов]\n\n") + text : typedBefore);
    Memo->moveCursor(QTextCursor::Start);
    SetActiveControl(Memo);
    Load();
    ArrangeControls();
    PlaceDescriptionHint();
    if (ShowModal() != mrOk)
        return false;
    text = Memo->Text();
    // no description typed: the comment starts with the list
    while (text.startsWith(QLatin1Char('\n')))
        text.remove(0, 1);
    return true;
}

bool TCommentDialog::KeepPreviousVersion() const { return CheckBox->Checked(); }

} // namespace kv
