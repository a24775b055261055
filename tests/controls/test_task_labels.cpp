/*
 * Checks the decoration controls that the object factory makes, mostly by turning a control into
 * text and looking at what was written. The fixture registers the control classes and puts a new
 * form under each test; Make takes a control from the factory and places it on that form, and
 * Elements reduces its text to top-level names, so a test can ask whether a property was written
 * at all. Round trips read such text into a second, untouched control and compare. The later tests
 * leave the text aside for sizing, the passing on of the enabled state, and the pixels of a
 * grabbed window.
 */
#include <QApplication>
#include <QPainter>
#include "controls/ControlClasses.h"
#include "controls/TaskLabels.h"

#include "ControlsTestEnv.h"
#include "foundation/Serializer.h"
#include "platform/ui/Forms.h"
#include "taskmodel/ObjectTypes.h"

#include <functional>

using namespace kv;

namespace {

// m_form is both owner and parent of what Make returns, so a test's controls depend on it for as
// long as the test runs.
class TaskLabelsTest : public test::ControlsSandbox {
protected:
    // The classes must be registered before a test calls Make, because the factory finds them by
    // type number. The form comes last, once the sandbox is up.
    void SetUp() override
    {
        test::ControlsSandbox::SetUp();
        RegisterControlClasses();
        m_form = Create<TForm>(nullptr);
    }
    // Undoes SetUp in reverse: the form goes while the sandbox it was created in still stands.
    void TearDown() override
    {
        Free(m_form);
        test::ControlsSandbox::TearDown();
    }
    // An object of the type as the factory makes it, placed on the window.
    TControl *Make(int type)
    {
        // The form is passed here as the owner; SetParent below makes it the visual parent as
        // well. The two are separate relations, which the group box test relies on.
        QObject *o = CreateTaskObject(type, m_form);
        auto *c = dynamic_cast<TControl *>(o);
        // A null from the factory and an object that is no TControl both end up here as null. The
        // check is an EXPECT because gtest's ASSERT macros cannot return from a function that has
        // a result, so a caller may still receive null.
        EXPECT_NE(c, nullptr) << ObjectTypeName(type).toStdString();
        if (c)
            c->SetParent(m_form);
        return c;
    }
    // The element names the text writes at its top level.
    static QStringList Elements(const QString &text)
    {
        QStringList names;
        for (const QString &line : text.split(QLatin1Char('\n'))) {
            // One tab marks the top level. Deeper lines start with two tabs and the root tag with
            // none, so neither matches; closing tags of multi-line elements are dropped to keep a
            // name from being listed twice.
            if (!line.startsWith(QLatin1String("\t<")) || line.startsWith(QLatin1String("\t</")))
                continue;
            // For "\t<Top>5</Top>" the first '>' is at index 5, so 3 characters are taken from
            // index 2: "Top".
            names << line.mid(2, line.indexOf(QLatin1Char('>')) - 2);
        }
        return names;
    }
    TForm *m_form = nullptr;
};

// One alignment with the element names its text must contain and those it must leave out.
struct GeometryCase {
    TAlign align;
    QStringList written;
    QStringList notWritten;
};

// An aligned control gets part of its geometry from its parent, and that part is left out. With
// alLeft the width is still the control's own choice, while top, left and height follow from the
// form; alClient leaves nothing to store but the alignment, and alNone stores all four numbers.
const GeometryCase kGeometry[] = {
    {alNone, {"Top", "Left", "Width", "Height"}, {"Align"}},
    {alClient, {"Align"}, {"Top", "Left", "Width", "Height"}},
    {alLeft, {"Align", "Width"}, {"Top", "Left", "Height"}},
    {alRight, {"Align", "Width"}, {"Top", "Left", "Height"}},
    {alTop, {"Align", "Height"}, {"Top", "Left", "Width"}},
    {alBottom, {"Align", "Height"}, {"Top", "Left", "Width"}},
};

} // namespace

