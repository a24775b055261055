#include "platform/ui/Controls.h"
#include "platform/core/Exceptions.h"

#include <algorithm>

// How a control looks: its colours, font, hint, cursor and canvas.

namespace kv {

namespace {

// The values of a font not made yet; never handed out to be changed.
const TFont &DefaultFont()
{
    static const TFont font;
    return font;
}

constexpr QPalette::ColorGroup kColorGroups[] = {QPalette::Active, QPalette::Inactive, QPalette::Disabled};

bool PaletteGives(const QPalette &pal, QPalette::ColorRole role, const QColor &color)
{
    return std::all_of(std::begin(kColorGroups), std::end(kColorGroups), [&](auto group) { return pal.color(group, role) == color; });
}

// The states a widget draws in now: a disabled one in the disabled group too.
bool GivesAsDrawn(const QWidget *w, const QPalette &pal, QPalette::ColorRole role, const QColor &color)
{
    return pal.color(QPalette::Active, role) == color && pal.color(QPalette::Inactive, role) == color &&
           (w->isEnabled() || pal.color(QPalette::Disabled, role) == color);
}

} // namespace

bool PaletteSetsBrush(const QPalette &pal, QPalette::ColorRole role)
{
    return std::any_of(std::begin(kColorGroups), std::end(kColorGroups), [&](auto group) { return pal.isBrushSet(group, role); });
}

TFont *TControl::Font() const
{
    if (!m_font) {
        m_font = std::make_unique<TFont>();
        auto *self = const_cast<TControl *>(this);
        m_font->OnChange = [self](TFont *) {
            if (!self->m_applyingParent)
                self->m_parentFont = false;
            self->FontChanged();
        };
    }
    return m_font.get();
}

const TFont &TControl::FontValues() const { return m_font ? *m_font : DefaultFont(); }

QFont TControl::FontQFont() const
{
    if (m_font)
        return m_font->ToQFont();
    static const QFont font = DefaultFont().ToQFont();
    return font;
}

void TControl::TakeFirstFont()
{
    // Born on a parent that shows the same font, the widget follows it as Qt hands fonts down and keeps
    // no font of its own (each costs memory, and a design surface holds thousands); it is given its own
    // before the two could part (KeepOwnFont).
    if (const QWidget *p = m_widget->parentWidget(); p && !m_font && p->font() == FontQFont())
        return;
    PinFont();
}

void TControl::PinFont()
{
    m_takingFirstFont = true;
    m_widget->setFont(FontQFont());
    m_takingFirstFont = false;
}

void TControl::KeepOwnFont()
{
    if (!m_widget->testAttribute(Qt::WA_SetFont) && m_widget->font() != FontQFont())
        PinFont();
}

void TControl::InitColor(TColor c, bool parentColor)
{
    m_color = c;
    m_parentColor = parentColor;
    ColorChanged();
}

void TControl::SetColor(TColor c)
{
    if (m_color == c && !m_parentColor)
        return;
    m_color = c;
    if (!m_applyingParent)
        m_parentColor = false;
    ColorChanged();
}

void TControl::SetParentColor(bool v)
{
    if (m_parentColor == v)
        return;
    m_parentColor = v;
    ParentColorChanged();
}

void TControl::ParentColorChanged()
{
    if (!m_parentColor || !m_parent)
        return;
    m_applyingParent = true;
    m_color = m_parent->Color();
    ColorChanged();
    m_applyingParent = false;
}

void SetPaletteColor(QWidget *widget, const QColor &color, std::initializer_list<QPalette::ColorRole> roles)
{
    const QPalette &now = widget->palette();
    const auto held = [&](QPalette::ColorRole role) {
        for (const auto group : kColorGroups)
            if (!now.isBrushSet(group, role))
                return false;
        return PaletteGives(now, role, color);
    };
    if (std::all_of(roles.begin(), roles.end(), held))
        return;
    // Siblings on one parent start with the same palette: the last one made from it is given again
    // instead of a fresh copy with new brushes.
    static struct {
        QPalette from, made;
        QColor color;
        QList<QPalette::ColorRole> roles;
    } last;
    if (last.color != color || !std::equal(roles.begin(), roles.end(), last.roles.cbegin(), last.roles.cend()) ||
        now.resolveMask() != last.from.resolveMask() || now != last.from) {
        QPalette pal = now;
        for (const auto role : roles)
            pal.setColor(role, color);
        last = {now, pal, color, QList<QPalette::ColorRole>(roles)};
    }
    widget->setPalette(last.made);
}

bool TControl::PaletteWaits() const
{
    return !m_paletteFree && !m_widget->parentWidget() && !IsTopLevel();
}

void TControl::PayOwedPalette(bool polishing)
{
    // a widget polished without a parent is about to be shown or measured on its own
    if (polishing)
        m_paletteFree = true;
    if (!(m_colorOwed || m_fontColorOwed) || PaletteWaits())
        return;
    const bool font = std::exchange(m_fontColorOwed, false);
    if (std::exchange(m_colorOwed, false))
        ColorChanged();
    if (font)
        ApplyFontColor();
}

void TControl::ApplyFontColor()
{
    if (PaletteWaits()) {
        m_fontColorOwed = true;
        return;
    }
    SetPaletteColor(m_widget, ColorToQColor(FontValues().Color()), {QPalette::WindowText, QPalette::Text, QPalette::ButtonText});
}

void TControl::ColorChanged()
{
    if (PaletteWaits()) {
        m_colorOwed = true;
        return;
    }
    const QColor color = ColorToQColor(m_color);
    // A colour the palette handed down already gives in the states the widget draws in (the parent's, or
    // an edit's window colour the application's palette gives): left unset, the widget follows the palette
    // as Qt hands it down, without a palette of its own (some 500 bytes, on each of thousands of designed
    // controls). Should the hand-down change, a colour of the control's own is set first (KeepOwnColours);
    // should the widget be disabled, it is set then (KeepColourWhenDisabled).
    const QPalette &now = m_widget->palette();
    const bool inherited = GivesAsDrawn(m_widget, now, ColorRole(), color) && !PaletteSetsBrush(now, ColorRole());
    if (!inherited) {
        KeepOwnColours(ColorRole());
        SetPaletteColor(m_widget, color, {ColorRole()});
    }
    // asked only on a change: setting it, even to false, gives the widget its block of extra data
    if (const bool fill = FillsBackground() && m_color != clNone; m_widget->autoFillBackground() != fill)
        m_widget->setAutoFillBackground(fill);
    m_widget->update();
}

void TControl::KeepColourWhenDisabled()
{
    if (m_widget->isEnabled() || PaletteWaits())
        return;
    const QPalette &now = m_widget->palette();
    const QColor color = ColorToQColor(m_color);
    if (!PaletteSetsBrush(now, ColorRole()) && !PaletteGives(now, ColorRole(), color))
        SetPaletteColor(m_widget, color, {ColorRole()});
}

void TControl::KeepOwnColours(QPalette::ColorRole role)
{
    auto *w = dynamic_cast<TWinControl *>(this);
    if (!w)
        return;
    for (TControl *c : w->ControlList()) {
        if (c->PaletteWaits() || PaletteSetsBrush(c->m_widget->palette(), role))
            continue; // its own brush ends the hand-down below it
        if (!c->m_parentColor && c->ColorRole() == role)
            SetPaletteColor(c->m_widget, ColorToQColor(c->m_color), {role});
        else
            c->KeepOwnColours(role);
    }
}

void TControl::SetFont(TFont *f)
{
    // the default values given to a font not made yet change nothing
    if (f && f != m_font.get() && (m_font || !f->Equals(DefaultFont())))
        Font()->Assign(f);
}

void TControl::SetParentFont(bool v)
{
    if (m_parentFont == v)
        return;
    m_parentFont = v;
    ParentFontChanged();
}

void TControl::ParentFontChanged()
{
    if (!m_parentFont || !m_parent)
        return;
    const TFont &from = m_parent->FontValues();
    if (!m_font && from.Equals(DefaultFont()))
        return; // both show the default font
    m_applyingParent = true;
    Font()->CopyFrom(from);
    m_applyingParent = false;
}

void TControl::FontChanged()
{
    // children that follow this widget's font by Qt's hand-down keep the one they show
    if (auto *w = dynamic_cast<TWinControl *>(this))
        for (TControl *c : w->ControlList())
            if (!c->m_widget->testAttribute(Qt::WA_SetFont))
                c->PinFont();
    m_widget->setFont(FontQFont());
    ApplyFontColor();
    if (m_extras && m_extras->canvas)
        m_extras->canvas->Font()->CopyFrom(FontValues());
    if (m_autoSize)
        AdjustSize();
}

void TControl::SetHint(const QString &v)
{
    if (m_extras || !v.isEmpty())
        Extras().hint = v;
    ApplyHint();
}

void TControl::SetShowHint(bool v)
{
    const bool changed = m_showHint != v || m_parentShowHint;
    m_showHint = v;
    m_parentShowHint = false;
    if (changed) {
        ApplyHint();
        if (auto *w = CachedCrossCast<TWinControl>(m_widget))
            for (TControl *c : w->ControlList())
                c->ParentShowHintChanged();
    }
}

void TControl::SetParentShowHint(bool v)
{
    if (m_parentShowHint == v)
        return;
    m_parentShowHint = v;
    ParentShowHintChanged();
}

void TControl::ParentShowHintChanged()
{
    if (!m_parentShowHint || !m_parent)
        return;
    m_showHint = m_parent->ShowHint();
    ApplyHint();
    if (auto *w = CachedCrossCast<TWinControl>(m_widget))
        for (TControl *c : w->ControlList())
            c->ParentShowHintChanged();
}

void TControl::ApplyHint()
{
    // the same text again would still give the widget its block of extra data and a change event
    if (const QString tip = m_showHint ? GetShortHint(Hint()) : QString(); tip != m_widget->toolTip())
        m_widget->setToolTip(tip);
}

void TControl::SetCursor(TCursor c)
{
    m_cursor = c;
    ApplyCursor();
}

void TControl::ApplyCursor()
{
    if (m_cursor == crDefault)
        m_widget->unsetCursor();
    else
        m_widget->setCursor(CursorShape(m_cursor));
}

TCanvas *TControl::Canvas()
{
    std::unique_ptr<TCanvas> &canvas = Extras().canvas;
    if (!canvas) {
        canvas.reset(new TCanvas);
        canvas->Font()->CopyFrom(FontValues());
        canvas->Brush()->SetColor(m_color);
    }
    return canvas.get();
}

void TWinControl::ColorChanged()
{
    TControl::ColorChanged();
    for (TControl *c : ControlList())
        c->ParentColorChanged();
}

void TWinControl::FontChanged()
{
    TControl::FontChanged();
    for (TControl *c : ControlList())
        c->ParentFontChanged();
}

// ---- helpers ----

namespace {
struct CursorName {
    TCursor Value;
    const char *Name;
    Qt::CursorShape Shape;
};
const CursorName kCursors[] = {
    {crDefault, "crDefault", Qt::ArrowCursor},    {crNone, "crNone", Qt::BlankCursor},
    {crArrow, "crArrow", Qt::ArrowCursor},        {crCross, "crCross", Qt::CrossCursor},
    {crIBeam, "crIBeam", Qt::IBeamCursor},        {crSizeNESW, "crSizeNESW", Qt::SizeBDiagCursor},
    {crSizeNS, "crSizeNS", Qt::SizeVerCursor},    {crSizeNWSE, "crSizeNWSE", Qt::SizeFDiagCursor},
    {crSizeWE, "crSizeWE", Qt::SizeHorCursor},    {crUpArrow, "crUpArrow", Qt::UpArrowCursor},
    {crHourGlass, "crHourGlass", Qt::WaitCursor}, {crDrag, "crDrag", Qt::DragCopyCursor},
    {crNoDrop, "crNoDrop", Qt::ForbiddenCursor},  {crHSplit, "crHSplit", Qt::SplitHCursor},
    {crVSplit, "crVSplit", Qt::SplitVCursor},     {crMultiDrag, "crMultiDrag", Qt::DragCopyCursor},
    {crSQLWait, "crSQLWait", Qt::BusyCursor},     {crNo, "crNo", Qt::ForbiddenCursor},
    {crAppStart, "crAppStart", Qt::BusyCursor},   {crHelp, "crHelp", Qt::WhatsThisCursor},
    {crHandPoint, "crHandPoint", Qt::PointingHandCursor}, {crSizeAll, "crSizeAll", Qt::SizeAllCursor},
};
} // namespace

Qt::CursorShape CursorShape(TCursor c)
{
    for (const auto &n : kCursors)
        if (n.Value == c)
            return n.Shape;
    return Qt::ArrowCursor;
}

QString CursorToString(TCursor c)
{
    for (const auto &n : kCursors)
        if (n.Value == c)
            return QString::fromLatin1(n.Name);
    return QString::number(c);
}

TCursor StringToCursor(const QString &text)
{
    for (const auto &n : kCursors)
        if (text.compare(QLatin1String(n.Name), Qt::CaseInsensitive) == 0)
            return n.Value;
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (!ok)
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return v;
}

QStringList CursorIdents()
{
    QStringList out;
    for (const auto &n : kCursors)
        out << QString::fromLatin1(n.Name);
    return out;
}

QString GetShortHint(const QString &hint)
{
    const int i = int(hint.indexOf(QLatin1Char('|')));
    return i < 0 ? hint : hint.left(i);
}

QString GetLongHint(const QString &hint)
{
    const int i = int(hint.indexOf(QLatin1Char('|')));
    return i < 0 ? hint : hint.mid(i + 1);
}

} // namespace kv
