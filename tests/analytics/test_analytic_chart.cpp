// The analytic chart: its settings, the information box (text indent, clamping, dragging with real
// mouse events on the chart view), clicks on series points, per-point colours and placeholders,
// axes in bands of the plot height, and the picture for printing.
#include "analytics/AnalyticChart.h"

#include <QApplication>
#include <QDate>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsTextItem>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QtCharts/QBarSet>
#include <QtCharts/QCategoryAxis>
#include <QtCharts/QChart>
#include <QtCharts/QLegend>
#include <QtCharts/QLegendMarker>
#include <QtCharts/QPieSeries>
#include <QtCharts/QPieSlice>
#include <QtCharts/QStackedBarSeries>
#include <gtest/gtest.h>
#include <cmath>

using namespace kv;
using namespace kv::chart;

namespace {

// A chart in a real, shown window. Plot and box geometry exist only after layout, so events are
// processed both before Refresh, to deliver the resize, and after it, to settle what Refresh
// queued. Tests read pixel positions only from then on.
struct ShownChart {
    TAnalyticChart chart;
    explicit ShownChart(int width = 640, int height = 420)
    {
        chart.resize(width, height);
        chart.show();
        QApplication::processEvents();
        chart.Refresh();
        QApplication::processEvents();
    }
    // Mouse events have to go to the viewport: a scroll-area view such as QGraphicsView receives
    // them there, in viewport coordinates.
    QWidget *View() const { return chart.Chart()->viewport(); }
    void Mouse(QEvent::Type type, QPoint at, Qt::MouseButton button = Qt::LeftButton,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // Follows Qt's rule for mouse events: a move carries no button of its own but lists the
        // held one, and a release no longer lists the button that went up. A drag handler that
        // looks at the held buttons would miss the moves otherwise.
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        QMouseEvent e(type, QPointF(at), QPointF(View()->mapToGlobal(at)), type == QEvent::MouseMove ? Qt::NoButton : button,
                      held, modifiers);
        // sendEvent delivers at once, so a test can check the drag state on its next line without
        // processing events.
        QApplication::sendEvent(View(), &e);
    }
    void Click(QPoint at, Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        Mouse(QEvent::MouseButtonPress, at, button, modifiers);
        Mouse(QEvent::MouseButtonRelease, at, button, modifiers);
        QApplication::processEvents();
    }
    // The box's text size as the layout measures it: lines × font height, the widest line.
    QSize TextSize(const QStringList &lines) const
    {
        // Callers pass the raw lines, without the indent that the layout puts in front of them;
        // the expected box sizes are built on that raw width.
        const QFontMetrics m(chart.Shape()->Font()->ToQFont());
        int w = 0;
        for (const QString &l : lines)
            w = std::max(w, m.horizontalAdvance(l));
        return QSize(w, int(lines.size()) * m.height());
    }
};

} // namespace

// Pins the state straight after construction, with no window shown and no data: the box exists
// with its own pair of axes but is switched off, and the chart holds no result series.
TEST(AnalyticChart, MadeAsTheResultsNeedIt)
{
    TAnalyticChart chart;
    ASSERT_NE(chart.Chart(), nullptr);
    EXPECT_EQ(chart.Chart()->Name(), QStringLiteral("Chart"));
    EXPECT_EQ(chart.Chart()->Align(), alClient);
    EXPECT_EQ(chart.Chart()->Owner(), &chart);
    // Read by name through the meta-object, so this fails if the property is renamed or its type
    // is no longer registered, even when the getter still works.
    EXPECT_EQ(chart.property("Shape").value<TChartShape *>(), chart.Shape());
    const TChartShape *box = chart.Shape();
    EXPECT_FALSE(box->Active());
    EXPECT_FALSE(box->MarksVisible());
    EXPECT_FALSE(box->ShowInLegend());
    EXPECT_EQ(box->Title(), QStringLiteral("Информация"));
    EXPECT_EQ(box->Color(), clInfoBk);
    EXPECT_EQ(box->Font()->Color(), clBlack);
    EXPECT_EQ(box->Alignment(), taLeftJustify);
    EXPECT_EQ(box->HorizAxis(), chart.FBoxHorzAxis);
    EXPECT_EQ(box->VertAxis(), chart.FBoxVertAxis);
    // The box has a fixed vertical scale of its own, 0 to 1000, independent of the values in the
    // result series.
    EXPECT_EQ(chart.FBoxVertAxis->Minimum(), 0);
    EXPECT_EQ(chart.FBoxVertAxis->Maximum(), 1000);
    EXPECT_FALSE(chart.FBoxHorzAxis->Visible());
    EXPECT_FALSE(chart.View3D());
    EXPECT_TRUE(chart.LegendVisible());
    EXPECT_EQ(chart.BottomAxis()->LabelsAngle(), 90);
    EXPECT_EQ(chart.SeriesCount(), 0) << "the box is not one of the result series";
    EXPECT_EQ(chart.FBoxLeft, 0);
    EXPECT_EQ(chart.FBoxTop, 0);
}

