// Every class of the task's windows and layout objects reads its row text and writes it back
// unchanged: the geometry rule, the stored rules of the republished properties, the spellings.
#include "ControlsEnv.h"

#include "controls/TaskActions.h"
#include "controls/TaskForms.h"
#include "controls/TaskPanels.h"
#include "platform/ui/StdCtrls.h"

using namespace kv;

namespace {

// A row type with the exact text its object must both accept and write. The text is empty for the
// container, group and frame cases, whose objects must then write nothing.
struct TextCase {
    TObjectType type;
    const char *xml;
};

class TaskTexts : public kvtest::TaskRows, public ::testing::WithParamInterface<TextCase> {};

} // namespace

// Runs once for each case below. The row goes through the same factory call as in the other tests,
// so the check covers making the object, reading its properties and writing them back, not the
// serializer alone.
TEST_P(TaskTexts, ReadThenWrittenGivesTheSameText)
{
    const TextCase &c = GetParam();
    const QString xml = QString::fromUtf8(c.xml);
    TPanel host(nullptr);
    TTaskCollectionObject *row = Row(7, 1, c.type, xml);
    QObject *object = CreateTaskObject(&host, &host, row, {}, Task);
    ASSERT_NE(object, nullptr);
    // A type whose class is not registered still gives a non-null object, a placeholder, so the
    // null check above is not enough to show that the real class was made.
    EXPECT_FALSE(IsTaskPlaceholder(object));
    // As std::string values, two texts that differ are printed readably by the test library, which
    // does not know QString.
    EXPECT_EQ(TaskObjectToText(object, c.type).toStdString(), xml.toStdString());
}

