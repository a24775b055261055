#pragma once
// Objects of a band report: pages, bands and the views printed in them (text, picture, line).
// Geometry is in report pixels (96 per inch); paper sizes and margins in millimetres. Every object
// keeps the attributes and child elements of its stored template that the engine does not know, so
// a template read and written again loses nothing.
#include "platform/core/Colors.h"
#include "platform/core/Exceptions.h"
#include "platform/report/ReportXml.h"
#include "platform/ui/UiTypes.h" // font style bits (fsBold ...) are the class library's

#include <QFont>
#include <QImage>
#include <QStringList>
#include <memory>
#include <vector>

namespace kv {

// Booleans of the report's stored text.
inline QString BoolText(bool v) { return v ? QStringLiteral("True") : QStringLiteral("False"); }

class EReportError : public Exception {
public:
    using Exception::Exception;
};

constexpr double frxPixelsPerMm = 96.0 / 25.4;

enum TfrxHAlign { haLeft, haRight, haCenter, haBlock };
enum TfrxVAlign { vaTop, vaBottom, vaCenter };
enum TfrxStretchMode { smDontStretch, smActualHeight, smMaxHeight };
enum TfrxFrameSide { ftLeft = 1, ftRight = 2, ftTop = 4, ftBottom = 8 };

struct TfrxFont {
    QString Name = QStringLiteral("Arial");
    int Height = -13; // negative: character height in pixels (10 points)
    int Style = 0;    // fsBold, fsItalic, fsUnderline, fsStrikeOut bits
    TColor Color = clBlack;
    int Charset = 1;

    double PixelSize() const { return Height < 0 ? -Height : Height; }
    int Points() const { return qRound(PixelSize() * 72.0 / 96.0); }
    void SetPoints(double points) { Height = -qRound(points * 96.0 / 72.0); }
    QFont ToQFont() const;
    bool operator==(const TfrxFont &) const = default;
};

struct TfrxFrame {
    int Typ = 0; // TfrxFrameSide bits
    TColor Color = clBlack;
    double Width = 1;
    bool operator==(const TfrxFrame &) const = default;
};

class TfrxComponent {
public:
    virtual ~TfrxComponent();
    virtual QString ClassName() const = 0;

    QString Name;
    double Left = 0, Top = 0, Width = 0, Height = 0;
    bool Visible = true;
    int Tag = 0;

    TfrxComponent *Parent() const { return m_parent; }
    const std::vector<std::unique_ptr<TfrxComponent>> &Objects() const { return m_objects; }
    // Takes the object; index -1 appends.
    TfrxComponent *Add(std::unique_ptr<TfrxComponent> object, int index = -1);
    std::unique_ptr<TfrxComponent> Remove(TfrxComponent *object);
    int IndexOf(const TfrxComponent *object) const;
    // This object or one below it with the name (without regard to case, as templates name them), or null.
    TfrxComponent *FindObject(const QString &name);
    // Every object below in document order.
    void AllObjects(std::vector<TfrxComponent *> &out) const;

    // Template reading and writing; unknown attributes go to Extra and come back unchanged.
    void ReadNode(const TXmlNode &node);
    TXmlNode WriteNode() const;
    QList<TXmlAttr> Extra;

protected:
    // Known attributes: true when taken.
    virtual bool ReadAttr(const TXmlAttr &a);
    virtual void WriteAttrs(TXmlNode &node) const;

private:
    TfrxComponent *m_parent = nullptr;
    std::vector<std::unique_ptr<TfrxComponent>> m_objects;
};

// An element the engine does not know, kept whole at its place.
class TfrxKeptElement : public TfrxComponent {
public:
    explicit TfrxKeptElement(TXmlNode node) : m_node(std::move(node)) {}
    QString ClassName() const override { return m_node.Name; }
    const TXmlNode &Node() const { return m_node; }

private:
    TXmlNode m_node;
};

class TfrxView : public TfrxComponent {
public:
    QString DataSetName; // wrapper name, e.g. "DBSet_3"
    QString DataField;
    TfrxFrame Frame;
    TColor Color = clNone; // fill
    QString Hint;          // kept for the template; never shown
    bool ShowHint = true;

protected:
    bool ReadAttr(const TXmlAttr &a) override;
    void WriteAttrs(TXmlNode &node) const override;
};

class TfrxMemoView : public TfrxView {
public:
    QString ClassName() const override { return QStringLiteral("TfrxMemoView"); }
    QStringList Lines;
    TfrxFont Font;
    TfrxHAlign HAlign = haLeft;
    TfrxVAlign VAlign = vaTop;
    bool WordWrap = true;
    bool WordBreak = false;
    TfrxStretchMode StretchMode = smDontStretch;
    bool SuppressRepeated = false;
    QString SuppressText;
    bool HideZeros = false;
    double GapX = 2, GapY = 1;
    int Rotation = 0;
    bool AllowExpressions = true;
    bool PlainText = false; // the plain-text format of the cell (no rich text)
    // Width follows the printed text, kept inside the page (the old templates' after-data script).
    bool FitWidth = false;