// Checks the text the box draws against the raw text it was given, in both drawing modes, and that
// the indent is derived afresh at each layout.
TEST(AnalyticChart, BoxTextIndent)
{
    ShownChart c;
    const QStringList raw = {QStringLiteral("Регион = Север"), QStringLiteral("Год = 2024")};
    // The text is set while the box is still inactive; the layout that the checks below see comes
    // with SetActive.
    c.chart.Shape()->SetText(raw);
    c.chart.Shape()->SetActive(true);
    // 2-D: one space in front of every line, no extra line
    EXPECT_EQ(c.chart.FBoxText, QStringLiteral(" Регион = Север\n Год = 2024"));
    EXPECT_EQ(c.chart.FBoxRawText, raw.join(QLatin1Char('\n')));
    EXPECT_EQ(c.chart.Shape()->Text(), (QStringList{QStringLiteral(" Регион = Север"), QStringLiteral(" Год = 2024")}));
    // a new layout starts again from the raw text
    c.chart.LayoutShape();
    // An indent applied to the already indented text would show two spaces here.
    EXPECT_EQ(c.chart.FBoxText, QStringLiteral(" Регион = Север\n Год = 2024"));

    // 3-D: a wider indent and empty lines at the end
    ShownChart wide(2125, 400);
    // The 3-D depth of 15 percent has to be in place before the text is laid out, since the indent
    // is computed from it.
    wide.chart.SetView3D(true);
    wide.chart.SetChart3DPercent(15);
    wide.chart.Shape()->SetText(raw);
    wide.chart.Shape()->SetActive(true);
    const QStringList lines = wide.chart.FBoxText.split(QLatin1Char('\n'));
    ASSERT_GT(lines.size(), raw.size());
    // At a chart width of 2125 this is 2125 / 2125 * 15 * 2 = 30 pixels. The actual width is used,
    // so the expectation also holds if the window system gives the chart another size.
    const int indent = int(std::lround(wide.chart.Chart()->width() / 2125.0 * 15 * 2));
    const QFontMetrics m(wide.chart.Shape()->Font()->ToQFont());
    // Half the indent is turned into spaces, plus the one that 2-D has too. With an indent of 30
    // and a space 4 pixels wide: 15 / 4 rounds to 4, which makes 5.
    const int spaces = int(std::lround(indent * 0.5 / m.horizontalAdvance(QLatin1Char(' ')))) + 1;
    EXPECT_GT(spaces, 1);
    EXPECT_EQ(lines[0], QString(spaces, QLatin1Char(' ')) + raw[0]);
    // The rest of the depth goes into empty lines: an indent of 30 with a line height of 16 gives
    // 1.875, rounded to 2.
    EXPECT_EQ(lines.size() - raw.size(), int(std::lround(double(indent) / m.height())));
    EXPECT_TRUE(lines.last().isEmpty());
}

// Offsets are relative to the plot's top left corner. The test asks for positions inside, outside
// and exactly on the limit, then for a box wider than the plot, then for a smaller chart.
TEST(AnalyticChart, BoxIsClampedIntoThePlot)
{
    ShownChart c;
    const QRect r = c.chart.PlotRect();
    ASSERT_GT(r.width(), 100);
    const QStringList raw = {QStringLiteral("Условие")};
    const QSize text = c.TextSize(raw);
    struct Case {
        const char *what;
        int left, top;         // offsets asked for
        int wantLeft, wantTop; // offsets kept
    };
    // The box is 16 pixels larger than its text in each direction, so this is the last offset at
    // which it still ends inside the plot. A plot 500 wide and a text 60 wide give 424.
    const int maxLeft = r.width() - text.width() - 16, maxTop = r.height() - text.height() - 16;
    const Case cases[] = {
        {"inside", 30, 40, 30, 40},
        {"beyond left and top", -50, -20, 0, 0},
        {"beyond right and bottom", 5000, 5000, maxLeft, maxTop},
        {"at the right edge", maxLeft, 0, maxLeft, 0},
    };
    c.chart.Shape()->SetText(raw);
    c.chart.Shape()->SetActive(true);
    for (const Case &k : cases) {
        // The wish is written straight into the fields; LayoutShape reads them, clamps them and
        // writes the kept values back.
        c.chart.FBoxLeft = k.left;
        c.chart.FBoxTop = k.top;
        c.chart.LayoutShape();
        EXPECT_EQ(c.chart.FBoxLeft, k.wantLeft) << k.what;
        EXPECT_EQ(c.chart.FBoxTop, k.wantTop) << k.what;
        const QRect box = c.chart.Shape()->BoxRect();
        // One pixel of tolerance, because the box goes through axis values and back to whole
        // pixels.
        EXPECT_NEAR(box.left(), r.left() + k.wantLeft, 1) << k.what;
        EXPECT_NEAR(box.top(), r.top() + k.wantTop, 1) << k.what;
        EXPECT_NEAR(box.width(), text.width() + 16, 1) << k.what;
        EXPECT_NEAR(box.height(), text.height() + 16, 1) << k.what;
    }
    // wider than the plot: ends at its right edge, starts left of it, the offset turns negative
    const QStringList longText = {QString(200, QLatin1Char('W'))};
    const QSize longSize = c.TextSize(longText);
    // The case means something only if the text really is wider than the plot, whatever font the
    // machine has.
    ASSERT_GT(longSize.width() + 16, r.width());
    c.chart.FBoxLeft = 0;
    c.chart.FBoxTop = 0;
    // No LayoutShape call follows: setting the text of an active box must lay it out again by
    // itself.
    c.chart.Shape()->SetText(longText);
    // The right edge wins over the left one. With a plot 500 wide and a text 1600 wide the offset
    // is 500 - 1600 - 16 = -1116.
    EXPECT_EQ(c.chart.FBoxLeft, r.width() - longSize.width() - 16);
    EXPECT_LT(c.chart.FBoxLeft, 0);
    // QRect::right() is left + width - 1, hence the 1 added before the comparison.
    EXPECT_NEAR(c.chart.Shape()->BoxRect().right() + 1, r.left() + r.width(), 1);
    // the offsets survive a smaller chart, clamped back into the plot
    c.chart.Shape()->SetText(raw);
    // The rightmost offset of the large plot is too far for the small one, so the resize has to
    // pull it back to the new limit.
    c.chart.FBoxLeft = maxLeft;
    c.chart.LayoutShape();
    c.chart.resize(400, 300);
    QApplication::processEvents();
    c.chart.Refresh();
    const QRect small = c.chart.PlotRect();
    EXPECT_EQ(c.chart.FBoxLeft, small.width() - text.width() - 16);
}

