/*
 * Draws and drives a one-line month and year chooser with an arrow button at either end and
 * drop-down menus on the month and year in between. The shared state is a month, a year and a
 * choice of first or last day, and GetDate and DisplayText derive the date and the text from these
 * on demand. Mouse and keyboard input goes through the DoXxxDown methods; the arrows step the
 * month themselves, while menu entries go through SetMonth and SetYear. A changed month or year
 * asks for a repaint first and then raises OnChange. The rectangle methods hold the layout that
 * painting, hit testing and tooltips share.
 */
#include "components/MonthYearBox.h"

#include "platform/core/Exceptions.h"
#include "platform/core/Notifier.h"

#include <QHelpEvent>
#include <QLocale>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QToolTip>

namespace kv {

TMonthYearBox::TMonthYearBox(TComponent *owner) : TControlT<QWidget>(owner)
{
    SetOwnPaint(true);
    InitColor(clWhite, false);
    SetBounds(Left(), Top(), 135, 21);
    setFocusPolicy(Qt::StrongFocus);
    SetTabStop(true);
}

// A month outside 1 to 12 gives 0, which also keeps the table index in range. February gets its
// extra day by the Gregorian rule: 2000 and 2024 have 29 days, 1900 has 28.
int TMonthYearBox::DaysThisMonth(int month, int year)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 0;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return days[month - 1] + (month == 2 && leap ? 1 : 0);
}

// Forms the Russian genitive that follows a day number. Months 3 and 8 end in a hard consonant and
// take an extra letter (март, марта); the others swap their last letter (январь, января; май,
// мая).
QString TMonthYearBox::GetAdjectiveMonth(int month)
{
    QString name = LongMonthName(month);
    if (name.isEmpty())
        return name;
    if (month == 3 || month == 8)
        return name + QStringLiteral("а");
    name.chop(1);
    return name + QStringLiteral("я");
}

// Returns an empty string when the range is acceptable, otherwise the message to show. Zero means
// that end is not set, so no span is checked then, but a year from 1 to 1899 is refused even if
// the other end is 0. The span may be at most 20: 2000 to 2020 passes, 2000 to 2021 is too long,
// and an end before the beginning reaches the last message.
QString TMonthYearBox::CompareYear(int b, int e)
{
    if (b >= 1 && b <= 1899)
        return QStringLiteral("Неправильно указан начальный год");
    if (e >= 1 && e <= 1899)
        return QStringLiteral("Неправильно указан конечный год");
    if (b == 0 || e == 0)
        return QString();
    if (e - b >= 21)
        return QStringLiteral("Указан слишком большой период");
    if (e - b >= 0 && b > 1899 && e > 1899)
        return QString();
    return QStringLiteral("Неправильно указан период");
}

TDateTime TMonthYearBox::GetDate() const
{
    // For February 2024 this gives day 29 with wdLast and day 1 otherwise. A month or year that
    // can't be encoded makes the result 0.
    const int day = m_whatDay == wdLast ? DaysThisMonth(m_month, m_year) : 1;
    TDateTime d = 0;
    if (!TryEncodeDate(m_year, m_month, day, d))
        return 0;
    return d;
}

void TMonthYearBox::SetDate(TDateTime date)
{
    if (date == m_lastDate)
        return;
    m_lastDate = date;
    int y = 0, m = 0, d = 0;
    DecodeDate(date, y, m, d);
    m_month = m;
    m_year = y;
    Invalidate();
    DoChange(this);
}

void TMonthYearBox::SetMonth(int m)
{
    if (m == m_month)
        return;
    // Clamps where the arrow buttons wrap: 0 becomes 1 and 13 becomes 12, with the year left
    // alone.
    m_month = m <= 0 ? 1 : (m > 12 ? 12 : m);
    Invalidate();
    DoChange(this);
}

void TMonthYearBox::SetYear(int y)
{
    if (y == m_year)
        return;
    m_year = std::clamp(y, 1900, 3000);
    Invalidate();
    DoChange(this);
}

void TMonthYearBox::SetWhatDay(TWhatDay w)
{
    if (w == m_whatDay)
        return;
    m_whatDay = w;
    Invalidate();
    DoChange(this);
}

void TMonthYearBox::SetColor(TColor c)
{
    if (c == TControl::Color())
        return;
    TControl::SetColor(c);
    Invalidate();
}

// Only the text changes here, not the date, so OnChange is not raised.
void TMonthYearBox::SetVisibleDay(bool v)
{
    if (v == m_visibleDay)
        return;
    m_visibleDay = v;
    Invalidate();
}

void TMonthYearBox::SetBeginYear(int y)
{
    if (y == m_beginYear)
        return;
    const QString msg = CompareYear(y, m_endYear);
    if (!msg.isEmpty()) {
        // The user sees the message, then the exception leaves the setter before the assignment,
        // so the old year stays in force.
        NotifyError(msg);
        throw EAbort();
    }
    m_beginYear = y;
}

void TMonthYearBox::SetEndYear(int y)
{
    if (y == m_endYear)
        return;
    const QString msg = CompareYear(m_beginYear, y);
    if (!msg.isEmpty()) {
        NotifyError(msg);
        throw EAbort();
    }
    m_endYear = y;
}

