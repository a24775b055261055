#pragma once
// Forms, frames, data modules, the application object and the screen object.
//
// Modal forms: ShowModal runs a nested QEventLoop until ModalResult becomes non-zero and
// CloseQuery agrees (a refusal resets ModalResult to 0). The check runs after the handler that set
// ModalResult returns, so a later assignment in the same handler wins (Close then ModalResult 1
// gives 1). Close on a modal form and the close box mean mrCancel. Enter presses the default
// button (or the focused button), Escape the first visible cancel button; without one, an Escape no
// control took closes a window of its own that has a close box (never the main form).
#include "platform/ui/ControlProps.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Menus.h"

#include <QEventLoop>
#include <QIcon>
#include <QPointer>
#include <QWidget>
#include <memory>

namespace kv {

class TButton;

enum TCloseAction { caNone, caHide, caFree, caMinimize };
using TCloseEvent = std::function<void(QObject *Sender, TCloseAction &Action)>;

class TCustomForm : public TControlT<QWidget> {
    Q_OBJECT
    KV_CONTROL_HEAD
    KV_P_Align
    Q_PROPERTY(bool AlphaBlend READ AlphaBlend WRITE SetAlphaBlend)
    Q_PROPERTY(int AlphaBlendValue READ AlphaBlendValue WRITE SetAlphaBlendValue)
    KV_P_Anchors
    KV_P_AutoSize
    Q_PROPERTY(kv::ui::TBorderIcons BorderIcons READ BorderIcons WRITE SetBorderIcons)
    Q_PROPERTY(kv::ui::TBorderStyle BorderStyle READ BorderStyle WRITE SetBorderStyle)
    KV_P_Caption
    Q_PROPERTY(int ClientHeight READ ClientHeight WRITE SetClientHeight)
    Q_PROPERTY(int ClientWidth READ ClientWidth WRITE SetClientWidth)
    KV_P_Color
    KV_P_Constraints
    KV_P_Enabled
    KV_P_Font
    Q_PROPERTY(kv::ui::TFormStyle FormStyle READ FormStyle WRITE SetFormStyle)
    Q_PROPERTY(bool KeyPreview READ KeyPreview WRITE SetKeyPreview)
    KV_P_ParentFont
    KV_P_PopupMenu
    Q_PROPERTY(kv::ui::TPosition Position READ Position WRITE SetPosition)
    KV_P_ShowHint
    KV_P_Visible
    Q_PROPERTY(kv::ui::TWindowState WindowState READ WindowState WRITE SetWindowState)
public:
    explicit TCustomForm(TComponent *owner = nullptr);
    ~TCustomForm() override;
    KV_CONTROL_STORED_TESTS

    // ---- window ----
    TBorderStyle BorderStyle() const { return m_borderStyle; }
    void SetBorderStyle(TBorderStyle v);
    TBorderIcons BorderIcons() const { return m_borderIcons; }
    void SetBorderIcons(TBorderIcons v);
    TPosition Position() const { return m_position; }
    void SetPosition(TPosition v) { m_position = v; }
    TWindowState WindowState() const;
    void SetWindowState(TWindowState v);
    TFormStyle FormStyle() const { return m_formStyle; }
    void SetFormStyle(TFormStyle v);
    bool KeyPreview() const { return m_keyPreview; }
    void SetKeyPreview(bool v) { m_keyPreview = v; }
    bool AlphaBlend() const { return m_alphaBlend; }
    void SetAlphaBlend(bool v);
    int AlphaBlendValue() const { return m_alphaBlendValue; }
    void SetAlphaBlendValue(int v);
    QIcon Icon() const { return Widget()->windowIcon(); }
    void SetIcon(const QIcon &icon) { Widget()->setWindowIcon(icon); }
    TWinControl *ActiveControl() const;
    void SetActiveControl(TWinControl *c);
    TMainMenu *Menu() const { return m_menu; }
    void SetMenu(TMainMenu *m);
    void Notification(TComponent *component, TOperation operation) override;

