#include "components/BaseForms.h"

#include "components/ControlHelpers.h"
#include "foundation/Save.h"
#include "platform/core/Notifier.h"

#include <algorithm>

namespace kv {

namespace {
// a kept window is never smaller than this (nor than its designed size or the desk): room for its title, a pane
// and its buttons
constexpr int kLeastWidth = 400, kLeastHeight = 300;
} // namespace

void TFormDefaultOptions::Assign(TPersistent *source)
{
    if (auto *o = qobject_cast<TFormDefaultOptions *>(source)) {
        m_width = o->m_width;
        m_height = o->m_height;
        return;
    }
    TPersistent::Assign(source);
}

// ---- TMForm ----

TMForm::TMForm(TComponent *owner) : TForm(owner), m_defaultOptions(std::make_unique<TFormDefaultOptions>())
{
    m_saveKind = DefaultSaveType();
    SetColor(clBtnFace);
    SetKeyPreview(true);
    SetClientWidth(688);
    SetClientHeight(453);
    if (Caption().isEmpty())
        SetCaption(Application()->Title());
}

TMForm::~TMForm()
{
    // a window deleted straight (not freed) had no destroy notification: its placement is kept all the same, or
    // what the program sized at the opening would be lost and the next opening would stand elsewhere
    if (m_destroyNotified)
        return;
    try {
        SavePlacement();
    } catch (const std::exception &e) {
        NotifyError(QString::fromUtf8(e.what()));
    }
}

void TMForm::AfterConstruction()
{
    Load();
    TForm::AfterConstruction();
}

void TMForm::Load()
{
    if (m_saveKind == stNone)
        return;
    m_key = GetSaveKey(this);
    m_save = std::make_unique<TSave>(this, m_saveKind, m_key);
    TSave &s = *m_save;

    // a kept placement stays on the desktop there is now: a window never larger than it nor lying outside it
    const QRect desk = DeskRect();
    if (m_saveIni && Sizeable()) {
        const int defW = m_defaultOptions->Width() ? m_defaultOptions->Width() : Width();
        const int defH = m_defaultOptions->Height() ? m_defaultOptions->Height() : Height();
        const int w = s.ReadWithin(QStringLiteral("Width"), defW,
                                   std::max(std::min({kLeastWidth, defW, desk.width()}), Constraints()->MinWidth()), desk.width());
        const int h = s.ReadWithin(QStringLiteral("Height"), defH,
                                   std::max(std::min({kLeastHeight, defH, desk.height()}), Constraints()->MinHeight()), desk.height());
        SetBounds(Left(), Top(), w, h);
    }
    const int screenW = Screen()->Width(), screenH = Screen()->Height();
    int top = (screenH - Height()) / 2;
    int left = (screenW - Width()) / 2;
    if (m_location != flScreenCenter) {
        TCustomForm *main = Application()->MainForm();
        if (main && main != this) {
            top = main->Top() + (main->ClientHeight() - ClientHeight()) / 2;
            left = main->Left() + (main->ClientWidth() - ClientWidth()) / 2;
        }
        if (m_saveIni && m_location == flDefault) {
            top = s.ReadInteger(QStringLiteral("Top"), top);
            left = s.ReadInteger(QStringLiteral("Left"), left);
        }
        // remembered or centred on a smaller main window: the whole window on the desk
        top = Within(top, desk.top(), desk.bottom() + 1 - std::min(Height(), desk.height()));
        left = Within(left, desk.left(), desk.right() + 1 - std::min(Width(), desk.width()));
    }
    SetBounds(left, top, Width(), Height());
    const int state = s.ReadInteger(QStringLiteral("Status"), 0);
    if (state >= wsNormal && state <= wsMaximized)
        SetWindowState(TWindowState(state));
}

void TMForm::SavePlacement()
{
    if (m_saveKind == stNone || !m_saveIni || !Sizeable() || !m_save)
        return;
    TSave &s = *m_save;
    const TWindowState state = WindowState();
    if (state == wsNormal) {
        if (m_location == flDefault) {
            s.WriteInteger(QStringLiteral("Top"), Top());
            s.WriteInteger(QStringLiteral("Left"), Left());
        }
        s.WriteInteger(QStringLiteral("Width"), Width());
        s.WriteInteger(QStringLiteral("Height"), Height());
    }
    // A form closed minimized opens maximized.
    s.WriteInteger(QStringLiteral("Status"), state == wsMinimized ? int(wsMaximized) : int(state));
}

void TMForm::DoDestroy()
{
    m_destroyNotified = true;
    try {
        SavePlacement();
    } catch (const std::exception &e) {
        Application()->ShowException(e);
    }
    TForm::DoDestroy();
}

// ---- TMDialog ----

TMDialog::TMDialog(TComponent *owner) : TMForm(owner)
{
    SetBorderStyle(bsToolWindow);
    SetPosition(poScreenCenter);
    SetClientWidth(539);
    SetClientHeight(297);

    BPanel = new TPanel(this);
    SetupControl(BPanel, QStringLiteral("BPanel"), this, alBottom);
    BPanel->SetCaption(QString());
    BPanel->SetHeight(36);

    OKButton = new TButton(this);
    OKButton->SetName(QStringLiteral("OKButton"));
    OKButton->SetParent(BPanel);
    OKButton->SetBounds(10, 6, 80, 24);
    OKButton->SetCaption(QStringLiteral("ОК"));
    OKButton->SetDefault(true);
    OKButton->SetModalResult(mrOk);

    CancelButton = new TButton(this);
    CancelButton->SetName(QStringLiteral("CancelButton"));
    CancelButton->SetParent(BPanel);
    CancelButton->SetBounds(100, 6, 80, 24);
    CancelButton->SetCaption(QStringLiteral("Отмена"));
    CancelButton->SetCancel(true);
    CancelButton->SetModalResult(mrCancel);

    // The panel takes its new width after the form's own size notification; lay out again then.
    BPanel->OnResize = [this](QObject *) { AlignButtons(); };
    AlignButtons();
}

void TMDialog::Resizing(TWindowState state)
{
    AlignButtons();
    TMForm::Resizing(state);
}

void TMDialog::AlignButtons()
{
    if (!BPanel || !OKButton || !CancelButton)
        return;
    if (CancelButton->Visible()) {
        PlaceDialogButtons(BPanel, OKButton, CancelButton);
        return;
    }
    const int pw = BPanel->Width();
    OKButton->SetTop(BPanel->Height() / 2 - OKButton->Height() / 2);
    CancelButton->SetTop(OKButton->Top());
    switch (DialogButtonsAlign()) {
    case 1:
        OKButton->SetLeft(pw / 2 - OKButton->Width() / 2);
        OKButton->SetCancel(true);
        break;
    case 2:
        OKButton->SetLeft(pw - 90);
        OKButton->SetCancel(true);
        break;
    default: break;
    }
}

void PlaceDialogButton(TControl *panel, TControl *ok)
{
    if (!panel || !ok)
        return;
    ok->SetTop(panel->Height() / 2 - ok->Height() / 2);
    switch (DialogButtonsAlign()) {
    case 1: ok->SetLeft(panel->Width() / 2 - 40); break;
    case 2: ok->SetLeft(panel->Width() - 90); break;
    default: break;
    }
}

void PlaceDialogButtons(TControl *panel, TControl *ok, TControl *cancel)
{
    if (!panel || !ok || !cancel)
        return;
    const int pw = panel->Width();
    ok->SetTop(panel->Height() / 2 - ok->Height() / 2);
    cancel->SetTop(ok->Top());
    switch (DialogButtonsAlign()) {
    // buttons wider than the usual 80 (a large font) keep the same gaps
    case 1:
        ok->SetLeft(pw / 2 - 20 - ok->Width());
        cancel->SetLeft(pw / 2 + 20);
        break;
    case 2:
        cancel->SetLeft(pw - 10 - cancel->Width());
        ok->SetLeft(cancel->Left() - 10 - ok->Width());
        break;
    default:
        // where they stand, Cancel clear of a widened OK
        cancel->SetLeft(std::max(cancel->Left(), ok->Left() + ok->Width() + 10));
        break;
    }
}

} // namespace kv
