#pragma once
// A month of a year picked between two arrow buttons; a click on the month or the year opens a
// menu of months or years. Date gives the first or the last day of the chosen month.
#include "platform/core/SysUtils.h"
#include "platform/ui/ControlProps.h"

#include <QMenu>
#include <QPointer>

namespace kv {

class TMonthYearBox : public TControlT<QWidget> {
    Q_OBJECT
public:
    enum TWhatDay { wdFirst, wdLast };
    Q_ENUM(TWhatDay)

private:
    KV_CONTROL_HEAD
    Q_PROPERTY(int Month READ Month WRITE SetMonth)
    Q_PROPERTY(int Year READ Year WRITE SetYear)
    Q_PROPERTY(kv::TColor Color READ Color WRITE SetColor)
    Q_PROPERTY(TWhatDay WhatDay READ WhatDay WRITE SetWhatDay)
    Q_PROPERTY(double Date READ GetDate WRITE SetDate)
    KV_P_Visible
    KV_P_Enabled
    KV_P_Font
    Q_PROPERTY(int BeginYear READ BeginYear WRITE SetBeginYear)
    Q_PROPERTY(int EndYear READ EndYear WRITE SetEndYear)
    Q_PROPERTY(bool VisibleDay READ VisibleDay WRITE SetVisibleDay)

public:
    explicit TMonthYearBox(TComponent *owner);

    TNotifyEvent OnLeftButtonDown, OnRightButtonDown, OnChange;

    int Month() const { return m_month; }
    void SetMonth(int m);
    int Year() const { return m_year; }
    void SetYear(int y);
    TWhatDay WhatDay() const { return m_whatDay; }
    void SetWhatDay(TWhatDay w);
    TDateTime GetDate() const;
    void SetDate(TDateTime date);
    int BeginYear() const { return m_beginYear; }
    void SetBeginYear(int y);
    int EndYear() const { return m_endYear; }
    void SetEndYear(int y);
    bool VisibleDay() const { return m_visibleDay; }
    void SetVisibleDay(bool v);
    TColor Color() const { return TControl::Color(); }
    void SetColor(TColor c);

    static int DaysThisMonth(int month, int year);
    // Genitive month name used after a day number ("мая", "марта").
    static QString GetAdjectiveMonth(int month);
    // Empty when the pair of years is acceptable, else the message that refuses it.
    static QString CompareYear(int beginYear, int endYear);

    // The text shown between the buttons.
    QString DisplayText() const;

    // Layout rectangles (computed from the current size).
    QRect LeftButtonRect() const;
    QRect RightButtonRect() const;
    QRect MonthRect() const;
    QRect YearRect() const;
    QRect TextRect() const;

    QMenu *MonthMenu() const { return m_monthMenu; }
    QMenu *YearMenu() const { return m_yearMenu; }
    // Builds the menus without showing them (the menus are made on first use).
    void BuildMonthMenu();
    void BuildYearMenu();

    bool CanResize(int &newWidth, int &newHeight) override;
    void KeyDown(int &key, TShiftState shift) override;
    void DoEnter() override;
    void DoExit() override;

protected:
    virtual void DoLeftButtonDown(QObject *sender);
    virtual void DoMonthDown(QObject *sender);
    virtual void DoYearDown(QObject *sender);
    virtual void DoRightButtonDown(QObject *sender);
    virtual void DoChange(QObject *sender);

    void Paint() override;
    bool event(QEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    void ButtonUp();
    int m_month = 1;
    int m_year = 1900;
    TWhatDay m_whatDay = wdFirst;
    int m_beginYear = 0;
    int m_endYear = 0;
    bool m_visibleDay = false;
    bool m_leftPressed = false;
    bool m_rightPressed = false;
    bool m_focused = false;
    TDateTime m_lastDate = -1e300;
    QPointer<QMenu> m_monthMenu;
    QPointer<QMenu> m_yearMenu;
};

} // namespace kv