TEST_F(TaskLabelsTest, FactoryMakesEachDecorationClass)
{
    const std::pair<int, const char *> types[] = {
        {obtLabel, "TTaskLabel"}, {obtLabel3D, "TTaskLabel3D"}, {obtGroupBox, "TTaskGroupBox"}, {obtBevel, "TTaskBevel"}};
    for (const auto &[type, name] : types) {
        // Looks up the registration first, so a missing one fails with the class name instead of
        // as a null control further down.
        ASSERT_NE(ObjectTypeClass(type), nullptr) << name;
        TControl *c = Make(type);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->ClassName(), QLatin1String(name));
        EXPECT_EQ(c->Owner(), m_form);
    }
    // They answer no functions.
    for (int type : {int(obtLabel), int(obtLabel3D), int(obtGroupBox), int(obtBevel)})
        EXPECT_TRUE(ObjectFunctions(type).isEmpty());
}

TEST_F(TaskLabelsTest, GeometryIsWrittenOnlyWhereItCarriesInformation)
{
    // Four types by six alignments give 24 runs, each on a new control, because the end of the
    // body leaves constraints and visibility changed.
    for (int type : {int(obtLabel), int(obtLabel3D), int(obtGroupBox), int(obtBevel)}) {
        for (const GeometryCase &g : kGeometry) {
            SCOPED_TRACE(ObjectTypeName(type).toStdString() + " " + std::to_string(int(g.align)));
            TControl *c = Make(type);
            c->SetAlign(g.align);
            const QStringList names = Elements(ObjectToText(c->Self()));
            for (const QString &n : g.written)
                EXPECT_TRUE(names.contains(n)) << n.toStdString();
            for (const QString &n : g.notWritten)
                EXPECT_FALSE(names.contains(n)) << n.toStdString();
            EXPECT_FALSE(names.contains(QStringLiteral("Constraints")));
            // From here each property is tested as a pair: absent while at its default, present
            // after one change. The order matters, since the absence of Visible must be seen
            // before the control is hidden.
            c->Constraints()->SetMinWidth(20);
            EXPECT_TRUE(Elements(ObjectToText(c->Self())).contains(QStringLiteral("Constraints")));
            EXPECT_FALSE(Elements(ObjectToText(c->Self())).contains(QStringLiteral("Visible")));
            c->SetVisible(false);
            EXPECT_TRUE(Elements(ObjectToText(c->Self())).contains(QStringLiteral("Visible")));
        }
    }
}

TEST_F(TaskLabelsTest, LabelWritesOnlyWhatDiffersFromItsDefaults)
{
    auto *label = static_cast<TTaskLabel *>(Make(obtLabel));
    label->SetCaption(QStringLiteral("Сумма <итого>"));
    QStringList names = Elements(ObjectToText(label));
    for (const char *n : {"AutoSize", "Alignment", "Layout", "WordWrap", "ParentColor", "ParentFont", "Visible"})
        EXPECT_FALSE(names.contains(QLatin1String(n))) << n;
    // Labels start transparent; Transparent is written only while it is off.
    EXPECT_TRUE(label->Transparent());
    EXPECT_FALSE(names.contains(QStringLiteral("Transparent")));
    // Angle brackets inside a value are escaped with a percent sign, not the ampersand of ordinary
    // XML, so a caption cannot be mistaken for a tag.
    EXPECT_TRUE(ObjectToText(label).contains(QStringLiteral("<Caption>Сумма %lt;итого%gt;</Caption>")));

    label->SetAutoSize(false);
    label->SetAlignment(taCenter);
    label->SetLayout(tlBottom);
    label->SetTransparent(false);
    label->SetWordWrap(true);
    // ParentColor and ParentFont are not set anywhere in this test. They are expected in the text
    // below because giving the label its own colour and font style switches them off.
    label->SetColor(clInfoBk);
    label->Font()->SetStyle(TFontStyles(fsBold));
    const QString text = ObjectToText(label);
    names = Elements(text);
    for (const char *n : {"AutoSize", "Alignment", "Layout", "WordWrap", "ParentColor", "ParentFont", "Color", "Font",
                          "Transparent"})
        EXPECT_TRUE(names.contains(QLatin1String(n))) << n;
    for (const char *e : {"<AutoSize>False</AutoSize>", "<Alignment>taCenter</Alignment>", "<Layout>tlBottom</Layout>",
                          "<WordWrap>True</WordWrap>", "<ParentColor>False</ParentColor>",
                          "<Transparent>False</Transparent>"})
        EXPECT_TRUE(text.contains(QLatin1String(e))) << e;
    // Colours are stored as the decimal value of the colour constant, not by name.
    EXPECT_TRUE(text.contains(QStringLiteral("<Color>%1</Color>").arg(int(clInfoBk))));
}