// Follows one drag from press to release, then one past the edges, then presses that must not
// start a drag. The two counters tell which of the mouse events the chart's own handlers got to
// see.
TEST(AnalyticChart, DragTheBoxWithTheMouse)
{
    ShownChart c;
    int downs = 0, ups = 0;
    c.chart.Chart()->OnMouseDown = [&](QObject *, TMouseButton, TShiftState, int, int) { ++downs; };
    c.chart.Chart()->OnMouseUp = [&](QObject *, TMouseButton, TShiftState, int, int) { ++ups; };
    c.chart.Shape()->SetText({QStringLiteral("Фильтр")});
    c.chart.Shape()->SetActive(true);
    c.chart.FBoxLeft = 20;
    c.chart.FBoxTop = 20;
    c.chart.LayoutShape();
    const QRect r = c.chart.PlotRect();
    // Pressed in the middle, so that a pixel of rounding at the box's edges cannot turn this into
    // a press outside.
    QPoint at = c.chart.Shape()->BoxRect().center();
    c.Mouse(QEvent::MouseButtonPress, at);
    EXPECT_TRUE(c.chart.FDragging);
    // Three moves of (10, 5) take the box from (20, 20) to (50, 35). The offset follows the
    // distance the mouse went, not its position, so the box does not jump to the pointer.
    for (int step = 1; step <= 3; ++step) {
        at += QPoint(10, 5);
        c.Mouse(QEvent::MouseMove, at);
    }
    EXPECT_EQ(c.chart.FBoxLeft, 50);
    EXPECT_EQ(c.chart.FBoxTop, 35);
    at += QPoint(4, 2);
    // The release comes at a new point without a move before it, and its last (4, 2) must count as
    // well: 50 + 4 and 35 + 2.
    c.Mouse(QEvent::MouseButtonRelease, at);
    EXPECT_FALSE(c.chart.FDragging);
    EXPECT_EQ(c.chart.FBoxLeft, 54);
    EXPECT_EQ(c.chart.FBoxTop, 37);
    EXPECT_NEAR(c.chart.Shape()->BoxRect().left(), r.left() + 54, 1);
    EXPECT_EQ(downs, 0) << "the chart does not see the press that starts a drag";
    EXPECT_EQ(ups, 1) << "it sees the release that ends it";

    // dragged far beyond the left and top edges: stops at offset 0
    at = c.chart.Shape()->BoxRect().center();
    c.Mouse(QEvent::MouseButtonPress, at);
    c.Mouse(QEvent::MouseMove, at - QPoint(2000, 2000));
    c.Mouse(QEvent::MouseButtonRelease, at - QPoint(2000, 2000));
    EXPECT_EQ(c.chart.FBoxLeft, 0);
    EXPECT_EQ(c.chart.FBoxTop, 0);
    // a press outside the box, or with the box hidden, is the chart's
    downs = 0;
    // The box now stands in the top left corner, so the opposite corner of the plot is free of it.
    c.Click(r.bottomRight() - QPoint(5, 5));
    EXPECT_FALSE(c.chart.FDragging);
    EXPECT_EQ(downs, 1);
    c.chart.Shape()->SetActive(false);
    // The same place as before, but a hidden box must let the press through to the chart.
    c.Click(c.chart.Shape()->BoxRect().center());
    EXPECT_FALSE(c.chart.FDragging);
    EXPECT_EQ(downs, 2);
}

