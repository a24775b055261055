#pragma once
// The text and SQL editor control: one text editor of the views module filling the control, plain or bound
// to a field, with SQL colouring on request and an editing tool bar (search, replace, non-printing
// characters, word wrap, clipboard) whose two toggles are remembered in the settings store.
#include "platform/ui/ControlProps.h"
#include "platform/ui/ViewsModule.h"

#include <QPointer>

namespace kv {

class TActionList;
class TAction;
class TPopupMenu;
class TMToolBar;
class TDataSource;

// Options of one search or replace.
struct TSearchOptions {
    QString Text;
    QString ReplaceText;
    bool MatchCase = false;
    bool WholeWord = false;
    bool RegExp = false;
    bool Backwards = false;
    bool FromCaret = true; // else the whole text from its start (or end, backwards)
};

// The SQL colours of the program's editors on a paper: comments silver, key words lime, bind variables light
// red and blanks green, the rest in the text colour, in a fixed-pitch font.
views::TSqlColours SqlColours(const QColor &paper, const QColor &text);

// The inner editor: the views module's text editor filling a control of the class library, whose
// events (keys, mouse, focus, context menu) are the control's own.
class TSynMemo : public TControlT<QWidget>, private views::ITextEditorHost {
    Q_OBJECT
    KV_CONTROL_HEAD
public:
    explicit TSynMemo(TComponent *owner);
    ~TSynMemo() override;
    KV_CONTROL_STORED_TESTS

    QString Text() const { return m_editor->Text(); }
    void SetText(const QString &t) { m_editor->SetText(t); }
    bool ReadOnly() const { return m_editor->ReadOnly(); }
    void SetReadOnly(bool v) { m_editor->SetReadOnly(v); }
    void Clear() { m_editor->Clear(); }
    int SelStart() const { return m_editor->CaretPosition(); }
    void SetSelStart(int pos) { m_editor->SetCaretPosition(pos); }

    bool WordWrap() const { return m_editor->WordWrap(); }
    void SetWordWrap(bool on) { m_editor->SetWordWrap(on); }
    bool ShowSpecialChars() const { return m_editor->SpecialCharsVisible(); }
    void SetShowSpecialChars(bool on) { m_editor->SetSpecialCharsVisible(on); }

    // Finds the next match by the options, selects it; false when there is none.
    bool Find(const TSearchOptions &options);
    // Replaces the selection when it is the current match, then finds the next one.
    bool ReplaceNext(const TSearchOptions &options);
    // Replaces every match (in the whole text); the number replaced. One undo step.
    int ReplaceAll(const TSearchOptions &options);

    // The editor inside, made by the views module.
    views::ITextEditor *Editor() const { return m_editor; }

    TPopupMenu *PopupMenuOwned = nullptr;

protected:
    bool WidgetKey(QKeyEvent *e, bool press) override;
    QPalette::ColorRole ColorRole() const override { return QPalette::Base; }
    bool event(QEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    // The text changed, typed or set.
    virtual void TextChanged() {}

private:
    bool EditorKey(QKeyEvent *e, bool press) override;
    void EditorMouse(QMouseEvent *e) override;
    void EditorEnterLeave(bool enter) override;
    bool EditorContextMenu(QContextMenuEvent *e) override;
    void EditorFocus(bool in) override;
    void EditorTextChanged() override;

    views::ITextEditor *m_editor;
};

class TSQLMemo : public TControlT<QWidget> {
    Q_OBJECT
public:
    enum TMemoType { etMemo, etDBMemo };
    Q_ENUM(TMemoType)

private:
    KV_CONTROL_HEAD
    Q_PROPERTY(kv::ui::TBorderStyle BorderStyle READ BorderStyle WRITE SetBorderStyle)
    Q_PROPERTY(bool SQLMemoSyn READ SQLMemoSyn WRITE SetSQLMemoSyn)
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)
    Q_PROPERTY(TMemoType MemoType READ MemoType WRITE SetMemoType)
    Q_PROPERTY(QString DataField READ DataField WRITE SetDataField)
    KV_P_Align
    KV_P_Visible
    Q_PROPERTY(bool Editing READ Editing WRITE SetEditing)
    Q_PROPERTY(kv::TColor Color READ Color WRITE SetColor)
    Q_PROPERTY(kv::TColor FontColor READ FontColor WRITE SetFontColor)

public:
    explicit TSQLMemo(TComponent *owner);
    ~TSQLMemo() override;

    TBorderStyle BorderStyle() const;
    void SetBorderStyle(TBorderStyle v);
    bool SQLMemoSyn() const { return m_syn; }
    void SetSQLMemoSyn(bool on);
    bool ReadOnly() const;
    void SetReadOnly(bool v);
    TMemoType MemoType() const { return m_memoType; }
    void SetMemoType(TMemoType t);
    TDataSource *DataSource() const { return m_dataSource; }
    void SetDataSource(TDataSource *ds);
    void Notification(TComponent *component, TOperation operation) override;
    QString DataField() const { return m_dataField; }
    void SetDataField(const QString &f);
    bool Editing() const { return m_editing; }
    void SetEditing(bool on);
    TColor Color() const;
    void SetColor(TColor c);
    TColor FontColor() const;
    void SetFontColor(TColor c);

    // The inner editor (null until the memo has a parent).
    TSynMemo *Memo() const { return m_memo; }
    QString Text() const;
    void SetText(const QString &t);
    int SelStart() const;
    void SetSelStart(int pos);

    void SetParent(TWinControl *parent) override;
    void SetEnabled(bool v) override;
    void SetFocus();

    // Editing commands (the tool bar's actions).
    void SearchActionExecute(QObject *sender);
    void SearchNextActionExecute(QObject *sender);
    void SearchPrevActionExecute(QObject *sender);
    void ReplaceActionExecute(QObject *sender);
    void SpaceActionExecute(QObject *sender);
    void WordWrapActionExecute(QObject *sender);

    // The options of the last search (what find-next repeats).
    TSearchOptions &SearchOptions() { return m_search; }
    TMToolBar *ToolBar() const { return m_toolBar; }
    TActionList *ActionList() const { return m_actionList; }

protected:
    // Repeats the last search forwards or backwards from the caret.
    void FindAgain(bool backwards);
    bool WidgetKey(QKeyEvent *e, bool press) override;

private:
    void ApplyEditorLook();
    void ShowFindDialog(bool replace);
    void LoadFromField();
    TAction *MakeAction(const QString &name, const QString &hint, const QString &shortCut, int image,
                        const std::function<void()> &run);

    TSynMemo *m_memo = nullptr;
    bool m_syn = false;
    TMemoType m_memoType = etMemo;
    TDataSource *m_dataSource = nullptr;
    QString m_dataField;
    bool m_editing = false;
    bool m_readOnly = false;
    TBorderStyle m_borderStyle = bsNone;
    TColor m_color = clBlack;
    TColor m_fontColor = clAqua;
    QString m_key;
    TActionList *m_actionList = nullptr;
    TMToolBar *m_toolBar = nullptr;
    TAction *m_spaceAction = nullptr;
    TAction *m_wordWrapAction = nullptr;
    TPopupMenu *m_menu = nullptr;
    TSearchOptions m_search;
};

} // namespace kv