    // ---- showing and closing ----
    int ShowModal();
    bool IsModal() const { return m_modalLoop != nullptr; }
    int ModalResult() const { return m_modalResult; }
    void SetModalResult(int v);
    void Close();
    virtual bool CloseQuery();
    // Moves the focus to the next (or previous) focusable control after current.
    void SelectNext(TWinControl *current, bool forward = true);
    // Enter/Escape handling: the default and cancel buttons of the form.
    TButton *DefaultButton() const;
    TButton *CancelButton() const;

    TNotifyEvent OnCreate, OnDestroy, OnShow, OnHide, OnActivate, OnDeactivate;
    TCloseQueryEvent OnCloseQuery;
    TCloseEvent OnClose;

    // OnCreate (called by the creation helper after AfterConstruction).
    void AfterConstruction() override;
    void BeforeDestruction() override;
    virtual void DoCreate();
    virtual void DoDestroy();
    virtual void DoShow();
    virtual void DoHide();
    // Size change notification of dialogs (re-laying their buttons); runs before OnResize.
    virtual void Resizing(TWindowState state) {}

    bool WidgetClose() override;
    void WidgetShowHide(bool shown) override;
    bool WidgetKey(QKeyEvent *e, bool press) override;
    // A window of its own with a close box, other than the main form: Escape closes it.
    bool ClosesOnEscape() const;

    // Children sit on an inner client widget below the menu bar.
    QWidget *ClientWidget() const override { return m_client; }
    QRect ClientRect() const override;
    QRect AlignRect() const override;

protected:
    bool IsTopLevel() const override { return Parent() == nullptr; }
    bool FillsBackground() const override { return true; }
    void VisibleChanged() override;
    void CaptionChanged() override;
    void BoundsChanged(bool sizeChanged) override;
    bool eventFilter(QObject *obj, QEvent *ev) override;
    bool event(QEvent *e) override;

    // Where Position says (centred on the owner, the main form or the screen), the whole window on the
    // screen, its title bar included; a window that changes its size while shown calls it again.
    void PlaceOnScreen();

private:
    void LayoutClient();
    int MenuBarHeight() const;
    QWidget *m_client;
    void ApplyWindowFlags();
    void CheckModal();
    bool HandleDialogKey(QKeyEvent *ke, QObject *target);

    TBorderStyle m_borderStyle = bsSizeable;
    TBorderIcons m_borderIcons = TBorderIcons(biSystemMenu) | biMinimize | biMaximize;
    TPosition m_position = poDesigned;
    bool m_placed = false;
    TWindowState m_windowState = wsNormal;
    TFormStyle m_formStyle = fsNormal;
    bool m_keyPreview = false;
    bool m_alphaBlend = false;
    int m_alphaBlendValue = 255;
    TMainMenu *m_menu = nullptr;
    int m_modalResult = 0;
    QEventLoop *m_modalLoop = nullptr;
    bool m_checkQueued = false;
    bool m_created = false;
    bool m_shownOnce = false;
};

class TForm : public TCustomForm {
    Q_OBJECT
public:
    explicit TForm(TComponent *owner = nullptr) : TCustomForm(owner) {}
};

// A windowed container built in code: tab stop on, 320 x 240.
class TFrame : public TControlT<QWidget> {
    Q_OBJECT
    KV_CONTROL_HEAD
    KV_P_Align
    KV_P_Anchors
    KV_P_AutoSize
    KV_P_Color
    KV_P_Constraints
    KV_P_Enabled
    KV_P_Font
    KV_P_ParentColor
    KV_P_ParentFont
    KV_P_ParentShowHint
    KV_P_PopupMenu
    KV_P_ShowHint
    KV_P_TabOrder
    KV_P_TabStop
    KV_P_Visible
public:
    explicit TFrame(TComponent *owner = nullptr);
    KV_CONTROL_STORED_TESTS

protected:
    bool FillsBackground() const override { return !ParentColor(); }
};

// Non-visual container of components (sessions, image lists) owned by the application.
class TDataModule : public TNonVisualComponent {
    Q_OBJECT
public:
    explicit TDataModule(TComponent *owner = nullptr);
    ~TDataModule() override;
    TNotifyEvent OnCreate, OnDestroy;
    void AfterConstruction() override;
    void BeforeDestruction() override;
};

// Message box buttons and icons (the Windows values the system passes).
enum : int {
    MB_OK = 0x0, MB_OKCANCEL = 0x1, MB_YESNOCANCEL = 0x3, MB_YESNO = 0x4, MB_ICONERROR = 0x10,
    MB_ICONQUESTION = 0x20, MB_ICONWARNING = 0x30, MB_ICONINFORMATION = 0x40, MB_DEFBUTTON2 = 0x100,
    MB_DEFBUTTON3 = 0x200
};
enum : int { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

class TApplication : public QObject, public TComponent {
    Q_OBJECT
public:
    TApplication();
    ~TApplication() override;

