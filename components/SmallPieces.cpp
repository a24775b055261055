#include "components/SmallPieces.h"

#include "foundation/Save.h"
#include "platform/core/Notifier.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QScreen>
#include <QPointer>

namespace kv {

namespace {
class TPopupFocusKeepsText : public QObject {
public:
    explicit TPopupFocusKeepsText(TCustomEdit *edit) : QObject(edit), m_edit(edit) {}

protected:
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        if (watched == m_edit && e->type() == QEvent::FocusIn &&
            static_cast<QFocusEvent *>(e)->reason() == Qt::PopupFocusReason && m_edit->AutoSelect()) {
            m_edit->SetAutoSelect(false);
            QPointer<TCustomEdit> edit(m_edit);
            QMetaObject::invokeMethod(this, [edit] {
                if (edit)
                    edit->SetAutoSelect(true);
            }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    TCustomEdit *m_edit;
};

// The list of earlier names under the name's edit: Enter there is the user's Enter on the dialog (the name as
// it stands, or the entry he moved to with the arrows), not a key the list keeps for itself; and the list opens
// above the edit where below it would cover the dialog's buttons.
class TNameListKeys : public QObject {
public:
    explicit TNameListKeys(TCreateDialog *dialog) : QObject(dialog), m_dialog(dialog) {}

protected:
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        auto *popup = qobject_cast<QAbstractItemView *>(watched);
        if (!popup)
            return false;
        if (e->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(e)->key();
            if (key != Qt::Key_Return && key != Qt::Key_Enter)
                return false;
            const QModelIndex current = popup->currentIndex();
            const bool chosen = current.isValid() && popup->selectionModel() && popup->selectionModel()->isSelected(current);
            const QString entry = chosen ? current.data(Qt::DisplayRole).toString() : QString();
            popup->hide();
            if (chosen)
                m_dialog->Edit->SetText(entry);
            if (m_dialog->OKButton && m_dialog->OKButton->Enabled())
                m_dialog->OKButton->Click();
            return true;
        }
        if ((e->type() == QEvent::Show || e->type() == QEvent::Move || e->type() == QEvent::Resize) && !m_placing) {
            QWidget *buttons = m_dialog->BPanel ? m_dialog->BPanel->Widget() : nullptr;
            QWidget *edit = m_dialog->Edit->Widget();
            if (!buttons || !buttons->isVisible())
                return false;
            const QRect panel(buttons->mapToGlobal(QPoint(0, 0)), buttons->size());
            if (!popup->geometry().intersects(panel))
                return false;
            const int top = edit->mapToGlobal(QPoint(0, 0)).y() - popup->height();
            const QScreen *screen = edit->screen();
            if (screen && top < screen->availableGeometry().top())
                return false;
            m_placing = true;
            popup->move(popup->x(), top);
            m_placing = false;
        }
        return false;
    }

private:
    TCreateDialog *m_dialog;
    bool m_placing = false;
};
} // namespace

TCheckBoxDialog::TCheckBoxDialog(TComponent *owner) : TMDialog(owner)
{
    SetClientWidth(220);
    SetClientHeight(75);
    CheckBox = new TCheckBox(this);
    CheckBox->SetName(QStringLiteral("CheckBox"));
    CheckBox->SetCaption(QString());
    CheckBox->SetBounds(10, 11, ClientWidth() - 20, 17);
    CheckBox->SetParent(this);
    SetActiveControl(CheckBox);
}

bool TCheckBoxDialog::Execute(bool initialState)
{
    CheckBox->SetChecked(initialState);
    return ShowModal() == mrOk;
}

TCreateDialog::TCreateDialog(TComponent *owner, const QString &caption, const QString &name)
    : TMDialog(owner), m_mru(new QStringListModel(this))
{
    if (!name.isEmpty())
        SetName(name);
    if (!caption.isEmpty())
        SetCaption(caption);
    SetClientWidth(465);
    SetClientHeight(75);
    m_storeKind = DefaultSaveType();

    Label = new TLabel(this);
    Label->SetName(QStringLiteral("Label"));
    Label->SetCaption(QStringLiteral("Наименование"));
    Label->SetBounds(8, 12, 90, Label->Height());
    Label->SetParent(this);

    Edit = new TBaseEdit(this);
    Edit->SetName(QStringLiteral("Edit"));
    Edit->SetBounds(100, 8, 240, 21);
    Edit->SetText(QString());
    Edit->SetParent(this);
    auto *completer = new QCompleter(m_mru, this);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    Edit->setCompleter(completer);
    completer->popup()->installEventFilter(new TNameListKeys(this));
    // The first letter is upper-cased as it is typed, in the key itself: setting the text afterwards
    // would fight the completer over the text and the cursor.
    Edit->OnKeyPress = [this](QObject *, QChar &key) {
        const int at = Edit->hasSelectedText() ? Edit->selectionStart() : Edit->cursorPosition();
        if (UpperFirst && at == 0 && key.isLower())
            key = key.toUpper();
    };
    // The completer's list closing gives the focus back to the edit; selecting the text then (as on
    // entering the edit) would make the next key replace all that was typed.
    Edit->installEventFilter(new TPopupFocusKeepsText(Edit));

    CheckBox = new TCheckBox(this);
    CheckBox->SetName(QStringLiteral("CheckBox"));
    CheckBox->SetCaption(QStringLiteral("Вложенную папку"));
    CheckBox->SetBounds(350, 11, 110, 17);
    CheckBox->SetParent(this);
    SetActiveControl(Edit);
    if (!name.isEmpty())
        Load(); // placement under the new name
}

TCreateDialog::~TCreateDialog()
{
    if (m_storeKind != stNone && !m_key.isEmpty()) {
        TStringList list;
        list.Assign(m_mru->stringList());
        TSave s(this, m_storeKind, m_key);
        s.WriteString(QStringLiteral("MRUList"), list.CommaText());
    }
}

void TCreateDialog::RememberName(const QString &name)
{
    if (name.isEmpty())
        return;
    QStringList l = m_mru->stringList();
    l.removeAll(name);
    l.prepend(name);
    while (l.size() > 20)
        l.removeLast();
    m_mru->setStringList(l);
}

bool TCreateDialog::Execute(bool showNestedBox)
{
    if (m_storeKind != stNone) {
        m_key = GetSaveKey(this);
        TSave s(this, m_storeKind, m_key);
        const QString text = s.ReadString(QStringLiteral("MRUList"), QString());
        if (!text.isEmpty()) {
            TStringList list;
            list.SetCommaText(text);
            m_mru->setStringList(list.ToStringList());
        }
    }
    CheckBox->SetVisible(showNestedBox);
    if (!showNestedBox)
        Edit->SetWidth(357);
    FitCaptions();
    const bool ok = ShowModal() == mrOk;
    if (ok)
        RememberName(Edit->Text());
    return ok;
}

void TCreateDialog::FitCaptions()
{
    // the texts callers give the label and the check box are measured in the dialog's font: each control
    // as wide as its text, the edit and the box pushed right as far as that takes, the dialog wider if needed
    const int gap = 8;
    Label->SetWidth(std::max(Label->Width(), Label->sizeHint().width()));
    Edit->SetLeft(std::max(Edit->Left(), Label->Left() + Label->Width() + gap));
    int right = Edit->Left() + Edit->Width();
    if (CheckBox->Visible()) {
        CheckBox->SetLeft(std::max(CheckBox->Left(), right + gap + 2));
        CheckBox->SetWidth(std::max(CheckBox->Width(), CheckBox->sizeHint().width()));
        CheckBox->SetHeight(std::max(CheckBox->Height(), CheckBox->sizeHint().height()));
        right = CheckBox->Left() + CheckBox->Width();
    }
    if (right + gap > ClientWidth())
        SetClientWidth(right + gap);
}

bool TCreateDialog::CloseQuery()
{
    if (ModalResult() == mrOk && Edit->Text().isEmpty()) {
        NotifyError(QStringLiteral("Введите данные"));
        return false;
    }
    return TMDialog::CloseQuery();
}

} // namespace kv