// With Russian month names, March 2024 reads "1 марта 2024" with the day shown and "март 2024 г."
// without it.
QString TMonthYearBox::DisplayText() const
{
    if (m_visibleDay) {
        const int day = m_whatDay == wdLast ? DaysThisMonth(m_month, m_year) : 1;
        return QStringLiteral("%1 %2 %3").arg(day).arg(GetAdjectiveMonth(m_month)).arg(m_year);
    }
    return QStringLiteral("%1 %2 г.").arg(LongMonthName(m_month)).arg(m_year);
}

QRect TMonthYearBox::LeftButtonRect() const
{
    // QRect built from two points includes both corners, hence the extra -1 here and in the
    // rectangles below. At the initial width of 135 the parts span 2-18 (left button), 19-74
    // (month), 75-115 (year) and 116-132 (right button), with no gap or overlap.
    const int t = 2, b = Height() - 2;
    return QRect(QPoint(2, t), QPoint(19 - 1, b - 1));
}
QRect TMonthYearBox::RightButtonRect() const
{
    const int t = 2, b = Height() - 2;
    return QRect(QPoint(Width() - 19, t), QPoint(Width() - 2 - 1, b - 1));
}
QRect TMonthYearBox::MonthRect() const { return QRect(QPoint(19, 2), QPoint(Width() - 60 - 1, Height() - 2 - 1)); }
QRect TMonthYearBox::YearRect() const
{
    return QRect(QPoint(Width() - 60, 2), QPoint(Width() - 19 - 1, Height() - 2 - 1));
}
QRect TMonthYearBox::TextRect() const { return QRect(QPoint(19, 2), QPoint(Width() - 19 - 1, Height() - 2 - 1)); }

bool TMonthYearBox::CanResize(int &newWidth, int &newHeight)
{
    // The width is fixed once the control sits in a window.
    if (Parent())
        newWidth = Width();
    return TControl::CanResize(newWidth, newHeight);
}

void TMonthYearBox::DoChange(QObject *sender)
{
    if (OnChange)
        OnChange(sender);
}

void TMonthYearBox::DoLeftButtonDown(QObject *sender)
{
    m_leftPressed = true;
    // January 2024 steps to 0 and becomes December 2023. Month and year are both settled before
    // any handler runs, and OnChange comes before OnLeftButtonDown.
    if (--m_month < 1) {
        m_month = 12;
        --m_year;
    }
    Invalidate();
    DoChange(sender);
    if (OnLeftButtonDown)
        OnLeftButtonDown(sender);
}

void TMonthYearBox::DoRightButtonDown(QObject *sender)
{
    m_rightPressed = true;
    if (++m_month > 12) {
        m_month = 1;
        ++m_year;
    }
    Invalidate();
    DoChange(sender);
    if (OnRightButtonDown)
        OnRightButtonDown(sender);
}

void TMonthYearBox::BuildMonthMenu()
{
    if (m_monthMenu)
        return;
    m_monthMenu = new QMenu(this);
    m_monthMenu->setObjectName(QStringLiteral("MonthMenu"));
    for (int m = 1; m <= 12; ++m) {
        QAction *a = m_monthMenu->addAction(LongMonthName(m));
        a->setCheckable(true);
        a->setData(m);
        // The control is the connection's context and the menu's parent, so both go away with it.
        connect(a, &QAction::triggered, this, [this, m] { SetMonth(m); });
    }
}

void TMonthYearBox::BuildYearMenu()
{
    if (m_yearMenu)
        return;
    // Unset limits get defaults that are stored in the fields, so later range checks use them too.
    // With both unset in 2024, the menu runs from 2015 to 2026, twelve entries.
    if (m_endYear == 0)
        m_endYear = QDate::currentDate().year() + 2;
    if (m_beginYear == 0)
        m_beginYear = m_endYear - 11;
    m_yearMenu = new QMenu(this);
    m_yearMenu->setObjectName(QStringLiteral("YearMenu"));
    for (int y = m_beginYear; y <= m_endYear; ++y) {
        QAction *a = m_yearMenu->addAction(QString::number(y));
        a->setCheckable(true);
        a->setData(y);
        connect(a, &QAction::triggered, this, [this, y] { SetYear(y); });
    }
}

void TMonthYearBox::DoMonthDown(QObject *)
{
    BuildMonthMenu();
    // The menu is kept between openings while the arrows or setters may move the month, so the
    // check marks are renewed each time.
    for (QAction *a : m_monthMenu->actions())
        a->setChecked(a->data().toInt() == m_month);
    // Right edge of the menu at the right edge of the month part, below the control.
    const QSize hint = m_monthMenu->sizeHint();
    const QPoint at = mapToGlobal(QPoint(MonthRect().right() + 1 - hint.width(), Height()));
    m_monthMenu->popup(at);
}

void TMonthYearBox::DoYearDown(QObject *)
{
    BuildYearMenu();
    for (QAction *a : m_yearMenu->actions())
        a->setChecked(a->data().toInt() == m_year);
    m_yearMenu->popup(mapToGlobal(QPoint(YearRect().left(), Height())));
}