TEST(AnalyticChart, ClickOnAPointReachesTheHandler)
{
    ShownChart c;
    TChartSeries *bars = c.chart.AddSeries(skBar);
    bars->SetTitle(QStringLiteral("Сумма"));
    // Values are ten times X, and indexes start at 0: the bar at X = 3 has index 2 and the height
    // 30.
    for (int x = 1; x <= 4; ++x)
        bars->AddXY(x, x * 10, QStringLiteral("Группа %1").arg(x), clRed);
    c.chart.Refresh();
    QApplication::processEvents();
    struct Click {
        TChartSeries *series = nullptr;
        int index = -1;
        Qt::MouseButton button = Qt::NoButton;
        Qt::KeyboardModifiers modifiers;
        int x = 0, y = 0;
        // Counting the calls shows that one click reports once; the other fields alone could not
        // tell one call from two.
        int count = 0;
    } got;
    c.chart.OnClickSeries = [&](TChartSeries *s, int i, Qt::MouseButton b, Qt::KeyboardModifiers m, int x, int y) {
        got = {s, i, b, m, x, y, got.count + 1};
    };
    QChart *qc = static_cast<QChart *>(c.chart.Chart()->QtChart());
    // Converts axis values to a viewport pixel in three steps: value to chart, chart to scene,
    // scene to view. The series is passed because each one may hang on axes of its own.
    auto barAt = [&](double x, double y) {
        return c.chart.Chart()->mapFromScene(qc->mapToScene(qc->mapToPosition(QPointF(x, y), bars->QtSeries())));
    };
    // the box is hidden: the click goes to the chart and its point
    const QPoint third = barAt(3, 15);
    c.Click(third, Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(got.count, 1);
    EXPECT_EQ(got.series, bars);
    EXPECT_EQ(got.index, 2);
    EXPECT_EQ(got.button, Qt::LeftButton);
    EXPECT_EQ(got.modifiers, Qt::ControlModifier);
    EXPECT_EQ(QPoint(got.x, got.y), third);
    // the box shown over the first bar takes the press there; a click beside it reaches the point
    c.chart.Shape()->SetText({QStringLiteral("Фильтр")});
    c.chart.Shape()->SetActive(true);
    // Puts the box's corner 10 pixels left of and above the point, so the point lies inside the
    // box.
    c.chart.FBoxLeft = barAt(1, 5).x() - c.chart.PlotRect().left() - 10;
    c.chart.FBoxTop = barAt(1, 5).y() - c.chart.PlotRect().top() - 10;
    c.chart.LayoutShape();
    ASSERT_TRUE(c.chart.Shape()->BoxRect().contains(barAt(1, 5)));
    c.Click(barAt(1, 5));
    // The count still stands at 1: a press on the box starts a drag and is not passed on as a
    // click on the bar beneath.
    EXPECT_EQ(got.count, 1);
    c.Click(barAt(4, 5), Qt::RightButton);
    EXPECT_EQ(got.count, 2);
    EXPECT_EQ(got.index, 3);
    EXPECT_EQ(got.button, Qt::RightButton);

    // points added while the chart has not caught up yet: a re-layout waits for them, a click
    // finds them at once
    c.chart.Shape()->SetActive(false);
    bars->Marks()->SetVisible(true);
    // Points are kept in the order of X, so this one goes in front and moves the bar at X = 3 from
    // index 2 to index 3.
    bars->AddXY(0, 40, QStringLiteral("Группа 0"));
    bars->AddXY(5, 50, QStringLiteral("Группа 5"));
    // Sent by hand to force a re-layout at the moment when the series already has six points and
    // no Refresh has been called yet. Marks are on, so their layout meets the new points as well.
    emit qc->plotAreaChanged(qc->plotArea());
    c.Click(barAt(3, 15));
    EXPECT_EQ(got.count, 3);
    EXPECT_EQ(got.index, 3) << "the third group is the fourth point now";
}

// The same click test for kinds without bars. A line and single points are hit at the point
// itself, a pie slice anywhere in its area, so the pixel to click is found in two ways.
TEST(AnalyticChart, ClickOnPointsAndSlices)
{
    struct Case {
        TChartSeriesKind kind;
        int index; // the point clicked
    };
    for (const Case &k : {Case{skPoint, 1}, Case{skLine, 2}, Case{skPie, 0}, Case{skPie, 2}}) {
        ShownChart c;
        TChartSeries *s = c.chart.AddSeries(k.kind);
        s->AddXY(1, 10, QStringLiteral("a"));
        s->AddXY(2, 40, QStringLiteral("b"));
        s->AddXY(3, 20, QStringLiteral("c"));
        c.chart.Refresh();
        QApplication::processEvents();
        QChart *qc = static_cast<QChart *>(c.chart.Chart()->QtChart());
        QPointF at;
        if (k.kind == skPie) {
            // the middle of the slice, half way out
            const auto *slice = static_cast<QPieSeries *>(s->QtSeries())->slices()[k.index];
            // Qt measures slice angles in degrees, clockwise from twelve o'clock, so X takes the
            // sine and Y the negative cosine, as Y grows downwards. Of the values 10, 40 and 20
            // the first takes 360 * 10 / 70 = 51.4 degrees, and its middle is at 25.7.
            const double angle = (slice->startAngle() + slice->angleSpan() / 2) * M_PI / 180;
            const QRectF plot = qc->plotArea();
            // Measured from the shorter side, since a pie is a circle fitted into the plot.
            const double radius = std::min(plot.width(), plot.height()) * 0.2;
            at = plot.center() + QPointF(std::sin(angle) * radius, -std::cos(angle) * radius);
        } else {
            at = qc->mapToPosition(QPointF(s->XValue(k.index), s->YValue(k.index)), s->QtSeries());
        }
        const QPoint view = c.chart.Chart()->mapFromScene(qc->mapToScene(at));
        int clicked = -1;
        c.chart.OnClickSeries = [&](TChartSeries *series, int i, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
            EXPECT_EQ(series, s);
            clicked = i;
        };
        c.Click(view);
        EXPECT_EQ(clicked, k.index) << int(k.kind);
        // Reset, so that a result left over from the first click cannot pass for one from the
        // second.
        clicked = -1;
        c.Click(c.chart.PlotRect().topLeft() + QPoint(2, 2));
        EXPECT_EQ(clicked, -1) << "nothing there";
    }
}

namespace {

// The colour drawn in the middle of a point's rectangle.
QColor DrawnAt(TAnalyticChart &chart, const QRectF &r)
{
    const QImage image = chart.PaintToImage();
    const QPointF c = r.center() * image.devicePixelRatio();
    return QColor(image.pixel(c.toPoint()));
}

} // namespace

// Goes through the life of points that arrive in pieces: placeholders first, then real values in
// their place, then a highlight switched on and off, with the stored and the drawn colour compared
// at each step.
TEST(AnalyticChart, PointColoursAndPlaceholders)
{
    ShownChart c;
    TChartSeries *s = c.chart.AddSeries(skBar);
    s->SetSeriesColor(clRed);
    // placeholders of four buckets: they span the axis, nothing is drawn
    for (int k = 1; k <= 4; ++k)
        s->AddXY(k, 0, QStringLiteral("B%1").arg(k), clNone);
    c.chart.Refresh();
    EXPECT_EQ(s->Count(), 4);
    EXPECT_TRUE(s->PointRect(0).isNull());
    // The axis leaves half a step on either side of the outer points, so X from 1 to 4 shows 0.5
    // to 4.5 and the outer bars are not cut.
    EXPECT_DOUBLE_EQ(c.chart.BottomAxis()->ShownMinimum(), 0.5);
    EXPECT_DOUBLE_EQ(c.chart.BottomAxis()->ShownMaximum(), 4.5);
    // bucket 2 arrives: its placeholder (index 1) is replaced by the point, which takes its place
    s->Delete(1);
    // AddXY returns the index the point got. It is 1 and not 3, because the point is sorted in by
    // its X instead of being appended.
    EXPECT_EQ(s->AddXY(2, 7.5, QStringLiteral("B2")), 1);
    EXPECT_EQ(s->AddNullXY(5, QStringLiteral("B5")), 4);
    c.chart.Refresh();
    EXPECT_DOUBLE_EQ(s->XValue(1), 2);
    EXPECT_EQ(s->ValueColor(1), clRed) << "a point without a colour of its own is the series'";
    EXPECT_EQ(s->ValueColor(0), clNone);
    EXPECT_TRUE(s->IsNull(4));
    EXPECT_TRUE(s->PointRect(4).isNull());
    // A null point is not drawn but still widens the axis: the last X is now 5, plus half a step.
    EXPECT_DOUBLE_EQ(c.chart.BottomAxis()->ShownMaximum(), 5.5);
    EXPECT_EQ(static_cast<QCategoryAxis *>(c.chart.BottomAxis()->QtAxis())->categoriesLabels(),
              (QStringList{"B1", "B2", "B3", "B4", "B5"}))
        << "the bottom labels are the points' texts";
    const QRectF bar = s->PointRect(1);
    // Makes sure the bar is tall enough for its middle pixel to lie inside the fill and not on an
    // outline.
    ASSERT_GT(bar.height(), 20);
    EXPECT_EQ(DrawnAt(c.chart, bar), QColor(Qt::red));
    // a highlight darkens one point and gives it back
    s->SetValueColor(1, TColor(0x00003C));
    EXPECT_EQ(s->ValueColor(1), TColor(0x00003C));
    EXPECT_EQ(DrawnAt(c.chart, bar), QColor(0x3C, 0, 0));
    s->SetValueColor(1, clRed);
    EXPECT_EQ(DrawnAt(c.chart, bar), QColor(Qt::red));
    // There are five points, so 9 lies past the end. An index out of range raises instead of being
    // ignored, both here and in Delete.
    EXPECT_THROW(s->SetValueColor(9, clRed), EListError);
    EXPECT_THROW(s->Delete(-1), EListError);
    // pies take one automatic colour per slice; marks show values or percents
    TChartSeries *pie = c.chart.AddSeries(skPie);
    pie->AddXY(0, 30, QStringLiteral("a"));
    pie->AddXY(1, 10, QStringLiteral("b"));
    EXPECT_NE(pie->ValueColor(0), pie->ValueColor(1));
    EXPECT_EQ(pie->MarkText(0), QStringLiteral("30"));
    pie->Marks()->SetStyle(smsPercent);
    // The share of all slices: 30 of 30 + 10 is 75 percent.
    EXPECT_EQ(pie->MarkText(0), QStringLiteral("75 %"));
    pie->Marks()->SetStyle(smsLabelValue);
    EXPECT_EQ(pie->MarkText(1), QStringLiteral("b 10"));
}

TEST(AnalyticChart, BarsSideBySideOrOverEachOther)
{
    ShownChart c;
    TChartSeries *a = c.chart.AddSeries(skBar);
    TChartSeries *b = c.chart.AddSeries(skBar);
    a->SetSeriesColor(clRed);
    b->SetSeriesColor(clBlue);
    // Both series get the same values, so that later, when the bars coincide, their rectangles can
    // be compared as a whole, height included.
    for (TChartSeries *s : {a, b})
        for (int x = 1; x <= 3; ++x)
            s->AddXY(x, 10 * x);
    c.chart.Refresh();
    QRectF ra = a->PointRect(1), rb = b->PointRect(1);
    EXPECT_NEAR(ra.width(), rb.width(), 1);
    EXPECT_LE(ra.right(), rb.left() + 1) << "side by side";
    EXPECT_EQ(DrawnAt(c.chart, ra), QColor(Qt::red));
    EXPECT_EQ(DrawnAt(c.chart, rb), QColor(Qt::blue));
    // The width of a bar that shares its group with one other, kept for the comparison after the
    // change.
    const double half = ra.width();
    for (TChartSeries *s : {a, b}) {
        s->SetMultiBar(mbNone);
        s->SetBarWidthPercent(100);
    }
    c.chart.Refresh();
    ra = a->PointRect(1);
    rb = b->PointRect(1);
    EXPECT_EQ(ra, rb) << "over each other";
    // A bar no longer shares its step with the other series, and at 100 percent no gap is left
    // either, so it grows to more than double.
    EXPECT_GT(ra.width(), 2 * half);
    EXPECT_EQ(DrawnAt(c.chart, ra), QColor(Qt::blue)) << "the later series on top";
}

// Takes one axis through a fixed range, a band of the plot and a new range, then checks who owns
// and shows an axis when its series come and go.
TEST(AnalyticChart, AxesRangesAndBands)
{
    ShownChart c;
    TChartSeries *s = c.chart.AddSeries(skPoint);
    s->AddXY(1, 0);
    s->AddXY(2, 100);
    TChartAxis *left = c.chart.LeftAxis();
    left->SetMinMax(0, 100);
    // The automatic range is switched off, so that the limits just set are used and not ones
    // derived from the points.
    left->SetAutomatic(false);
    c.chart.Refresh();
    EXPECT_DOUBLE_EQ(left->ShownMinimum(), 0);
    EXPECT_DOUBLE_EQ(left->ShownMaximum(), 100);
    const QRect r = c.chart.PlotRect();
    // Pixels grow downwards, so the largest value sits at the top of the plot and the smallest at
    // its bottom.
    EXPECT_NEAR(left->CalcPosValue(100), r.top(), 1);
    EXPECT_NEAR(left->CalcPosValue(0), r.top() + r.height(), 1);
    // a band from 50 to 100 percent of the height: the values use the lower half
    left->SetStartPosition(50);
    left->SetEndPosition(100);
    c.chart.Refresh();
    EXPECT_NEAR(left->CalcPosValue(100), r.top() + r.height() / 2, 1);
    EXPECT_NEAR(left->CalcPosValue(0), r.top() + r.height(), 1);
    // its labels and grid lines only in the band, at round values
    const QStringList labels = static_cast<QCategoryAxis *>(left->QtAxis())->categoriesLabels();
    // The axis picks the step: 20 for a range of 100, and 0.5 for the range of 2.5 below, whose
    // labels are expected with a decimal comma.
    EXPECT_EQ(labels, (QStringList{"0", "20", "40", "60", "80", "100"}));
    left->SetMinMax(0, 2.5);
    c.chart.Refresh();
    EXPECT_EQ(static_cast<QCategoryAxis *>(left->QtAxis())->categoriesLabels(), (QStringList{"0", "0,5", "1", "1,5", "2", "2,5"}));
    // a custom axis of its own for a second series; the right axis shows while a series uses it
    TChartAxis *extra = c.chart.CreateCustomAxis();
    TChartSeries *line = c.chart.AddSeries(skLine);
    line->SetVertAxis(c.chart.RightAxis());
    line->AddXY(1, 50);
    s->SetVertAxis(extra);
    c.chart.Refresh();
    EXPECT_TRUE(c.chart.RightAxis()->QtAxis()->isVisible());
    EXPECT_EQ(s->VertAxis(), extra);
    // The series must not be left with a pointer to the freed axis: it falls back to the left one.
    c.chart.FreeCustomAxis(extra);
    EXPECT_EQ(s->VertAxis(), c.chart.LeftAxis());
    EXPECT_TRUE(c.chart.CustomAxes().isEmpty());
    // Deleting a series takes it out of the chart, and as it was the only user of the right axis,
    // that axis has to disappear again.
    delete line;
    c.chart.Refresh();
    EXPECT_EQ(c.chart.SeriesCount(), 1);
    EXPECT_FALSE(c.chart.RightAxis()->QtAxis()->isVisible());
}

// Qt makes one legend marker per pie slice, so the three slices would give three entries; the
// legend is expected to show the series' title once instead. Bars coloured point by point also
// count as one entry.
TEST(AnalyticChart, LegendHasOneEntryPerSeries)
{
    ShownChart c;
    TChartSeries *pie = c.chart.AddSeries(skPie);
    pie->SetTitle(QStringLiteral("Доля"));
    for (int i = 0; i < 3; ++i)
        pie->AddXY(i, i + 1, QStringLiteral("s%1").arg(i));
    TChartSeries *bars = c.chart.AddSeries(skBar);
    bars->SetTitle(QStringLiteral("Сумма"));
    bars->AddXY(1, 2, QStringLiteral("a"), clGreen);
    bars->AddXY(2, 3, QStringLiteral("b"), clBlue);
    TChartSeries *hidden = c.chart.AddSeries(skLine);
    hidden->SetTitle(QStringLiteral("скрыта"));
    hidden->SetShowInLegend(false);
    hidden->AddXY(1, 1);
    c.chart.Refresh();
    QApplication::processEvents();
    QStringList shown;
    // Only visible markers are collected, because superfluous ones may still exist in a hidden
    // state.
    for (QLegendMarker *m : static_cast<QChart *>(c.chart.Chart()->QtChart())->legend()->markers())
        if (m->isVisible())
            shown << m->label();
    EXPECT_EQ(shown, (QStringList{QStringLiteral("Доля"), QStringLiteral("Сумма")}));
    c.chart.SetLegendAlignment(laBottom);
    EXPECT_EQ(static_cast<QChart *>(c.chart.Chart()->QtChart())->legend()->alignment(), Qt::AlignBottom);
    c.chart.SetLegendVisible(false);
    EXPECT_FALSE(c.chart.LegendVisible());
}

// The picture has a white background whatever the chart's colour on the screen, and painting must
// leave that colour as it was.
TEST(AnalyticChart, PaintsIntoAPicture)
{
    ShownChart c(500, 300);
    c.chart.SetBackColor(clYellow);
    TChartSeries *s = c.chart.AddSeries(skBar);
    s->AddXY(1, 3, QStringLiteral("a"));
    const QImage image = c.chart.PaintToImage();
    // The image is sized in device pixels, so it is divided by the ratio before it is compared
    // with the widget's logical size.
    EXPECT_EQ(image.size() / image.devicePixelRatio(), c.chart.Chart()->size());
    EXPECT_EQ(QColor(image.pixel(2, 2)), QColor(Qt::white));
    EXPECT_EQ(c.chart.BackColor(), clYellow);
}

// Long X labels (periods) show whole under the plot, reading upwards; the axis title shows whole under
// them; labels and value marks of bars narrower than their texts are left out rather than drawn over
// each other, the first ones standing.
TEST(AnalyticChart, BottomLabelsAndMarksShowWholeOrNotAtAll)
{
    struct Case {
        const char *name;
        int width, height, bars;
    };
    const Case cases[] = {
        {"twelve months in a short chart", 500, 330, 12},
        {"sixty bars narrower than a label's height", 420, 360, 60},
    };
    const QString title = QStringLiteral("Гистограмма: Дата заказа");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ShownChart shown(c.width, c.height);
        TAnalyticChart &chart = shown.chart;
        TChartSeries *bars = chart.AddSeries(skBar);
        bars->Marks()->SetVisible(true);
        QStringList texts;
        for (int i = 1; i <= c.bars; ++i) {
            // Periods of 31 days laid end to end: the first is 01.01.2025 - 31.01.2025, the second
            // 01.02.2025 - 03.03.2025. Every text has the same number of characters, so the labels
            // need about equal room.
            const QDate from = QDate(2025, 1, 1).addDays(31 * (i - 1));
            texts << QStringLiteral("%1 - %2").arg(from.toString(QStringLiteral("dd.MM.yyyy")),
                                                   from.addDays(30).toString(QStringLiteral("dd.MM.yyyy")));
            // The value is the same for all bars, which puts the marks at one height, where they
            // would collide first, and lets them be found by their text below.
            bars->AddXY(i, 30, texts.back());
        }
        chart.BottomAxis()->SetTitle(title);
        chart.Refresh();
        QApplication::processEvents();

        const QRectF plot = static_cast<QChart *>(chart.Chart()->QtChart())->plotArea();
        const QRectF whole(QPointF(0, 0), static_cast<QChart *>(chart.Chart()->QtChart())->size());
        const auto &labels = chart.BottomLabelItems();
        // One item per bar, including the labels left out: those are hidden and not removed, so an
        // index is still the bar's number.
        ASSERT_EQ(int(labels.size()), c.bars);
        const QFontMetricsF lfm(labels.front()->font());
        std::vector<QRectF> drawn;
        for (int i = 0; i < c.bars; ++i) {
            const QGraphicsSimpleTextItem *label = labels[size_t(i)];
            if (!label->isVisible())
                continue;
            EXPECT_EQ(label->text(), texts[i]) << "a label shows whole";
            // The label's own rectangle ignores its rotation. Mapped to the parent it is the area
            // covered in the chart, and the text's length becomes its height.
            const QRectF at = label->mapRectToParent(label->boundingRect());
            // Half a unit is allowed for rounding in the font metrics.
            EXPECT_GE(at.height(), lfm.horizontalAdvance(texts[i]) - 0.5) << "turned, reading upwards";
            EXPECT_GE(at.top(), plot.bottom()) << "under the plot";
            EXPECT_TRUE(whole.contains(at)) << "inside the chart";
            // Compared with all labels accepted so far and not only the last one, so each visible
            // pair is tested once.
            for (const QRectF &other : drawn)
                EXPECT_FALSE(at.intersects(other)) << "labels are not drawn over each other";
            drawn.push_back(at);
        }
        EXPECT_TRUE(labels.front()->isVisible());
        if (c.bars == 12) {
            EXPECT_EQ(int(drawn.size()), 12) << "twelve months have room for every label";
        } else {
            EXPECT_LT(int(drawn.size()), c.bars);
        }

        const QGraphicsSimpleTextItem *axisTitle = chart.BottomTitleItem();
        ASSERT_NE(axisTitle, nullptr);
        EXPECT_EQ(axisTitle->text(), title);
        const QRectF titleAt = axisTitle->mapRectToParent(axisTitle->boundingRect());
        // The title is not turned, so here the width must hold the whole text.
        EXPECT_GE(titleAt.width(), QFontMetricsF(axisTitle->font()).horizontalAdvance(title) - 0.5);
        EXPECT_TRUE(whole.contains(titleAt));
        for (const QRectF &label : drawn)
            EXPECT_LE(label.bottom(), titleAt.top()) << "the title stands under the labels";

        std::vector<QRectF> marks;
        // The marks are plain text items directly under the chart, told from the labels and the
        // title by their text, "30".
        for (QGraphicsItem *item : static_cast<QChart *>(chart.Chart()->QtChart())->childItems())
            if (auto *mark = dynamic_cast<QGraphicsSimpleTextItem *>(item);
                mark && mark->isVisible() && mark->text() == QStringLiteral("30")) {
                const QRectF at = mark->mapRectToParent(mark->boundingRect());
                for (const QRectF &other : marks)
                    EXPECT_FALSE(at.intersects(other)) << "marks are not drawn over each other";
                marks.push_back(at);
            }
        // Without this the loop above would also pass with no marks at all.
        EXPECT_FALSE(marks.empty());
        if (c.bars == 60) {
            EXPECT_LT(int(marks.size()), c.bars);
        }
    }
}

