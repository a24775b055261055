#pragma once
// The print of an analytic frame: the dialog of columns and page orientation, the tabular report of the
// displayed results on a built-in template with the chart above the table, and the filter lines of the
// report's title. One is made by the frame's Print for that print and lives until its preview closes; the
// frame's orientation buttons point into its dialog meanwhile.

class QObject;

namespace kv {

class TTaskAnalyticFrame;
class TfrxComponent;

class TAnalyticPrint {
public:
    explicit TAnalyticPrint(TTaskAnalyticFrame &frame) : m_frame(frame) {}
    TAnalyticPrint(const TAnalyticPrint &) = delete;
    TAnalyticPrint &operator=(const TAnalyticPrint &) = delete;

    // Asks for the columns and the orientation, then shows the report and waits for its preview to close.
    void Run();

private:
    void ListClickCheck(QObject *sender);
    void PortraitButtonClick();
    void LandscapeButtonClick();
    void BeforePrint(TfrxComponent *component);

    TTaskAnalyticFrame &m_frame;
};

} // namespace kv