TEST_F(TaskLabelsTest, EveryClassReadsAndWritesItsTextByteForByte)
{
    using TSetup = std::function<void(TControl *)>;
    // Each setup runs on the source control alone. The cases mix aligned and free geometry, so
    // both forms of stored position are read back.
    const std::pair<int, TSetup> cases[] = {
        {obtLabel, [](TControl *c) { c->SetAlign(alClient); }},
        {obtLabel,
         [](TControl *c) {
             auto *l = static_cast<TTaskLabel *>(c);
             l->SetBounds(12, 30, 140, 40);
             l->SetAutoSize(false);
             l->SetWordWrap(true);
             l->SetAlignment(taRightJustify);
             l->SetLayout(tlCenter);
             l->SetTransparent(false);
             // Brackets and an ampersand together check that escaping on writing and unescaping on
             // reading cancel out.
             l->SetCaption(QStringLiteral("Период: <с> & <по>"));
             l->SetColor(clInfoBk);
             l->Font()->SetStyle(TFontStyles(fsBold) | fsItalic);
             l->Font()->SetColor(clNavy);
             l->SetHint(QStringLiteral("подсказка"));
             l->Constraints()->SetMaxWidth(300);
         }},
        {obtLabel3D,
         [](TControl *c) {
             auto *l = static_cast<TTaskLabel3D *>(c);
             l->SetCaption(QStringLiteral("Заголовок"));
             l->SetStyle(TLabel3D::dxfRaised);
             l->SetAngle(90);
             l->Effect3D()->SetDepth(3);
             l->Effect3D()->SetStyle(TM3DEffect::dxfExtrude);
             l->GradientColor()->SetEnabled(false);
             l->SetAlign(alTop);
         }},
        {obtLabel3D,
         [](TControl *c) {
             c->SetBounds(5, 6, 200, 30);
             static_cast<TTaskLabel3D *>(c)->SetAutoSize(false);
             static_cast<TTaskLabel3D *>(c)->SetTransparent(true);
         }},
        {obtGroupBox,
         [](TControl *c) {
             c->SetCaption(QStringLiteral("Отбор"));
             c->SetBounds(8, 8, 300, 120);
             c->SetEnabled(false);
         }},
        {obtGroupBox, [](TControl *c) { c->SetAlign(alLeft); c->SetWidth(150); c->SetVisible(false); }},
        {obtBevel,
         [](TControl *c) {
             auto *b = static_cast<TTaskBevel *>(c);
             b->SetShape(bsTopLine);
             b->SetStyle(bsRaised);
             b->SetAlign(alBottom);
             b->SetHeight(4);
         }},
        {obtBevel, [](TControl *c) { c->SetBounds(1, 2, 3, 4); c->Constraints()->SetMinHeight(2); }},
    };
    for (const auto &[type, setup] : cases) {
        SCOPED_TRACE(ObjectTypeName(type).toStdString());
        TControl *source = Make(type);
        setup(source);
        const QString text = ObjectToText(source->Self());
        ASSERT_FALSE(text.isEmpty());
        // The copy gets no setup, so whatever it shares with the source beyond the defaults has
        // come through the text.
        TControl *copy = Make(type);
        ObjectFromText(copy->Self(), text);
        EXPECT_EQ(ObjectToText(copy->Self()), text);
        // Equal texts alone would not reveal a property that is lost on writing and so missing
        // from both; these four are therefore compared on the objects too.
        EXPECT_EQ(copy->Align(), source->Align());
        EXPECT_EQ(copy->Caption(), source->Caption());
        EXPECT_EQ(copy->Enabled(), source->Enabled());
        EXPECT_EQ(copy->Visible(), source->Visible());
    }
}