    QString Text() const { return Lines.join(QStringLiteral("\n")); }
    void SetText(const QString &text) { Lines = text.split(QLatin1Char('\n')); }

protected:
    bool ReadAttr(const TXmlAttr &a) override;
    void WriteAttrs(TXmlNode &node) const override;
};

class TfrxPictureView : public TfrxView {
public:
    QString ClassName() const override { return QStringLiteral("TfrxPictureView"); }
    QImage Picture;
    bool Stretched = true;
    bool KeepAspectRatio = true;
    bool Center = false;
    void LoadFromStream(const QByteArray &bytes); // any format Qt reads (bitmap, PNG, JPEG)

protected:
    bool ReadAttr(const TXmlAttr &a) override;
    void WriteAttrs(TXmlNode &node) const override;
};

class TfrxLineView : public TfrxView {
public:
    QString ClassName() const override { return QStringLiteral("TfrxLineView"); }
    bool Diagonal = false;

protected:
    bool ReadAttr(const TXmlAttr &a) override;
    void WriteAttrs(TXmlNode &node) const override;
};

enum TfrxBandKind {
    bkReportTitle,
    bkReportSummary,
    bkPageHeader,
    bkPageFooter,
    bkHeader,
    bkMasterData,
    bkFooter,
    bkGroupHeader,
    bkGroupFooter,
    bkChild,
};

class TfrxBand : public TfrxComponent {
public:
    virtual TfrxBandKind Kind() const = 0;
    bool Stretched = false;
    bool StartNewPage = false;
    bool KeepChild = false;
    // An entry of the prepared report's outline for every print of the band: a field reference or a text
    // with [expressions]; empty: none.
    QString OutlineText;
    // Objects of the band that are views (text, pictures, lines), in order.
    std::vector<class TfrxView *> Views() const;

protected:
    bool ReadAttr(const TXmlAttr &a) override;
    void WriteAttrs(TXmlNode &node) const override;
};

#define KV_FRX_BAND(cls, kind)                                                                     \
    class cls : public TfrxBand {                                                                  \
    public:                                                                                        \
        QString ClassName() const override { return QStringLiteral(#cls); }                        \
        TfrxBandKind Kind() const override { return kind; }                                        \
    };
KV_FRX_BAND(TfrxReportTitle, bkReportTitle)
KV_FRX_BAND(TfrxReportSummary, bkReportSummary)
KV_FRX_BAND(TfrxPageHeader, bkPageHeader)
KV_FRX_BAND(TfrxPageFooter, bkPageFooter)
KV_FRX_BAND(TfrxFooter, bkFooter)
KV_FRX_BAND(TfrxGroupFooter, bkGroupFooter)
KV_FRX_BAND(TfrxChild, bkChild)
#undef KV_FRX_BAND

// The master header; ReprintOnNewPage repeats it at the top of every page its data continues on.
class TfrxHeader : public TfrxBand {
public:
    QString ClassName() const override { return QStringLiteral("TfrxHeader"); }
    TfrxBandKind Kind() const override { return bkHeader; }
    bool ReprintOnNewPage = false;

protected:
    bool ReadAttr(const TXmlAttr &a) override;
    void WriteAttrs(TXmlNode &node) const override;
};

class TfrxMasterData : public TfrxBand {
public:
    QString ClassName() const override { return QStringLiteral("TfrxMasterData"); }
    TfrxBandKind Kind() const override { return bkMasterData; }
    QString DataSetName;
    int RowCount = 0; // records printed when no data set is bound

protected:
    bool ReadAttr(const TXmlAttr &a) override;
    void WriteAttrs(TXmlNode &node) const override;
};

// Condition: a field reference (DBSet_1."CUSTOMER", with or without angle brackets); a new group
// starts whenever its value changes.
class TfrxGroupHeader : public TfrxBand {
public:
    QString ClassName() const override { return QStringLiteral("TfrxGroupHeader"); }
    TfrxBandKind Kind() const override { return bkGroupHeader; }
    QString Condition;
    bool ReprintOnNewPage = false;

protected:
    bool ReadAttr(const TXmlAttr &a) override;
    void WriteAttrs(TXmlNode &node) const override;
};

class TfrxReportPage : public TfrxComponent {
public:
    QString ClassName() const override { return QStringLiteral("TfrxReportPage"); }
    int PaperSize = 9; // A4
    double PaperWidth = 210, PaperHeight = 297;
    double LeftMargin = 10, RightMargin = 10, TopMargin = 10, BottomMargin = 10;
    bool Landscape = false;

    double PagePixelWidth() const { return PaperWidth * frxPixelsPerMm; }
    double PagePixelHeight() const { return PaperHeight * frxPixelsPerMm; }
    // Width of the printable body between the margins, in pixels.
    double BodyWidth() const { return (PaperWidth - LeftMargin - RightMargin) * frxPixelsPerMm; }
    double BodyHeight() const { return (PaperHeight - TopMargin - BottomMargin) * frxPixelsPerMm; }
    std::vector<TfrxBand *> Bands() const;

protected:
    bool ReadAttr(const TXmlAttr &a) override;
    void WriteAttrs(TXmlNode &node) const override;
};

// A printed-in-place view of another page (its width decides the table width of generated reports).
class TfrxSubreport : public TfrxView {
public:
    QString ClassName() const override { return QStringLiteral("TfrxSubreport"); }
    QString PageName;

protected:
    bool ReadAttr(const TXmlAttr &a) override;
    void WriteAttrs(TXmlNode &node) const override;
};

// The object of a stored element name (known classes), or a kept element.
std::unique_ptr<TfrxComponent> CreateReportObject(const TXmlNode &node);
// A new empty object of a known class name; null for others.
std::unique_ptr<TfrxComponent> CreateReportObject(const QString &className);

QString FloatAttr(double v);
double ParseFloatAttr(const QString &text);

// The title's "FilterValue" memo names the filters applied, one a line. With none it keeps a text of
// its own; without one it is hidden with its "FilterLabel", so no empty "Ограничение:" is printed.
void ShowFilterLines(TfrxMemoView *valueMemo, const QStringList &lines);
// True for the memo that ShowFilterLines fills.
bool IsFilterValueMemo(const TfrxComponent *component);

} // namespace kv