// The geometry written follows the alignment: the alTop panel carries Height 44 but no Left, Top
// or Width, the alLeft size panel has just Width and the alBottom one just Height, while the panel
// without alignment has all four. Spelling counts as well: ParentColor is written False but
// SaveIni false, the fraction 0,25 has a comma, and angle brackets in a caption become %lt; and
// %gt;. The comparison is exact, so a new case must list its elements in the order the class
// writes them, with the same tabs and line breaks.
INSTANTIATE_TEST_SUITE_P(
    Classes, TaskTexts,
    ::testing::Values(
        TextCase{obtContainer, ""}, TextCase{obtGroup, ""}, TextCase{obtFrame, ""},
        TextCase{obtRoot, "<TTaskRoot>\n\t<Width>800</Width>\n\t<Height>520</Height>\n\t<Color>-16777192</Color>\n\t<Font>\n\t\t<Charset>1</Charset>\n\t\t<Color>-16777208</Color>\n\t\t<Height>-11</Height>\n\t\t<Name>MS Sans Serif</Name>\n\t\t<Orientation>0</Orientation>\n\t\t<Pitch>fpDefault</Pitch>\n\t\t<Style>fsBold</Style>\n\t\t<Quality>fqDefault</Quality>\n\t</Font>\n\t<Events>\n\t\t<TTaskEvent>\n\t\t\t<Type>etOpen</Type>\n\t\t\t<ObjectID>20</ObjectID>\n\t\t\t<Function>Create</Function>\n\t\t</TTaskEvent>\n\t</Events>\n</TTaskRoot>"},
        TextCase{obtForm, "<TTaskForm>\n\t<Left>300</Left>\n\t<Top>200</Top>\n\t<Width>440</Width>\n\t<Height>220</Height>\n\t<Align>alNone</Align>\n\t<BorderStyle>bsDialog</BorderStyle>\n\t<Caption>Форма %lt;заказа%gt;</Caption>\n\t<Color>-16777201</Color>\n\t<Font>\n\t\t<Charset>1</Charset>\n\t\t<Color>-16777208</Color>\n\t\t<Height>-11</Height>\n\t\t<Name>MS Sans Serif</Name>\n\t\t<Orientation>0</Orientation>\n\t\t<Pitch>fpDefault</Pitch>\n\t\t<Style>fsBold</Style>\n\t\t<Quality>fqDefault</Quality>\n\t</Font>\n\t<SaveIni>false</SaveIni>\n\t<Location>flScreenCenter</Location>\n\t<MovingTypes>cmtHorz,cmtVert</MovingTypes>\n\t<Events>\n\t\t<TTaskEvent>\n\t\t\t<Type>etCloseOK</Type>\n\t\t\t<ObjectID>20</ObjectID>\n\t\t\t<Function>Create</Function>\n\t\t</TTaskEvent>\n\t</Events>\n\t<DefaultOptions>\n\t\t<Width>500</Width>\n\t\t<Height>300</Height>\n\t</DefaultOptions>\n</TTaskForm>"},
        TextCase{obtModule, "<TTaskModule>\n\t<Events>\n\t\t<TTaskEvent>\n\t\t\t<Type>etCreate</Type>\n\t\t\t<ObjectID>20</ObjectID>\n\t\t\t<Function>Create</Function>\n\t\t</TTaskEvent>\n\t</Events>\n</TTaskModule>"},
        TextCase{obtPanel, "<TTaskPanel>\n\t<Align>alTop</Align>\n\t<Height>44</Height>\n\t<ParentColor>False</ParentColor>\n\t<Anchors>akLeft,akTop</Anchors>\n\t<Caption>Заголовок</Caption>\n\t<Color>-16777201</Color>\n\t<TabOrder>0</TabOrder>\n\t<TabStop>False</TabStop>\n</TTaskPanel>"},
        TextCase{obtPanel, "<TTaskPanel>\n\t<Constraints>\n\t\t<MaxHeight>0</MaxHeight>\n\t\t<MaxWidth>0</MaxWidth>\n\t\t<MinHeight>20</MinHeight>\n\t\t<MinWidth>0</MinWidth>\n\t</Constraints>\n\t<MovingTypes>cmtHorz</MovingTypes>\n\t<Top>8</Top>\n\t<Left>16</Left>\n\t<Width>200</Width>\n\t<Height>100</Height>\n\t<Visible>False</Visible>\n\t<Enabled>False</Enabled>\n\t<BevelEdges>beLeft,beBottom</BevelEdges>\n\t<BevelInner>bvLowered</BevelInner>\n\t<BevelKind>bkFlat</BevelKind>\n\t<BevelOuter>bvNone</BevelOuter>\n\t<BevelWidth>2</BevelWidth>\n\t<BorderWidth>3</BorderWidth>\n\t<BorderStyle>bsSingle</BorderStyle>\n\t<ParentBackground>False</ParentBackground>\n\t<ParentColor>False</ParentColor>\n\t<Anchors>akLeft,akTop,akRight</Anchors>\n\t<Caption></Caption>\n\t<Color>-16777192</Color>\n\t<TabOrder>0</TabOrder>\n\t<TabStop>False</TabStop>\n</TTaskPanel>"},
        TextCase{obtSizePanel, "<TTaskSizePanel>\n\t<Width>240</Width>\n\t<Align>alLeft</Align>\n\t<Color>-16777201</Color>\n\t<ParentColor>False</ParentColor>\n\t<TabOrder>0</TabOrder>\n\t<Anchors>akLeft,akTop</Anchors>\n</TTaskSizePanel>"},
        TextCase{obtSizePanel, "<TTaskSizePanel>\n\t<Height>120</Height>\n\t<Align>alBottom</Align>\n\t<LockBar>True</LockBar>\n\t<Color>-16777201</Color>\n\t<ParentColor>False</ParentColor>\n\t<TabOrder>0</TabOrder>\n\t<Anchors>akLeft,akTop</Anchors>\n\t<SaveIni>false</SaveIni>\n\t<DefaultOptions>\n\t\t<Height>0,25</Height>\n\t</DefaultOptions>\n\t<MovingTypes>cmtVert</MovingTypes>\n</TTaskSizePanel>"}));

// A tool bar is made top-aligned but placed on its parent without alignment before its text is read: its
// written text keeps the alignment, so it comes back across the top.
class ToolBarText : public kvtest::TaskRows {};

TEST_F(ToolBarText, AToolBarWrittenAcrossTheTopComesBackAcrossTheTop)
{
    TPanel host(nullptr);
    // The host needs a real size, since the width of an aligned bar is taken from it at the end.
    host.SetBounds(0, 0, 400, 300);
    auto *bar = qobject_cast<TTaskToolBar *>(CreateObject(QStringLiteral("TTaskToolBar"), &host));
    ASSERT_NE(bar, nullptr);
    // The rest depends on this: the text is written from the bar's own alignment, so a bar that
    // did not start at the top would make the round trip prove nothing about it.
    ASSERT_EQ(bar->Align(), alTop);
    // The text comes from a live bar instead of a literal, so the test follows whatever the class
    // writes.
    TTaskCollectionObject *row = Row(7, 1, obtToolBar, TaskObjectToText(bar, obtToolBar));
    auto *read = qobject_cast<TTaskToolBar *>(CreateTaskObject(&host, &host, row, {}, Task));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->Align(), alTop);
    // Align alone could be right while the bar kept its old bounds. The width shows that the
    // alignment was carried out, and it is measured against the area the host leaves for aligned
    // controls, not against the host's full 400.
    EXPECT_EQ(read->Width(), host.AlignRect().width());
}