TEST_F(TaskLabelsTest, StoredLabelTextIsReadAsWritten)
{
    // A row text as the designer stores it: read into a new label and written again unchanged.
    auto *label = static_cast<TTaskLabel *>(Make(obtLabel));
    label->SetCaption(QStringLiteral("Итого"));
    label->SetBounds(16, 24, 60, 13);
    label->SetAutoSize(false);
    const QString stored = ObjectToText(label);
    // The root tag stands alone on its line, and nothing follows the closing tag, not even a line
    // break.
    EXPECT_TRUE(stored.startsWith(QLatin1String("<TTaskLabel>\n")));
    EXPECT_TRUE(stored.endsWith(QLatin1String("\n</TTaskLabel>")));

    auto *read = static_cast<TTaskLabel *>(Make(obtLabel));
    ObjectFromText(read, stored);
    EXPECT_EQ(read->BoundsRect(), QRect(16, 24, 60, 13));
    EXPECT_FALSE(read->AutoSize());
    EXPECT_EQ(read->Caption(), QStringLiteral("Итого"));
    EXPECT_EQ(ObjectToText(read), stored);
}

TEST_F(TaskLabelsTest, Label3DStartsAutoSizedOpaqueAndAntialiased)
{
    auto *l = static_cast<TTaskLabel3D *>(Make(obtLabel3D));
    EXPECT_TRUE(l->AutoSize());
    EXPECT_FALSE(l->Transparent());
    EXPECT_EQ(l->Font()->Quality(), fqAntialiased);
    l->SetCaption(QStringLiteral("Длинный заголовок окна"));
    // Measured with the label's own font: the automatic size must be exactly the text's advance
    // and the font height, with no padding.
    const QFontMetrics fm(l->Font()->ToQFont());
    EXPECT_EQ(l->Width(), fm.horizontalAdvance(l->Caption()));
    EXPECT_EQ(l->Height(), fm.height());

    // Stored values override what the constructor set.
    auto *source = static_cast<TTaskLabel3D *>(Make(obtLabel3D));
    // All three values are the opposite of what a new label starts with, so finding them on the
    // second label proves they were read.
    source->SetAutoSize(false);
    source->SetTransparent(true);
    source->Font()->SetQuality(fqDraft);
    auto *read = static_cast<TTaskLabel3D *>(Make(obtLabel3D));
    ObjectFromText(read, ObjectToText(source));
    EXPECT_FALSE(read->AutoSize());
    EXPECT_TRUE(read->Transparent());
    EXPECT_EQ(read->Font()->Quality(), fqDraft);
}

TEST_F(TaskLabelsTest, GroupBoxPassesEnabledToWhatItOwnsBothWays)
{
    // Ownership forms two levels: outer owns inner and edit, inner owns deep and a label. The
    // change has to travel through inner to reach the last two.
    auto *outer = static_cast<TTaskGroupBox *>(Make(obtGroupBox));
    auto *inner = static_cast<TTaskGroupBox *>(CreateTaskObject(obtGroupBox, outer));
    inner->SetParent(outer);
    auto *edit = new TEdit(outer);
    edit->SetParent(outer);
    auto *deep = new TEdit(inner);
    deep->SetParent(inner);
    auto *label = static_cast<TTaskLabel *>(CreateTaskObject(obtLabel, inner));
    label->SetParent(inner);
    deep->SetEnabled(false); // disabled on its own before

    outer->SetEnabled(false);
    for (TControl *c : {static_cast<TControl *>(inner), static_cast<TControl *>(edit), static_cast<TControl *>(deep),
                        static_cast<TControl *>(label)})
        EXPECT_FALSE(c->Enabled()) << c->Name().toStdString();

    // The box does not remember who was disabled earlier: deep, switched off on its own above,
    // comes back enabled with the rest.
    outer->SetEnabled(true);
    for (TControl *c : {static_cast<TControl *>(inner), static_cast<TControl *>(edit), static_cast<TControl *>(deep),
                        static_cast<TControl *>(label)})
        EXPECT_TRUE(c->Enabled());

    // Setting the current value leaves the children as they are.
    edit->SetEnabled(false);
    // The box is already enabled, so nothing is passed on and edit stays disabled.
    outer->SetEnabled(true);
    EXPECT_FALSE(edit->Enabled());

    // Controls placed on the box but owned elsewhere do not follow.
    auto *foreign = new TEdit(m_form);
    // Its parent is the box but its owner is the form; the box walks what it owns, so disabling it
    // leaves this edit enabled.
    foreign->SetParent(outer);
    outer->SetEnabled(false);
    EXPECT_TRUE(foreign->Enabled());
}