void TMonthYearBox::ButtonUp()
{
    // Only the pressed look ends here; the month already changed on the press.
    m_leftPressed = m_rightPressed = false;
    Invalidate();
}

void TMonthYearBox::mousePressEvent(QMouseEvent *e)
{
    TControlT<QWidget>::mousePressEvent(e);
    if (IsDesigning() || e->button() != Qt::LeftButton)
        return;
    const QPoint p = e->position().toPoint();
    // The month and year areas are narrowed by 6 pixels on the side next to the buttons, so a
    // click that just misses an arrow opens no menu.
    if (LeftButtonRect().contains(p)) {
        SetFocus();
        DoLeftButtonDown(this);
    } else if (MonthRect().adjusted(6, 0, 0, 0).contains(p)) {
        SetFocus();
        DoMonthDown(this);
    } else if (YearRect().adjusted(0, 0, -6, 0).contains(p)) {
        SetFocus();
        DoYearDown(this);
    } else if (RightButtonRect().contains(p)) {
        SetFocus();
        DoRightButtonDown(this);
    }
}

void TMonthYearBox::mouseReleaseEvent(QMouseEvent *e)
{
    TControlT<QWidget>::mouseReleaseEvent(e);
    if (!IsDesigning() && e->button() == Qt::LeftButton)
        ButtonUp();
}

void TMonthYearBox::KeyDown(int &key, TShiftState shift)
{
    TWinControl::KeyDown(key, shift);
    if (IsDesigning())
        return;
    // An arrow key acts as a full click: the step, then the release, so the button doesn't stay
    // drawn as pressed. The key is passed by reference, and the caller gets 0 back once it is
    // used.
    if (key == 0x25) { // Left
        DoLeftButtonDown(this);
        ButtonUp();
        key = 0;
    } else if (key == 0x27) { // Right
        DoRightButtonDown(this);
        ButtonUp();
        key = 0;
    }
}

void TMonthYearBox::DoEnter()
{
    TWinControl::DoEnter();
    m_focused = true;
    Invalidate();
}

void TMonthYearBox::DoExit()
{
    TWinControl::DoExit();
    m_focused = false;
    Invalidate();
}

bool TMonthYearBox::event(QEvent *e)
{
    if (e->type() == QEvent::ToolTip) {
        auto *he = static_cast<QHelpEvent *>(e);
        if (LeftButtonRect().contains(he->pos()))
            QToolTip::showText(he->globalPos(), QStringLiteral("Предыдущий месяц"), this, LeftButtonRect());
        else if (RightButtonRect().contains(he->pos()))
            QToolTip::showText(he->globalPos(), QStringLiteral("Следующий месяц"), this, RightButtonRect());
        else
            QToolTip::hideText();
        // Tooltip events end here, also over the month and year, where a tip still showing is
        // hidden.
        return true;
    }
    return TControlT<QWidget>::event(e);
}

void TMonthYearBox::Paint()
{
    QPainter *p = Canvas()->Painter();
    if (!p)
        return;
    const QColor back = ColorToQColor(Color());
    // Sunken client edge.
    QStyleOptionFrame frame;
    frame.initFrom(this);
    frame.rect = rect();
    frame.lineWidth = 1;
    frame.state |= QStyle::State_Sunken;
    // The background goes first, since filling later would cover the frame, focus rectangle and
    // text.
    p->fillRect(rect(), back);
    style()->drawPrimitive(QStyle::PE_Frame, &frame, p, this);

    if (m_focused) {
        QStyleOptionFocusRect fr;
        fr.initFrom(this);
        fr.rect = TextRect();
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &fr, p, this);
    }
    QFont f = Font()->ToQFont();
    p->setFont(f);
    p->setPen(Enabled() ? QColor(Qt::black) : QColor(0x80, 0x80, 0x80));
    p->drawText(TextRect(), Qt::AlignCenter | Qt::TextSingleLine, DisplayText());

    const auto arrow = [&](const QRect &r, bool pressed, QStyle::PrimitiveElement pe) {
        QStyleOptionButton b;
        b.initFrom(this);
        b.rect = r;
        if (pressed)
            b.state |= QStyle::State_Sunken;
        else
            b.state |= QStyle::State_Raised;
        // The style greys the bevel and arrow by this flag, so it is cleared to match the
        // control's own Enabled state.
        if (!Enabled())
            b.state &= ~QStyle::State_Enabled;
        style()->drawControl(QStyle::CE_PushButtonBevel, &b, p, this);
        QStyleOption a;
        a.initFrom(this);
        a.rect = r.adjusted(3, 3, -3, -3);
        if (!Enabled())
            a.state &= ~QStyle::State_Enabled;
        style()->drawPrimitive(pe, &a, p, this);
    };
    arrow(LeftButtonRect(), m_leftPressed, QStyle::PE_IndicatorArrowLeft);
    arrow(RightButtonRect(), m_rightPressed, QStyle::PE_IndicatorArrowRight);
}

} // namespace kv
