#pragma once
// The text and SQL editor control: one QScintilla editor filling the control, plain or bound to a
// field, with SQL colouring on request and an editing tool bar (search, replace, non-printing
// characters, word wrap, clipboard) whose two toggles are remembered in the settings store.
#include "platform/ui/ControlProps.h"

#include <Qsci/qsciscintilla.h>

#include <QPointer>

class QsciLexerSQL;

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

// The inner editor: QScintilla as a control of the class library.
class TSynMemo : public TControlT<QsciScintilla> {
    Q_OBJECT
    KV_CONTROL_HEAD
public:
    explicit TSynMemo(TComponent *owner);
    KV_CONTROL_STORED_TESTS

    QString Text() const { return text(); }
    void SetText(const QString &t) { setText(t); }
    bool ReadOnly() const { return isReadOnly(); }
    void SetReadOnly(bool v) { setReadOnly(v); }
    void Clear() { clear(); }
    int SelStart() const;
    void SetSelStart(int pos);

    bool WordWrap() const { return wrapMode() != QsciScintilla::WrapNone; }
    void SetWordWrap(bool on);
    bool ShowSpecialChars() const;
    void SetShowSpecialChars(bool on);

    // Finds the next match by the options, selects it; false when there is none.
    bool Find(const TSearchOptions &options);
    // Replaces the selection when it is the current match, then finds the next one.
    bool ReplaceNext(const TSearchOptions &options);
    // Replaces every match (in the whole text); the number replaced. One undo step.
    int ReplaceAll(const TSearchOptions &options);

    TPopupMenu *PopupMenuOwned = nullptr;

protected:
    bool WidgetKey(QKeyEvent *e, bool press) override;
    QPalette::ColorRole ColorRole() const override { return QPalette::Base; }

private:
    int BytePos(int charPos) const;
    void SelectChars(int start, int length);
    void SelectionChars(int &start, int &end) const;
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
    bool SQLMemoSyn() const { return m_lexer != nullptr; }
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
    QsciLexerSQL *Highlighter() const { return m_lexer; }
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
    void ApplyLexerColors();
    void ApplyEditorLook();
    void LoadFromField();
    TAction *MakeAction(const QString &name, const QString &hint, const QString &shortCut, int image,
                        const std::function<void()> &run);

    TSynMemo *m_memo = nullptr;
    QsciLexerSQL *m_lexer = nullptr;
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
