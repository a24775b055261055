#pragma once
// The in-place editor of the data inspector: edits the value of the current row, shows the default
// button of the row's edit style and the item's extra buttons at its right edge, opens and closes
// the drop-downs (pick list, lookup grid, calendar, calculator, recent values), completes typed
// and pasted text against lists and hands every accepted change to the grid's edit text and edit
// key value, which the grid writes into the field when it commits the row.
#include "platform/grid/InspectorEditMask.h"
#include "platform/grid/InspectorPopups.h"
#include "platform/grid/InspectorTypes.h"

#include <QLineEdit>
#include <QPointer>
#include <QToolButton>
#include <vector>

namespace kv {

class TDBDataInspectorEh;
class TInspectorItemEh;

class TDBDataInspectorEditEh : public QLineEdit {
    Q_OBJECT
public:
    enum TEditStyle {
        esSimple, esEllipsis, esPickList, esDataList, esDateCalendar, esUpDown, esDropDown, esAltUpDown,
        esAltDropDown, esAltCalendar
    };
    Q_ENUM(TEditStyle)
    enum TUpDownButton { btNext, btPrev };

    explicit TDBDataInspectorEditEh(TDBDataInspectorEh *grid);
    ~TDBDataInspectorEditEh() override;

    TDBDataInspectorEh *Grid() const { return m_grid; }
    TInspectorItemEh *GetItem() const;
    TEditStyle EditStyle() const { return m_editStyle; }
    void SetEditStyle(TEditStyle style);
    QWidget *ActiveList() const { return m_activeList; }
    bool ListVisible() const { return m_listVisible; }
    bool DroppedDown() const { return m_listVisible; }
    void UpdateContents();
    void DropDown();
    void CloseUp(bool accept);
    void UpDownClick(TUpDownButton button);
    void ButtonDown(bool downButton);
    void LocateListText();
    bool CanDropCalculator() const;
    TEditButtonEh *GetEditButtonByShortCut(const QKeySequence &shortCut) const;
    bool IsValidPictureValue(const QString &) const { return true; }
    // The default button and the item's buttons at the right edge.
    QToolButton *DefaultButton() const { return m_buttons.empty() ? nullptr : m_buttons[0]; }
    int ButtonCount() const { return int(m_buttons.size()); }
    QToolButton *Button(int i) const { return m_buttons[size_t(i)]; }
    int ButtonsWidth() const { return m_buttonsWidth; }
    void EditButtonClick(int index);
    bool Modified() const { return isModified(); }
    void SetModified(bool v) { setModified(v); }
    // Accepts a text: the editor shows it and the grid's edit text follows.
    void AcceptText(const QString &text);
    // The value text of the editor (without mask literals that are not saved).
    QString ValueText() const;
    const TQtEditMask &Mask() const { return m_mask; }

    // The pop-ups (made on first use).
    TPopupListboxEh *PickList();
    TPopupMonthCalendarEh *Calendar();
    TPopupCalculatorEh *Calculator();
    TMRUListboxEh *MRUListControl();
    bool MRUListDroppedDown() const { return m_mruVisible; }
    void MRUListDropDown();
    void MRUListCloseUp(bool accept);
    int ImageIndex() const { return m_imageIndex; }

    // Key handling (called by keyPressEvent, and by the grid's tests of the real editor).
    bool HandleKeyDown(int key, Qt::KeyboardModifiers mods);
    bool HandleChar(QChar c);

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void keyReleaseEvent(QKeyEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void insertFromClipboard();
    bool event(QEvent *e) override;

private:
    void UpdateEditButtons();
    void LayoutButtons();
    void UpdateImageIndex();
    void UserChange();
    bool DoDropDownKeys(int key, Qt::KeyboardModifiers mods);
    bool TypeAhead(QChar c);
    void Paste();
    bool HasNotInListHandler() const;
    QWidget *PopupFor(TEditStyle style);
    void PlacePopup(QWidget *w, int width, int height);

    TDBDataInspectorEh *m_grid;
    TEditStyle m_editStyle = esSimple;
    QPointer<QWidget> m_activeList;
    bool m_listVisible = false;
    bool m_lockCloseList = false;
    bool m_noClickCloseUp = false;
    bool m_userTextChanged = false;
    bool m_mruVisible = false;
    int m_imageIndex = -1;
    int m_buttonsWidth = 0;
    QPointer<TPopupDataGridEh> m_dataList;
    TPopupListboxEh *m_pickList = nullptr;
    TPopupMonthCalendarEh *m_calendar = nullptr;
    TPopupCalculatorEh *m_calculator = nullptr;
    TMRUListboxEh *m_mruControl = nullptr;
    std::vector<QToolButton *> m_buttons;
    TQtEditMask m_mask;
};

} // namespace kv
