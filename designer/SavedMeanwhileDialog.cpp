/*
 * Builds a modal question from a wrapped message and two radio choices, and reports the answer in
 * two steps. Execute puts in the text, lays the controls out and shows the window; after it
 * returns true, Choice reads the radio group. ArrangeControls also runs on each resize, because
 * the label's height changes with its width.
 */
#include "designer/SavedMeanwhileDialog.h"

#include "components/BaseControls.h"
#include "platform/ui/StdCtrls.h"

namespace kv {

TSavedMeanwhileDialog::TSavedMeanwhileDialog(TComponent *owner) : TMDialog(owner)
{
    SetName(QStringLiteral("SavedMeanwhileDialog"));
    SetCaption(QStringLiteral("Задача уже сохранена другим дизайнером"));
    SetTag(1111);
    SetBorderStyle(bsSizeToolWin);
    SetWidth(560);
    SetHeight(260);
    Constraints()->SetMinWidth(460);
    Constraints()->SetMinHeight(240);

    MessageLabel = new TBaseLabel(this);
    MessageLabel->SetName(QStringLiteral("MessageLabel"));
    MessageLabel->SetParent(this);
    MessageLabel->SetLeft(10);
    MessageLabel->SetTop(8);
    MessageLabel->SetWordWrap(true);
    MessageLabel->Font()->SetStyle(TFontStyles(fsBold));

    Group = new TRadioGroup(this);
    Group->SetName(QStringLiteral("Group"));
    Group->SetParent(this);
    Group->SetLeft(10);
    Group->SetCaption(QStringLiteral("Сохранить сделанное в этом окне"));
    Group->SetColumns(1);
    Group->Items()->Add(QStringLiteral("Как новую задачу рядом с сохранённой"));
    Group->Items()->Add(QStringLiteral("Выбранный объект в файл объекта (его можно загрузить в задачу потом)"));
    Group->SetItemIndex(0);
    OKButton->SetCaption(QStringLiteral("Сохранить"));
    CancelButton->SetCaption(QStringLiteral("Вернуться"));
    SetActiveControl(Group);
}

void TSavedMeanwhileDialog::ArrangeControls()
{
    // A resize that arrives before the constructor has made both controls finds null pointers here
    // and is skipped.
    if (!MessageLabel || !Group)
        return;
    const int width = ClientWidth() - 20;
    MessageLabel->SetWidth(width); // a wrapping label takes the height its text needs at that width
    Group->SetTop(MessageLabel->Top() + MessageLabel->Height() + 10);
    Group->SetWidth(width);
    Group->SetHeight(std::max(Group->sizeHint().height(), 70));
    // With the label at 8 and 40 high, the group starts at 58; at 70 high plus a panel of 35 the
    // window needs 173.
    const int wanted = Group->Top() + Group->Height() + 10 + (BPanel ? BPanel->Height() : 0);
    // The window only grows here, so a height the user has enlarged is kept.
    if (ClientHeight() < wanted)
        SetClientHeight(wanted);
}

void TSavedMeanwhileDialog::Resizing(TWindowState state)
{
    TMDialog::Resizing(state);
    ArrangeControls();
}

bool TSavedMeanwhileDialog::Execute(const QString &message)
{
    MessageLabel->SetCaption(message);
    ArrangeControls();
    return ShowModal() == mrOk;
}

TSavedMeanwhileDialog::TChoice TSavedMeanwhileDialog::Choice() const
{
    // Only index 1 gives ObjectFile; no selection (-1) counts as NewTask.
    return Group && Group->ItemIndex() == 1 ? ObjectFile : NewTask;
}

} // namespace kv
