#pragma once
// The data inspector's input helper: what the user does to the control, apart from its painting and its rows -
// edit texts read from and written to the fields, the current cell, the in-place editor and the items' own
// controls, keys, mouse clicks, drags and the wheel. The inspector keeps its interface and hands these on.
#include "platform/ui/UiTypes.h"

#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>

#include <functional>
#include <optional>

class QEvent;
class QMouseEvent;
class QWheelEvent;
class QWidget;

namespace kv {

class TDBDataInspectorEh;
class TEditButtonEh;
class TInspectorItemEh;

class TDataInspectorInput {
public:
    // leave moves the focus on from the control (forward or back) when a tab passes its last item.
    TDataInspectorInput(TDBDataInspectorEh &inspector, std::function<void(bool forward)> leave)
        : m_view(inspector), m_leave(std::move(leave))
    {
    }
    TDataInspectorInput(const TDataInspectorInput &) = delete;
    TDataInspectorInput &operator=(const TDataInspectorInput &) = delete;

    QString GetEditText(int col, int row);
    void SetEditText(int col, int row, const QString &text);
    int GetEditLimit() const;
    QString GetEditMask(int col, int row) const;
    bool CanEditAcceptKey(QChar key) const;
    bool CanEditModify();
    bool CanEditModifyText();
    void UpdateData();
    void FlushContents();
    bool SelectCell(int col, int row);
    void SetFocusCell(int col, int row);
    bool UseDefaultEditor() const;
    QWidget *GetActiveEdit() const;
    bool AcquireFocus();
    void UpdateCustomEdit();
    void InitCustomEdit(QWidget *control, TInspectorItemEh *item);
    bool EditorShowing() const;
    void ShowEditor();
    void HideEditor();
    void InvalidateEditor();
    // The editor's contents again after the data scrolled, the focus left where it is.
    void InvalidateEditorKeepingFocus();
    void EditButtonClick();
    void ValEditButtonClick(QObject *sender, bool &handled);
    TEditButtonEh *AddButton(TInspectorItemEh *item, int tag);
    void TabTo(bool forward);
    void CheckBoxToggle();
    void KeyDown(int &key, TShiftState shift);
    void KeyPress(QChar &key);
    // `inherited` is the control's own handling, for what the input leaves to it.
    bool event(QEvent *e, const std::function<bool(QEvent *)> &inherited);
    bool eventFilter(QObject *watched, QEvent *e, const std::function<bool(QObject *, QEvent *)> &inherited);
    void DoEnter();
    void DoExit();
    QString CellHintText(int col, int row) const;
    QPoint ButtonPt(const QRect &r, const TInspectorItemEh *item) const;
    void mousePressEvent(QMouseEvent *e);
    void mouseDoubleClickEvent(QMouseEvent *e);
    void MouseDown(QMouseEvent *e, bool dbl);
    void mouseMoveEvent(QMouseEvent *e, const std::function<void()> &inherited);
    void mouseReleaseEvent(QMouseEvent *e, const std::function<void()> &inherited);
    void wheelEvent(QWheelEvent *e);

    // The item's own control shown in the current cell, if any.
    QWidget *CurrentCustomEdit() const { return m_currentCustomEdit; }
    void ForgetCustomEdit() { m_currentCustomEdit = nullptr; }
    // The row a mouse press chose while the data set moved to the pressed record (-1: none).
    int NewMouseRow() const { return m_newMouseRow; }
    // Where the line of a row being resized with the mouse stands (none while no row is resized).
    std::optional<int> RowSizingLine() const { return m_sizing == 2 ? std::optional<int>(m_sizingPos) : std::nullopt; }

private:
    TDBDataInspectorEh &m_view;
    std::function<void(bool forward)> m_leave;
    QPointer<QWidget> m_currentCustomEdit;
    int m_currentCustomEditRow = -1, m_currentCustomEditCol = -1;
    // Column or row sizing with the mouse: 1 column, 2 row.
    int m_sizing = 0;
    int m_sizingIndex = -1;
    int m_sizingPos = 0;
    int m_sizingOfs = 0;
    int m_newMouseRow = -1;
    bool m_skipSetFocus = false;
    bool m_skipUpdateEditText = false;
    bool m_customControlKeyMode = false;
    bool m_forwardingKey = false;
    bool m_isURLCursor = false;
};

} // namespace kv
