/*
 * Tests the group of check boxes: its layout, its reports about wrong codes, its events and
 * actions, and how checks are kept between runs. The fixture builds a form inside the settings
 * sandbox, so whatever a group saves lands in the temporary config folder of that test.
 * MeasuredGroup replaces text measuring with widths written in the captions, which makes the
 * layout numbers independent of fonts.
 */
#include "components/CheckGroupBox.h"
#include "NotifyCapture.h"
#include "Sandbox.h"
#include "platform/ui/Forms.h"

using namespace kv;

namespace {

// Captions measured by their length so the layout test knows the widths: "w75" is 75 wide.
class MeasuredGroup : public TMCheckGroupBox {
public:
    using TMCheckGroupBox::TMCheckGroupBox;

protected:
    int CaptionWidth(const QString &caption) const override { return caption.mid(1).toInt(); }
};

class CheckGroupTest : public test::SettingsSandbox {
protected:
    void SetUp() override
    {
        // The config folder is redirected before the form exists. TearDown goes the other way
        // round, so the form is freed while the redirection still holds.
        test::SettingsSandbox::SetUp();
        form = new TForm(nullptr);
        form->SetName(QStringLiteral("GroupForm"));
        form->SetBounds(0, 0, 600, 400);
    }
    void TearDown() override
    {
        Free(form);
        test::SettingsSandbox::TearDown();
    }
    TForm *form = nullptr;
};

} // namespace

TEST_F(CheckGroupTest, ColumnsRowsAndHeightOfThe300PixelGroup)
{
    auto *g = new MeasuredGroup(form);
    g->SetName(QStringLiteral("Group"));
    g->SetParent(form);
    g->SetBounds(0, 0, 300, 50);
    for (int v = 1; v <= 5; ++v)
        g->AddCheckBox(v, v == 3 ? QStringLiteral("w75") : QStringLiteral("w40"), false);
    // The column is 25 wider than the widest caption, 75. Two such columns fit into the 300
    // pixels, and five boxes then need three rows.
    EXPECT_EQ(g->ColumnWidth(), 100);
    EXPECT_EQ(g->Columns(), 2);
    EXPECT_EQ(g->Rows(), 3);
    EXPECT_EQ(g->Height(), 79);
    // Boxes fill row by row, 100 apart across and 18 down, so the third one starts the second row.
    const std::vector<QPoint> places{{10, 20}, {110, 20}, {10, 38}, {110, 38}, {10, 56}};
    for (int v = 1; v <= 5; ++v) {
        TCheckBox *b = g->GetCheckBox(v);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(QPoint(b->Left(), b->Top()), places[v - 1]) << v;
        EXPECT_EQ(b->Width(), 100);
        EXPECT_EQ(b->Name(), QStringLiteral("CheckBox_%1").arg(v));
    }
}

TEST_F(CheckGroupTest, DuplicateAndUnknownValuesAreReported)
{
    test::NotifyCapture cap;
    auto *g = new TMCheckGroupBox(form);
    g->SetParent(form);
    g->AddCheckBox(4, QStringLiteral("Четыре"), false);
    // The repeated code is refused: the count stays at 1 and a message is reported.
    g->AddCheckBox(4, QStringLiteral("Снова"), true);
    EXPECT_EQ(g->Items()->Count(), 1);
    EXPECT_EQ(g->GetCheckBox(7), nullptr);
    EXPECT_EQ(cap.Texts, QStringList({QStringLiteral("Код <4> уже находится в списке"),
                                      QStringLiteral("Код <7> отсутствует")}));
}

TEST_F(CheckGroupTest, EventsActionsAndEnabled)
{
    auto *g = new TMCheckGroupBox(form);
    g->SetParent(form);
    g->SetWidth(400);
    for (int v = 1; v <= 3; ++v)
        g->AddCheckBox(v * 10, QStringLiteral("Значение %1").arg(v), v == 2);
    std::vector<int> events;
    // Set after the boxes are added, so only later changes are recorded. The event carries the
    // code of the box, 30, not its index.
    g->OnCheckEvent = [&](QObject *, int value) { events.push_back(value); };
    g->GetCheckBox(30)->SetChecked(true);
    EXPECT_EQ(events, std::vector<int>({30}));

    g->SetCheckedButton(true);
    ASSERT_NE(g->CheckAction(), nullptr);
    EXPECT_EQ(g->CheckAction()->Hint(), QStringLiteral("Выделить все"));
    events.clear();
    g->CheckAction()->Execute();
    // Checking all boxes raises a single event with 0 instead of one for each box.
    EXPECT_EQ(events, std::vector<int>({0}));
    EXPECT_EQ(g->CountChecked(), 3);
    g->UnCheckAction()->Execute();
    EXPECT_EQ(g->CountChecked(), 0);
    // Called by hand because no event loop runs here to refresh the action.
    g->CheckActionUpdate(nullptr);
    EXPECT_FALSE(g->UnCheckAction()->Enabled());

    g->SetEnabled(false);
    EXPECT_FALSE(g->GetCheckBox(10)->Enabled());
    g->SetEnabled(true);
    EXPECT_TRUE(g->GetCheckBox(10)->Enabled());
}

TEST_F(CheckGroupTest, CheckedValuesSurviveARestart)
{
    {
        auto *g = new TMCheckGroupBox(form);
        g->SetName(QStringLiteral("Kept"));
        g->SetParent(form);
        // Load comes before the boxes, which take their saved state as they are added.
        g->Load();
        for (int v = 1; v <= 3; ++v)
            g->AddCheckBox(v, QStringLiteral("v%1").arg(v), false);
        g->GetCheckBox(1)->SetChecked(true);
        g->GetCheckBox(3)->SetChecked(true);
        // Ends the first "run"; the next group finds the saved values through the same name.
        Free(g);
    }
    auto *g = new TMCheckGroupBox(form);
    g->SetName(QStringLiteral("Kept"));
    g->SetParent(form);
    g->Load();
    // The initial checks are the reverse of the saved ones, so the saved state has to win both
    // ways: 1 and 3 on, 2 off.
    for (int v = 1; v <= 3; ++v)
        g->AddCheckBox(v, QStringLiteral("v%1").arg(v), v == 2);
    EXPECT_TRUE(g->GetChecked(1));
    EXPECT_FALSE(g->GetChecked(2));
    EXPECT_TRUE(g->GetChecked(3));
}
