/*
 * Reads report templates from XML nodes into a tree of components, and writes the tree back.
 * CreateReportObject picks a class by the node's name and lets ReadNode fill it, children
 * included; WriteNode goes the other way. Each class tries its own attributes in ReadAttr and
 * passes the rest to its base class; what nobody takes is kept in Extra, and elements of unknown
 * classes are kept whole, so both are written again. WriteAttrs calls the base class first and
 * leaves out many values that equal their defaults. The last functions fill or hide the filter
 * text of a report.
 */
#include "platform/report/ReportObjects.h"

#include <QBuffer>

namespace kv {

namespace {

// Anything but "True" in any letter case or "1" counts as false, the empty string included.
bool ParseBool(const QString &v) { return v.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0 || v == QLatin1String("1"); }

// A colour name is tried first, then a decimal number, and clNone is the answer when neither fits.
// The number is read as 64 bits and cut to 32, so the unsigned and signed spellings of a colour
// agree: "4278190088" and "-16777208" give the same value.
TColor ParseColor(const QString &v)
{
    TColor c;
    if (IdentToColor(v, c))
        return c;
    bool ok = false;
    const qint64 n = v.trimmed().toLongLong(&ok);
    return ok ? TColor(qint32(n)) : clNone;
}
QString ColorText(TColor c) { return QString::number(qint32(c)); }

// The position of the name in the list becomes the enum value: "haCenter" is third in kHAlign, so
// it gives value 2. The comparison is case-sensitive. On an unknown name out stays untouched and
// false is returned, which lets ReadNode keep the attribute in Extra.
template <class E> bool ParseEnum(const QString &v, std::initializer_list<const char *> names, E &out)
{
    int i = 0;
    for (const char *n : names) {
        if (v == QLatin1String(n)) {
            out = E(i);
            return true;
        }
        ++i;
    }
    return false;
}
// The reverse of ParseEnum: the value is the index into the same list, so the list needs a name
// for every value passed in.
template <class E> QString EnumText(E v, std::initializer_list<const char *> names)
{
    return QString::fromLatin1(names.begin()[int(v)]);
}

// The order of the names must follow the values of the enums, since ParseEnum and EnumText convert
// by position alone. A name inserted in the middle would change the meaning of all that come after
// it.
const std::initializer_list<const char *> kHAlign = {"haLeft", "haRight", "haCenter", "haBlock"};
const std::initializer_list<const char *> kVAlign = {"vaTop", "vaBottom", "vaCenter"};
const std::initializer_list<const char *> kStretch = {"smDontStretch", "smActualHeight", "smMaxHeight"};

} // namespace

// Writes at most five decimals and strips what carries no information: 12.5 becomes "12.50000" and
// then "12.5", while 3 becomes "3.00000" and then "3".
QString FloatAttr(double v)
{
    QString s = QString::number(v, 'f', 5);
    // The test for a dot ends the loop once the dot itself is cut, so the zeros of a whole number
    // survive: "100.00000" ends as "100", not "1".
    while (s.contains(QLatin1Char('.')) && (s.endsWith(QLatin1Char('0')) || s.endsWith(QLatin1Char('.'))))
        s.chop(1);
    // A tiny negative value such as -0.000001 rounds to "-0.00000" and is stripped to "-0"; it is
    // written as plain zero.
    return s == QLatin1String("-0") ? QStringLiteral("0") : s;
}

// Accepts a comma or a dot as the decimal sign, so "1,5" and "1.5" both give 1.5. Text that is not
// a number gives 0, without an error.
double ParseFloatAttr(const QString &text)
{
    QString t = text.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = t.toDouble(&ok);
    return ok ? v : 0.0;
}

QFont TfrxFont::ToQFont() const
{
    QFont f(Name);
    // Qt takes only pixel sizes above zero, hence the lower limit of 1.
    f.setPixelSize(qMax(1, int(PixelSize())));
    f.setBold(Style & fsBold);
    f.setItalic(Style & fsItalic);
    f.setUnderline(Style & fsUnderline);
    f.setStrikeOut(Style & fsStrikeOut);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

// ---- component ----

TfrxComponent::~TfrxComponent() = default;

// Takes ownership and returns a plain pointer that is valid as long as the object stays in the
// tree. A negative index or one at or past the end appends; otherwise the object goes in front of
// the one now at that index.
TfrxComponent *TfrxComponent::Add(std::unique_ptr<TfrxComponent> object, int index)
{
    object->m_parent = this;
    TfrxComponent *raw = object.get();
    if (index < 0 || index >= int(m_objects.size()))
        m_objects.push_back(std::move(object));
    else
        m_objects.insert(m_objects.begin() + index, std::move(object));
    return raw;
}

// Hands ownership back to the caller and clears the parent link. Only direct children are
// searched; for any other object the result is null and nothing changes.
std::unique_ptr<TfrxComponent> TfrxComponent::Remove(TfrxComponent *object)
{
    for (auto it = m_objects.begin(); it != m_objects.end(); ++it)
        if (it->get() == object) {
            // The pointer is moved out before the erase, which would otherwise destroy the object.
            auto out = std::move(*it);
            m_objects.erase(it);
            out->m_parent = nullptr;
            return out;
        }
    return nullptr;
}

// Direct children only; -1 when the object is not among them. Passed to Add as an index, -1 means
// append.
int TfrxComponent::IndexOf(const TfrxComponent *object) const
{
    for (int i = 0; i < int(m_objects.size()); ++i)
        if (m_objects[size_t(i)].get() == object)
            return i;
    return -1;
}

// Searches this object first, then each child's subtree in order, and returns the first match
// without regard to letter case. An empty name finds nothing, so unnamed objects are not matched
// by accident.
TfrxComponent *TfrxComponent::FindObject(const QString &name)
{
    if (!name.isEmpty() && Name.compare(name, Qt::CaseInsensitive) == 0)
        return this;
    for (auto &o : m_objects)
        if (TfrxComponent *f = o->FindObject(name))
            return f;
    return nullptr;
}

// Appends all descendants to out, each parent before its own children. The object itself is not
// included, and what out already holds stays.
void TfrxComponent::AllObjects(std::vector<TfrxComponent *> &out) const
{
    for (auto &o : m_objects) {
        out.push_back(o.get());
        o->AllObjects(out);
    }
}

void TfrxComponent::ReadNode(const TXmlNode &node)
{
    // An attribute that no class in the chain accepts goes to Extra, from where WriteNode writes
    // it again. A ReadAttr that returns true without storing the value would therefore lose it.
    for (const auto &a : node.Attrs)
        if (!ReadAttr(a))
            Extra.append(a);
    // CreateReportObject reads the child's whole subtree before Add links it, so Parent() is not
    // yet set while a child's attributes are being read.
    for (const auto &c : node.Children)
        Add(CreateReportObject(c));
}

TXmlNode TfrxComponent::WriteNode() const
{
    // A kept element returns the node it holds instead of building one from fields.
    if (auto *kept = dynamic_cast<const TfrxKeptElement *>(this))
        return kept->Node();
    TXmlNode n;
    n.Name = ClassName();
    WriteAttrs(n);
    for (const auto &a : Extra)
        n.Set(a.Name, a.Value);
    for (const auto &o : m_objects)
        n.Children.push_back(o->WriteNode());
    return n;
}

// The end of the ReadAttr chain. True means the attribute was taken, false that no class knows it.
// Overrides check their own names first and return the result of their base class for the others.
bool TfrxComponent::ReadAttr(const TXmlAttr &a)
{
    if (a.Name == QLatin1String("Name"))
        Name = a.Value;
    else if (a.Name == QLatin1String("Left"))
        Left = ParseFloatAttr(a.Value);
    else if (a.Name == QLatin1String("Top"))
        Top = ParseFloatAttr(a.Value);
    else if (a.Name == QLatin1String("Width"))
        Width = ParseFloatAttr(a.Value);
    else if (a.Name == QLatin1String("Height"))
        Height = ParseFloatAttr(a.Value);
    else if (a.Name == QLatin1String("Visible"))
        Visible = ParseBool(a.Value);
    else if (a.Name == QLatin1String("Tag"))
        Tag = a.Value.toInt();
    else
        return false;
    return true;
}

void TfrxComponent::WriteAttrs(TXmlNode &n) const
{
    if (!Name.isEmpty())
        n.Set(QStringLiteral("Name"), Name);
    // A page has paper sizes and margins in place of a position; TfrxReportPage::WriteAttrs adds
    // them after this returns.
    if (dynamic_cast<const TfrxReportPage *>(this))
        return;
    n.Set(QStringLiteral("Left"), FloatAttr(Left));
    n.Set(QStringLiteral("Top"), FloatAttr(Top));
    n.Set(QStringLiteral("Width"), FloatAttr(Width));
    n.Set(QStringLiteral("Height"), FloatAttr(Height));
    if (!Visible)
        n.Set(QStringLiteral("Visible"), BoolText(false));
    if (Tag != 0)
        n.Set(QStringLiteral("Tag"), QString::number(Tag));
}

// ---- views ----

bool TfrxView::ReadAttr(const TXmlAttr &a)
{
    // Some attributes are accepted under two names but written under one: DataSet comes back as
    // DataSetName and Fill.BackColor as Color.
    if (a.Name == QLatin1String("DataSet") || a.Name == QLatin1String("DataSetName"))
        DataSetName = a.Value;
    else if (a.Name == QLatin1String("DataField"))
        DataField = a.Value;
    else if (a.Name == QLatin1String("Frame.Typ"))
        Frame.Typ = a.Value.toInt();
    else if (a.Name == QLatin1String("Frame.Color"))
        Frame.Color = ParseColor(a.Value);
    else if (a.Name == QLatin1String("Frame.Width"))
        Frame.Width = ParseFloatAttr(a.Value);
    else if (a.Name == QLatin1String("Color") || a.Name == QLatin1String("Fill.BackColor"))
        Color = ParseColor(a.Value);
    else if (a.Name == QLatin1String("Hint"))
        Hint = a.Value;
    else if (a.Name == QLatin1String("ShowHint"))
        ShowHint = ParseBool(a.Value);
    else
        return TfrxComponent::ReadAttr(a);
    return true;
}

void TfrxView::WriteAttrs(TXmlNode &n) const
{
    TfrxComponent::WriteAttrs(n);
    if (!DataSetName.isEmpty())
        n.Set(QStringLiteral("DataSetName"), DataSetName);
    if (!DataField.isEmpty())
        n.Set(QStringLiteral("DataField"), DataField);
    // An attribute is left out when the field has its default, because reading then leaves the
    // field as the constructor set it. The values compared here must therefore match the field
    // defaults; changing only one side would alter templates as they are saved and loaded.
    if (Frame.Typ != 0)
        n.Set(QStringLiteral("Frame.Typ"), QString::number(Frame.Typ));
    if (Frame.Color != clBlack)
        n.Set(QStringLiteral("Frame.Color"), ColorText(Frame.Color));
    if (Frame.Width != 1)
        n.Set(QStringLiteral("Frame.Width"), FloatAttr(Frame.Width));
    if (Color != clNone)
        n.Set(QStringLiteral("Color"), ColorText(Color));
    if (!Hint.isEmpty())
        n.Set(QStringLiteral("Hint"), Hint);
    if (!ShowHint)
        n.Set(QStringLiteral("ShowHint"), BoolText(false));
}

bool TfrxMemoView::ReadAttr(const TXmlAttr &a)
{
    const QString &v = a.Value;
    if (a.Name == QLatin1String("Text") || a.Name == QLatin1String("Memo.UTF8") || a.Name == QLatin1String("Memo.UTF8W")
        || a.Name == QLatin1String("Memo.Text")) {
        // Line ends become "\n" and one closing line end is dropped, so "a\r\nb\r\n" is stored as
        // the two lines "a" and "b" without an empty third.
        QString t = v;
        t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        if (t.endsWith(QLatin1Char('\n')))
            t.chop(1);
        SetText(t);
    } else if (a.Name == QLatin1String("Font.Name"))
        Font.Name = v;
    else if (a.Name == QLatin1String("Font.Height"))
        Font.Height = v.toInt();
    else if (a.Name == QLatin1String("Font.Style"))
        Font.Style = v.toInt();
    else if (a.Name == QLatin1String("Font.Color"))
        Font.Color = ParseColor(v);
    else if (a.Name == QLatin1String("Font.Charset"))
        Font.Charset = v.toInt();
    else if (a.Name == QLatin1String("HAlign"))
        return ParseEnum(v, kHAlign, HAlign);
    else if (a.Name == QLatin1String("VAlign"))
        return ParseEnum(v, kVAlign, VAlign);
    else if (a.Name == QLatin1String("StretchMode"))
        return ParseEnum(v, kStretch, StretchMode);
    else if (a.Name == QLatin1String("WordWrap"))
        WordWrap = ParseBool(v);
    else if (a.Name == QLatin1String("WordBreak"))
        WordBreak = ParseBool(v);
    else if (a.Name == QLatin1String("SuppressRepeated"))
        SuppressRepeated = ParseBool(v);
    else if (a.Name == QLatin1String("SuppressText"))
        SuppressText = v;
    else if (a.Name == QLatin1String("HideZeros"))
        HideZeros = ParseBool(v);
    else if (a.Name == QLatin1String("GapX"))
        GapX = ParseFloatAttr(v);
    else if (a.Name == QLatin1String("GapY"))
        GapY = ParseFloatAttr(v);
    else if (a.Name == QLatin1String("Rotation"))
        Rotation = v.toInt();
    else if (a.Name == QLatin1String("AllowExpressions"))
        AllowExpressions = ParseBool(v);
    else if (a.Name == QLatin1String("AutoWidth"))
        FitWidth = ParseBool(v);
    else {
        // The old templates' after-data script only fitted the width to the text: the option says so.
        if (a.Name == QLatin1String("OnAfterData") && v == QLatin1String("FilterValueOnAfterData"))
            FitWidth = true;
        // The script attribute is also passed on after setting FitWidth. The base classes do not
        // know it, so it ends up in Extra and is written back with the template.
        return TfrxView::ReadAttr(a);
    }
    return true;
}

void TfrxMemoView::WriteAttrs(TXmlNode &n) const
{
    TfrxView::WriteAttrs(n);
    bool scripted = false;
    for (const auto &a : Extra)
        scripted = scripted || a.Name == QLatin1String("OnAfterData");
    if (FitWidth && !scripted)
        n.Set(QStringLiteral("AutoWidth"), BoolText(true));
    // The font is written in full, whatever its values, so a saved memo does not depend on the
    // default font.
    n.Set(QStringLiteral("Font.Charset"), QString::number(Font.Charset));
    n.Set(QStringLiteral("Font.Color"), ColorText(Font.Color));
    n.Set(QStringLiteral("Font.Height"), QString::number(Font.Height));
    n.Set(QStringLiteral("Font.Name"), Font.Name);
    n.Set(QStringLiteral("Font.Style"), QString::number(Font.Style));
    if (GapX != 2)
        n.Set(QStringLiteral("GapX"), FloatAttr(GapX));
    if (GapY != 1)
        n.Set(QStringLiteral("GapY"), FloatAttr(GapY));
    if (HAlign != haLeft)
        n.Set(QStringLiteral("HAlign"), EnumText(HAlign, kHAlign));
    if (VAlign != vaTop)
        n.Set(QStringLiteral("VAlign"), EnumText(VAlign, kVAlign));
    if (HideZeros)
        n.Set(QStringLiteral("HideZeros"), BoolText(true));
    if (Rotation != 0)
        n.Set(QStringLiteral("Rotation"), QString::number(Rotation));
    if (StretchMode != smDontStretch)
        n.Set(QStringLiteral("StretchMode"), EnumText(StretchMode, kStretch));
    if (SuppressRepeated)
        n.Set(QStringLiteral("SuppressRepeated"), BoolText(true));
    if (!SuppressText.isEmpty())
        n.Set(QStringLiteral("SuppressText"), SuppressText);
    if (!WordWrap)
        n.Set(QStringLiteral("WordWrap"), BoolText(false));
    if (WordBreak)
        n.Set(QStringLiteral("WordBreak"), BoolText(true));
    if (!AllowExpressions)
        n.Set(QStringLiteral("AllowExpressions"), BoolText(false));
    // Lines are joined with "\r\n", which ReadAttr turns back into "\n". An empty memo gets no
    // Text attribute.
    QString text = Lines.join(QStringLiteral("\r\n"));
    if (!text.isEmpty())
        n.Set(QStringLiteral("Text"), text);
}

// Decodes into a local image first, so the present picture survives when the bytes cannot be read
// and the error is raised.
void TfrxPictureView::LoadFromStream(const QByteArray &bytes)
{
    QImage img;
    if (!img.loadFromData(bytes))
        throw EReportError(QStringLiteral("Рисунок не прочитан"));
    Picture = img;
}

bool TfrxPictureView::ReadAttr(const TXmlAttr &a)
{
    if (a.Name == QLatin1String("Picture.Data")) {
        Picture.loadFromData(QByteArray::fromBase64(a.Value.toLatin1()));
    } else if (a.Name == QLatin1String("Picture.PropData")) {
        // Hex of a class-library picture stream: the image starts after its class name.
        const QByteArray raw = QByteArray::fromHex(a.Value.toLatin1());
        // For each signature the first place it occurs is tried, and the loop ends when an image
        // loads from there. "BM" comes last because two such letters can easily occur by chance
        // within other data.
        for (const char *sig : {"\x89PNG", "\xFF\xD8\xFF", "BM"}) {
            const int at = int(raw.indexOf(sig));
            if (at >= 0 && Picture.loadFromData(raw.mid(at)))
                break;
        }
        // When no image was found, the attribute goes up the chain to Extra, so its hex text is
        // kept. When one was found, WriteAttrs saves it as Picture.Data instead.
        if (Picture.isNull())
            return TfrxView::ReadAttr(a);
    } else if (a.Name == QLatin1String("Stretched"))
        Stretched = ParseBool(a.Value);
    else if (a.Name == QLatin1String("KeepAspectRatio"))
        KeepAspectRatio = ParseBool(a.Value);
    else if (a.Name == QLatin1String("Center"))
        Center = ParseBool(a.Value);
    else
        return TfrxView::ReadAttr(a);
    return true;
}

void TfrxPictureView::WriteAttrs(TXmlNode &n) const
{
    TfrxView::WriteAttrs(n);
    if (!Stretched)
        n.Set(QStringLiteral("Stretched"), BoolText(false));
    if (!KeepAspectRatio)
        n.Set(QStringLiteral("KeepAspectRatio"), BoolText(false));
    if (Center)
        n.Set(QStringLiteral("Center"), BoolText(true));
    if (!Picture.isNull()) {
        // The picture is encoded anew as PNG whatever format it was read from, then written as
        // base64, which ReadAttr decodes under the same name.
        QByteArray png;
        QBuffer buf(&png);
        buf.open(QIODevice::WriteOnly);
        Picture.save(&buf, "PNG");
        n.Set(QStringLiteral("Picture.Data"), QString::fromLatin1(png.toBase64()));
    }
}

bool TfrxLineView::ReadAttr(const TXmlAttr &a)
{
    if (a.Name == QLatin1String("Diagonal"))
        Diagonal = ParseBool(a.Value);
    else
        return TfrxView::ReadAttr(a);
    return true;
}

void TfrxLineView::WriteAttrs(TXmlNode &n) const
{
    TfrxView::WriteAttrs(n);
    if (Diagonal)
        n.Set(QStringLiteral("Diagonal"), BoolText(true));
}

bool TfrxSubreport::ReadAttr(const TXmlAttr &a)
{
    if (a.Name == QLatin1String("Page"))
        PageName = a.Value;
    else
        return TfrxView::ReadAttr(a);
    return true;
}

void TfrxSubreport::WriteAttrs(TXmlNode &n) const
{
    TfrxView::WriteAttrs(n);
    if (!PageName.isEmpty())
        n.Set(QStringLiteral("Page"), PageName);
}

// ---- bands ----

std::vector<TfrxView *> TfrxBand::Views() const
{
    // Looks at direct children only and keeps their order. The pointers still belong to the band,
    // so they must not be used after a view is removed and destroyed.
    std::vector<TfrxView *> out;
    for (const auto &o : Objects())
        if (auto *v = dynamic_cast<TfrxView *>(o.get()))
            out.push_back(v);
    return out;
}

bool TfrxBand::ReadAttr(const TXmlAttr &a)
{
    if (a.Name == QLatin1String("Stretched"))
        Stretched = ParseBool(a.Value);
    else if (a.Name == QLatin1String("StartNewPage"))
        StartNewPage = ParseBool(a.Value);
    else if (a.Name == QLatin1String("KeepChild"))
        KeepChild = ParseBool(a.Value);
    else if (a.Name == QLatin1String("OutlineText"))
        OutlineText = a.Value;
    else
        return TfrxComponent::ReadAttr(a);
    return true;
}

void TfrxBand::WriteAttrs(TXmlNode &n) const
{
    TfrxComponent::WriteAttrs(n);
    // These options are off or empty by default, so each is written only when set.
    if (Stretched)
        n.Set(QStringLiteral("Stretched"), BoolText(true));
    if (StartNewPage)
        n.Set(QStringLiteral("StartNewPage"), BoolText(true));
    if (KeepChild)
        n.Set(QStringLiteral("KeepChild"), BoolText(true));
    if (!OutlineText.isEmpty())
        n.Set(QStringLiteral("OutlineText"), OutlineText);
}

bool TfrxHeader::ReadAttr(const TXmlAttr &a)
{
    if (a.Name == QLatin1String("ReprintOnNewPage"))
        ReprintOnNewPage = ParseBool(a.Value);
    else
        return TfrxBand::ReadAttr(a);
    return true;
}

void TfrxHeader::WriteAttrs(TXmlNode &n) const
{
    TfrxBand::WriteAttrs(n);
    if (ReprintOnNewPage)
        n.Set(QStringLiteral("ReprintOnNewPage"), BoolText(true));
}

bool TfrxMasterData::ReadAttr(const TXmlAttr &a)
{
    // A master band is no TfrxView, so it reads the two spellings of the data set name itself.
    if (a.Name == QLatin1String("DataSet") || a.Name == QLatin1String("DataSetName"))
        DataSetName = a.Value;
    else if (a.Name == QLatin1String("RowCount"))
        RowCount = a.Value.toInt();
    else
        return TfrxBand::ReadAttr(a);
    return true;
}

void TfrxMasterData::WriteAttrs(TXmlNode &n) const
{
    TfrxBand::WriteAttrs(n);
    if (!DataSetName.isEmpty())
        n.Set(QStringLiteral("DataSetName"), DataSetName);
    if (RowCount != 0)
        n.Set(QStringLiteral("RowCount"), QString::number(RowCount));
}

bool TfrxGroupHeader::ReadAttr(const TXmlAttr &a)
{
    if (a.Name == QLatin1String("Condition"))
        Condition = a.Value;
    else if (a.Name == QLatin1String("ReprintOnNewPage"))
        ReprintOnNewPage = ParseBool(a.Value);
    else
        return TfrxBand::ReadAttr(a);
    return true;
}

void TfrxGroupHeader::WriteAttrs(TXmlNode &n) const
{
    TfrxBand::WriteAttrs(n);
    // Written even when empty, unlike the other texts of the bands.
    n.Set(QStringLiteral("Condition"), Condition);
    if (ReprintOnNewPage)
        n.Set(QStringLiteral("ReprintOnNewPage"), BoolText(true));
}

// The direct children that are bands, in their order on the page; other objects placed on the page
// are skipped. The page keeps ownership.
std::vector<TfrxBand *> TfrxReportPage::Bands() const
{
    std::vector<TfrxBand *> out;
    for (const auto &o : Objects())
        if (auto *b = dynamic_cast<TfrxBand *>(o.get()))
            out.push_back(b);
    return out;
}

bool TfrxReportPage::ReadAttr(const TXmlAttr &a)
{
    const QString &v = a.Value;
    if (a.Name == QLatin1String("PaperSize"))
        PaperSize = v.toInt();
    else if (a.Name == QLatin1String("PaperWidth"))
        PaperWidth = ParseFloatAttr(v);
    else if (a.Name == QLatin1String("PaperHeight"))
        PaperHeight = ParseFloatAttr(v);
    else if (a.Name == QLatin1String("LeftMargin"))
        LeftMargin = ParseFloatAttr(v);
    else if (a.Name == QLatin1String("RightMargin"))
        RightMargin = ParseFloatAttr(v);
    else if (a.Name == QLatin1String("TopMargin"))
        TopMargin = ParseFloatAttr(v);
    else if (a.Name == QLatin1String("BottomMargin"))
        BottomMargin = ParseFloatAttr(v);
    else if (a.Name == QLatin1String("Orientation"))
        Landscape = v == QLatin1String("poLandscape");
    else
        return TfrxComponent::ReadAttr(a);
    return true;
}

void TfrxReportPage::WriteAttrs(TXmlNode &n) const
{
    TfrxComponent::WriteAttrs(n);
    if (Landscape)
        n.Set(QStringLiteral("Orientation"), QStringLiteral("poLandscape"));
    // Paper size and margins are written even at their defaults, so a saved page does not rely on
    // them; only the orientation is left out when it is portrait.
    n.Set(QStringLiteral("PaperWidth"), FloatAttr(PaperWidth));
    n.Set(QStringLiteral("PaperHeight"), FloatAttr(PaperHeight));
    n.Set(QStringLiteral("PaperSize"), QString::number(PaperSize));
    n.Set(QStringLiteral("LeftMargin"), FloatAttr(LeftMargin));
    n.Set(QStringLiteral("RightMargin"), FloatAttr(RightMargin));
    n.Set(QStringLiteral("TopMargin"), FloatAttr(TopMargin));
    n.Set(QStringLiteral("BottomMargin"), FloatAttr(BottomMargin));
}

// Makes an empty object from the exact, case-sensitive class name and returns null for an unknown
// one. A new component class needs a branch here, or its elements are read as kept nodes and not
// as objects.
std::unique_ptr<TfrxComponent> CreateReportObject(const QString &c)
{
    std::unique_ptr<TfrxComponent> o;
    if (c == QLatin1String("TfrxMemoView"))
        o = std::make_unique<TfrxMemoView>();
    else if (c == QLatin1String("TfrxPictureView"))
        o = std::make_unique<TfrxPictureView>();
    else if (c == QLatin1String("TfrxLineView"))
        o = std::make_unique<TfrxLineView>();
    else if (c == QLatin1String("TfrxSubreport"))
        o = std::make_unique<TfrxSubreport>();
    else if (c == QLatin1String("TfrxReportPage"))
        o = std::make_unique<TfrxReportPage>();
    else if (c == QLatin1String("TfrxReportTitle"))
        o = std::make_unique<TfrxReportTitle>();
    else if (c == QLatin1String("TfrxReportSummary"))
        o = std::make_unique<TfrxReportSummary>();
    else if (c == QLatin1String("TfrxPageHeader"))
        o = std::make_unique<TfrxPageHeader>();
    else if (c == QLatin1String("TfrxPageFooter"))
        o = std::make_unique<TfrxPageFooter>();
    else if (c == QLatin1String("TfrxHeader"))
        o = std::make_unique<TfrxHeader>();
    else if (c == QLatin1String("TfrxMasterData"))
        o = std::make_unique<TfrxMasterData>();
    else if (c == QLatin1String("TfrxFooter"))
        o = std::make_unique<TfrxFooter>();
    else if (c == QLatin1String("TfrxGroupHeader"))
        o = std::make_unique<TfrxGroupHeader>();
    else if (c == QLatin1String("TfrxGroupFooter"))
        o = std::make_unique<TfrxGroupFooter>();
    else if (c == QLatin1String("TfrxChild"))
        o = std::make_unique<TfrxChild>();
    return o;
}

// Does not return null: an element of an unknown class becomes a TfrxKeptElement made from the
// node, and WriteNode returns that node again. For known classes ReadNode fills the object and, by
// calling this function for each child, everything below it.
std::unique_ptr<TfrxComponent> CreateReportObject(const TXmlNode &node)
{
    std::unique_ptr<TfrxComponent> o = CreateReportObject(node.Name);
    if (!o)
        return std::make_unique<TfrxKeptElement>(node);
    o->ReadNode(node);
    return o;
}

// Both the class and the name must fit; the name is compared without regard to letter case. A null
// pointer gives false, since the cast then fails before Name is read.
bool IsFilterValueMemo(const TfrxComponent *component)
{
    return dynamic_cast<const TfrxMemoView *>(component) && component->Name.compare(QLatin1String("FilterValue"), Qt::CaseInsensitive) == 0;
}

// Given lines replace the memo's text. Without lines, a text the memo already has stays and is
// shown; if that is blank too, the memo is hidden together with the object named FilterLabel.
void ShowFilterLines(TfrxMemoView *valueMemo, const QStringList &lines)
{
    if (!lines.isEmpty()) {
        valueMemo->SetText(lines.join(u'\n'));
        return;
    }
    if (!valueMemo->Text().trimmed().isEmpty())
        return;
    valueMemo->Visible = false;
    // The label need not be a sibling of the memo, so the search starts at the topmost parent and
    // covers the whole tree. A report without such a label is fine.
    TfrxComponent *root = valueMemo;
    while (root->Parent())
        root = root->Parent();
    if (TfrxComponent *label = root->FindObject(QStringLiteral("FilterLabel")))
        label->Visible = false;
}

} // namespace kv