// The opaque 3-D label lays its background behind the caption and draws the caption last: every pixel the
// caption's glyphs cover fully is in the font colour; around the letters its own colour, or a gradient whose
// colours were chosen.
TEST_F(TaskLabelsTest, Label3DDrawsItsCaptionOverItsBackground)
{
    m_form->SetBounds(0, 0, 400, 200);
    m_form->Show();
    for (int size : {8, 20}) {
        SCOPED_TRACE(size);
        auto *l = static_cast<TTaskLabel3D *>(Make(obtLabel3D));
        l->Font()->SetSize(size);
        l->SetCaption(QStringLiteral("Колварен"));
        // Moves the label while keeping the size it computed for itself from font and caption.
        l->SetBounds(10, 10, l->Width(), l->Height());
        QApplication::processEvents();
        const QImage shot = l->Widget()->grab().toImage();
        // The two images are compared pixel by pixel at equal coordinates, so the grab must have
        // exactly one pixel per unit of label size.
        ASSERT_EQ(shot.size(), QSize(l->Width(), l->Height()));
        // the glyphs alone, drawn without antialiasing where the label draws them
        QImage glyphs(shot.size(), QImage::Format_ARGB32);
        // On a transparent ground the alpha value alone tells glyph from background.
        glyphs.fill(Qt::transparent);
        {
            // The inner block ends the painter before the image's pixels are read.
            QPainter p(&glyphs);
            QFont font = l->Font()->ToQFont();
            // Without antialiasing there are no half-covered edge pixels, so the mask holds the
            // full strokes.
            font.setStyleStrategy(QFont::NoAntialias);
            p.setFont(font);
            p.setPen(Qt::black);
            const QFontMetrics fm(l->Font()->ToQFont());
            const QPoint at = l->TextOrigin(QSize(fm.horizontalAdvance(l->Caption()), fm.height()));
            // TextOrigin gives the top left corner of the text, while drawText expects the
            // baseline; adding the ascent converts one to the other.
            p.drawText(at + QPoint(0, fm.ascent()), l->Caption());
        }
        // antialiased glyphs may stand a sub-pixel to one side of the plain ones
        const auto dark = [&](int x, int y) {
            // Columns outside the image count as not dark, which lets the loop ask for x - 1 and x
            // + 1 at the edges. Rows need no such guard, as y is not shifted.
            return x >= 0 && x < shot.width() && qGray(shot.pixel(x, y)) <= 150;
        };
        int inked = 0, overpainted = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                if (qAlpha(glyphs.pixel(x, y)) == 255) {
                    ++inked;
                    // A glyph pixel counts as lost only if it and both horizontal neighbours are
                    // light.
                    if (!dark(x - 1, y) && !dark(x, y) && !dark(x + 1, y))
                        ++overpainted;
                }
        // Without enough glyph pixels the ratio below would prove nothing: with none at all, 0 <=
        // 0 would pass.
        ASSERT_GT(inked, 20);
        // Allows at most 2 percent: with 400 glyph pixels, 8 lost ones give 400 and pass, 9 give
        // 450 and fail.
        EXPECT_LE(overpainted * 50, inked) << overpainted << " of " << inked << " caption pixels are background";
        // the background between the letters: the label's own colour while the gradient keeps its untouched
        // white-to-silver (behind the words that read as selected text), the gradient's two ends once chosen
        EXPECT_EQ(QColor(shot.pixel(0, 0)), ColorToQColor(l->Color()));
        EXPECT_EQ(QColor(shot.pixel(shot.width() - 1, 0)), ColorToQColor(l->Color()));
        // Changing one end is enough to count as chosen colours. The start stays white, hence the
        // nearly white left corner, and the right corner must come out near mid grey.
        l->GradientColor()->SetStopColor(clGray);
        QApplication::processEvents();
        const QImage chosen = l->Widget()->grab().toImage();
        EXPECT_GE(qGray(chosen.pixel(0, 0)), 245);
        EXPECT_LE(qGray(chosen.pixel(chosen.width() - 1, 0)), 150);
        // Both sizes use the same position, so the first label must be gone before the second is
        // placed and grabbed.
        Free(l);
    }
}
