#pragma once
// The data inspector's input helper: what the user does to the control, apart from its painting and its rows -
// edit texts read from and written to the fields, the current cell, the in-place editor and the items' own
// controls, keys, mouse clicks, drags and the wheel. The inspector keeps its interface and hands these on.
#include "platform/ui/UiTypes.h"

#include <QPoint>
#include <QRect>
#include <QString>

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
    explicit TDataInspectorInput(TDBDataInspectorEh &inspector) : m_view(inspector) {}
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
    void EditButtonClick();
    void ValEditButtonClick(QObject *sender, bool &handled);
    TEditButtonEh *AddButton(TInspectorItemEh *item, int tag);
    void TabTo(bool forward);
    void CheckBoxToggle();
    void KeyDown(int &key, TShiftState shift);
    void KeyPress(QChar &key);
    bool event(QEvent *e);
    bool eventFilter(QObject *watched, QEvent *e);
    void DoEnter();
    void DoExit();
    QString CellHintText(int col, int row) const;
    QPoint ButtonPt(const QRect &r, const TInspectorItemEh *item) const;
    void mousePressEvent(QMouseEvent *e);
    void mouseDoubleClickEvent(QMouseEvent *e);
    void MouseDown(QMouseEvent *e, bool dbl);
    void mouseMoveEvent(QMouseEvent *e);
    void mouseReleaseEvent(QMouseEvent *e);
    void wheelEvent(QWheelEvent *e);

private:
    TDBDataInspectorEh &m_view;
};

} // namespace kv