    QString Title() const;
    void SetTitle(const QString &t);
    QIcon Icon() const { return m_icon; }
    void SetIcon(const QIcon &icon);
    QString ExeName() const;
    TCustomForm *MainForm() const { return m_mainForm; }
    void SetMainForm(TCustomForm *f) { m_mainForm = f; }

    // Creates a form owned by the application; the first one becomes the main form.
    template <class T> T *CreateForm()
    {
        T *f = kv::Create<T>(this);
        if (!m_mainForm)
            if (auto *cf = dynamic_cast<TCustomForm *>(f))
                m_mainForm = cf;
        return f;
    }
    // Shows the main form and runs the event loop until the main form closes or Terminate.
    int Run();
    void ProcessMessages();
    // Ends the program once the current message handling returns; also before Run.
    void Terminate();
    bool Terminated() const { return m_terminated; }

    // Shows what escaped an event handler: nothing for EAbort, the message otherwise (through the
    // notifier, so headless runs report on standard error).
    void HandleException(std::exception_ptr e);
    void ShowException(const std::exception &e);
    std::function<void(const std::exception &)> OnException;

    // Modal message box; returns IDOK, IDCANCEL, IDYES or IDNO.
    int MessageBox(const QString &text, const QString &caption, int flags);

    QString Hint() const { return m_hint; }
    void SetHint(const QString &h);
    TNotifyEvent OnHint;
    bool ShowHint() const { return m_showHint; }
    void SetShowHint(bool v);
    int HintPause() const { return m_hintPause; }
    void SetHintPause(int ms) { m_hintPause = ms; }

    // Idle work (action updates) now.
    void DoIdle();

private:
    QString m_title;
    QIcon m_icon;
    TCustomForm *m_mainForm = nullptr;
    bool m_terminated = false;
    bool m_running = false;
    QString m_hint;
    bool m_showHint = true;
    int m_hintPause = 500;
};

// The application object (created on first use; needs a QApplication).
TApplication *Application();

class TScreen {
public:
    // Screen-wide cursor; crDefault removes the override. Nested scopes restore what they saw.
    TCursor Cursor() const { return m_cursor; }
    void SetCursor(TCursor c);
    int Width() const;
    int Height() const;
    int PixelsPerInch() const;
    TCustomForm *ActiveForm() const;
    TWinControl *ActiveControl() const;
    int FormCount() const { return int(m_forms.size()); }
    TCustomForm *Forms(int index) const { return m_forms.value(index); }
    QStringList Fonts() const;

    void AddForm(TCustomForm *f) { m_forms.append(f); }
    void RemoveForm(TCustomForm *f) { m_forms.removeAll(f); }

private:
    TCursor m_cursor = crDefault;
    QList<TCustomForm *> m_forms;
};

TScreen *Screen();

// A hint window of one's own: a text box shown at a point on the info colour.
class THintWindow {
public:
    THintWindow();
    ~THintWindow();
    // The rectangle the text needs, wrapped at maxWidth (origin 0,0).
    QRect CalcHintRect(int maxWidth, const QString &text) const;
    // Shows the text in rect (screen coordinates).
    void ActivateHint(const QRect &rect, const QString &text);
    void ReleaseHandle();
    bool IsShown() const;
    QWidget *Widget() const;
    TColor Color() const { return m_color; }
    void SetColor(TColor c) { m_color = c; }

private:
    std::unique_ptr<QWidget> m_label;
    TColor m_color = clInfoBk;
};

// Message-box notifier for the program: kv::Notify shows a box (questions as Yes/No).
void InstallMessageBoxNotifier();

// The form that contains a control (walking parents), or null.
TCustomForm *GetParentForm(const TControl *control);

} // namespace kv