// The value axis of a chart whose plot is short (long turned periods under it, the legend over it) shows
// its numbers and title whole, each number clear of the next, rather than "..." in their place.
TEST(AnalyticChart, ValueMarksShowWholeInAShortPlot)
{
    struct Case {
        const char *name;
        int width, height;
    };
    const Case cases[] = {
        {"a tall chart", 500, 600},
        {"the months of one city beside the tree", 440, 310},
        {"a wider window", 520, 330},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ShownChart shown(c.width, c.height);
        TAnalyticChart &chart = shown.chart;
        // The legend on top takes height from the plot, in addition to the long labels under it.
        chart.SetLegendAlignment(chart::laTop);
        TChartSeries *bars = chart.AddSeries(skBar);
        bars->SetTitle(QStringLiteral("Заказов"));
        bars->Marks()->SetVisible(true);
        for (int i = 1; i <= 12; ++i) {
            const QDate from(2025, i, 1);
            // Values run from 30 to 42: month 4 gives 30 + 4 * 3 = 42 and month 5 gives 30 again.
            // Going one month on and one day back finds the last day of a month of any length,
            // such as 28.02.2025.
            bars->AddXY(i, 30 + i % 5 * 3, QStringLiteral("%1 - %2").arg(from.toString(QStringLiteral("dd.MM.yyyy")),
                                                 from.addMonths(1).addDays(-1).toString(QStringLiteral("dd.MM.yyyy"))));
        }
        chart.LeftAxis()->SetTitle(QStringLiteral("Заказов"));
        chart.BottomAxis()->SetTitle(QStringLiteral("Гистограмма: Дата заказа"));
        chart.Refresh();
        QApplication::processEvents();

        // The axis's own list of labels says what should appear; the items in the scene say what
        // does.
        const QStringList values = static_cast<QCategoryAxis *>(chart.LeftAxis()->QtAxis())->categoriesLabels();
        EXPECT_GE(values.size(), 2) << "zero and a value above it at least";
        QStringList shownTexts;
        std::vector<QRectF> numbers;
        for (QGraphicsItem *item : chart.Chart()->scene()->items()) {
            auto *text = dynamic_cast<QGraphicsTextItem *>(item);
            if (!text || !text->isVisible() || text->toPlainText().isEmpty())
                continue;
            shownTexts << text->toPlainText();
            if (values.contains(text->toPlainText())) {
                const QFontMetricsF fm(text->font());
                const QRectF at = text->sceneBoundingRect();
                // Only the height of one text line around the item's centre counts. The item's
                // full rectangle includes the margin of its text document, so neighbours could
                // overlap there without their digits touching.
                const QRectF line(at.center() - QPointF(0, fm.height() / 2), QSizeF(at.width(), fm.height()));
                for (const QRectF &other : numbers)
                    EXPECT_FALSE(line.intersects(other)) << "numbers are not drawn over each other";
                numbers.push_back(line);
            }
        }
        // Qt puts "..." in place of axis text that does not fit, so its presence in any item means
        // a shortened number or title.
        for (const QString &text : std::as_const(shownTexts))
            EXPECT_FALSE(text.contains(QStringLiteral("..."))) << text.toStdString();
        EXPECT_TRUE(shownTexts.contains(QStringLiteral("Заказов"))) << shownTexts.join(u'|').toStdString();
        // A shortened number no longer equals its label and would not have been counted above, so
        // equal counts mean that each one is drawn whole.
        EXPECT_EQ(int(numbers.size()), int(values.size())) << shownTexts.join(u'|').toStdString();
    }
}
