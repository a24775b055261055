#include "platform/ui/StdCtrls.h"
#include "platform/core/Exceptions.h"
#include "platform/ui/ActnList.h"
#include "platform/ui/Forms.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStylePainter>
#include <QStyleOptionGroupBox>

namespace kv {

// ---- TWidgetStrings ----

void TWidgetStrings::CheckIndex(int index) const
{
    if (index < 0 || index >= Count())
        Error(QStringLiteral("List index out of bounds (%1)"), index);
}

void *TWidgetStrings::GetObject(int index) const
{
    CheckIndex(index);
    return m_objects.value(index);
}

void TWidgetStrings::PutObject(int index, void *object)
{
    CheckIndex(index);
    while (m_objects.size() < Count())
        m_objects.append(nullptr);
    m_objects[index] = object;
}

void TWidgetStrings::InsertObject(int index, const QString &s, void *object)
{
    if (index < 0 || index > Count())
        Error(QStringLiteral("List index out of bounds (%1)"), index);
    Changing();
    while (m_objects.size() < Count())
        m_objects.append(nullptr);
    WidgetInsert(index, s);
    m_objects.insert(index, object);
    Changed();
}

void TWidgetStrings::Delete(int index)
{
    CheckIndex(index);
    Changing();
    WidgetDelete(index);
    if (index < m_objects.size())
        m_objects.removeAt(index);
    Changed();
}

void TWidgetStrings::Clear()
{
    if (Count() == 0)
        return;
    Changing();
    WidgetClear();
    m_objects.clear();
    Changed();
}

// ---- TCustomPanel ----

TCustomPanel::TCustomPanel(TComponent *owner) : TControlT<QFrame>(owner)
{
    SetCaptionFromName(true);
    SetOwnPaint(true);
    InitColor(clBtnFace, false);
    SetBounds(0, 0, 185, 41);
}

void TCustomPanel::SetAlignment(TAlignment v)
{
    m_alignment = v;
    Invalidate();
}

void TCustomPanel::SetBevelInner(TBevelCut v)
{
    m_bevelInner = v;
    Relayout();
}

void TCustomPanel::SetBevelOuter(TBevelCut v)
{
    m_bevelOuter = v;
    Relayout();
}

void TCustomPanel::SetBevelWidth(int v)
{
    m_bevelWidth = std::max(v, 1);
    Relayout();
}

void TCustomPanel::SetBorderWidth(int v)
{
    m_borderWidth = std::max(v, 0);
    Relayout();
}

void TCustomPanel::SetBorderStyle(TBorderStyle v)
{
    m_borderStyle = v;
    Relayout();
}

void TCustomPanel::SetParentBackground(bool v)
{
    m_parentBackground = v;
    Invalidate();
}

void TCustomPanel::SetShowCaption(bool v)
{
    m_showCaption = v;
    Invalidate();
}

void TCustomPanel::Relayout()
{
    Realign();
    Invalidate();
}

int TCustomPanel::BorderInset() const
{
    int inset = m_borderWidth;
    if (m_bevelOuter != bvNone)
        inset += m_bevelWidth;
    if (m_bevelInner != bvNone)
        inset += m_bevelWidth;
    if (m_borderStyle == bsSingle)
        inset += m_ctl3D ? 2 : 1;
    return inset;
}

QRect TCustomPanel::AlignRect() const
{
    const int i = BorderInset();
    const QRect r = ClientRect().adjusted(i, i, -i, -i);
    return QRect(r.topLeft(), QSize(std::max(r.width(), 0), std::max(r.height(), 0)));
}

void TCustomPanel::AdjustSize()
{
    // Size to the children: the extent of the visible ones plus the border.
    int right = 0, bottom = 0;
    for (TControl *c : ControlList())
        if (c->Visible()) {
            right = std::max(right, c->Left() + c->Width());
            bottom = std::max(bottom, c->Top() + c->Height());
        }
    if (right == 0 && bottom == 0)
        return;
    const int i = BorderInset();
    const int w = (Align() == alTop || Align() == alBottom || Align() == alClient) ? Width() : right + i;
    const int h = (Align() == alLeft || Align() == alRight || Align() == alClient) ? Height() : bottom + i;
    SetBounds(Left(), Top(), w, h);
}

namespace {
void DrawBevel(QPainter &p, QRect &r, TBevelCut cut, int width)
{
    if (cut == bvNone)
        return;
    const QPalette pal = QApplication::palette();
    QColor tl = pal.color(QPalette::Light), br = pal.color(QPalette::Dark);
    if (cut == bvLowered)
        std::swap(tl, br);
    for (int i = 0; i < width; ++i) {
        if (cut != bvSpace) {
            p.setPen(tl);
            p.drawLine(r.left(), r.top(), r.right(), r.top());
            p.drawLine(r.left(), r.top(), r.left(), r.bottom());
            p.setPen(br);
            p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
            p.drawLine(r.right(), r.top(), r.right(), r.bottom());
        }
        r.adjust(1, 1, -1, -1);
    }
}
} // namespace

void TCustomPanel::Paint()
{
    QPainter &p = *Canvas()->Painter();
    QRect r = ClientRect();
    if (m_borderStyle == bsSingle) {
        p.setPen(QApplication::palette().color(QPalette::Dark));
        p.drawRect(r.adjusted(0, 0, -1, -1));
        r.adjust(1, 1, -1, -1);
    }
    DrawBevel(p, r, m_bevelOuter, m_bevelWidth);
    r.adjust(m_borderWidth, m_borderWidth, -m_borderWidth, -m_borderWidth);
    DrawBevel(p, r, m_bevelInner, m_bevelWidth);
    if (!m_showCaption || Caption().isEmpty())
        return;
    int flags = Qt::AlignVCenter | Qt::TextSingleLine;
    flags |= m_alignment == taLeftJustify ? Qt::AlignLeft : m_alignment == taRightJustify ? Qt::AlignRight
                                                                                          : Qt::AlignHCenter;
    p.setFont(Font()->ToQFont());
    p.setPen(Enabled() ? ColorToQColor(Font()->Color()) : QApplication::palette().color(QPalette::Disabled, QPalette::Text));
    p.drawText(r, flags, Caption());
}

// ---- TBevel ----

TBevel::TBevel(TComponent *owner) : TGraphicControlT<QWidget>(owner)
{
    SetOwnPaint(true);
    SetBounds(0, 0, 50, 50);
}

void TBevel::SetShape(TBevelShape v)
{
    m_shape = v;
    Invalidate();
}

void TBevel::SetStyle(TBevelStyle v)
{
    m_style = v;
    Invalidate();
}

void TBevel::Paint()
{
    QPainter &p = *Canvas()->Painter();
    const QPalette pal = QApplication::palette();
    QColor c1 = pal.color(QPalette::Dark), c2 = pal.color(QPalette::Light);
    if (m_style == bsRaised)
        std::swap(c1, c2);
    const QRect r = ClientRect().adjusted(0, 0, -1, -1);
    auto line = [&](QPoint a, QPoint b, const QColor &c) {
        p.setPen(c);
        p.drawLine(a, b);
    };
    switch (m_shape) {
    case bsBox:
    case bsFrame:
        line(r.topLeft(), r.topRight(), c1);
        line(r.topLeft(), r.bottomLeft(), c1);
        line(r.bottomLeft(), r.bottomRight(), c2);
        line(r.topRight(), r.bottomRight(), c2);
        break;
    case bsTopLine:
        line(r.topLeft(), r.topRight(), c1);
        line(r.topLeft() + QPoint(0, 1), r.topRight() + QPoint(0, 1), c2);
        break;
    case bsBottomLine:
        line(r.bottomLeft() - QPoint(0, 1), r.bottomRight() - QPoint(0, 1), c1);
        line(r.bottomLeft(), r.bottomRight(), c2);
        break;
    case bsLeftLine:
        line(r.topLeft(), r.bottomLeft(), c1);
        line(r.topLeft() + QPoint(1, 0), r.bottomLeft() + QPoint(1, 0), c2);
        break;
    case bsRightLine:
        line(r.topRight() - QPoint(1, 0), r.bottomRight() - QPoint(1, 0), c1);
        line(r.topRight(), r.bottomRight(), c2);
        break;
    case bsSpacer: break;
    }
}

// ---- TLabel ----

TLabel::TLabel(TComponent *owner) : TGraphicControlT<QLabel>(owner)
{
    SetCaptionFromName(true);
    InitColor(clBtnFace, true);
    SetBounds(0, 0, 65, 17);
    SetAutoSize(true);
    ApplyAlignment();
}

void TLabel::SetAlignment(TAlignment v)
{
    m_alignment = v;
    ApplyAlignment();
}

void TLabel::SetLayout(TTextLayout v)
{
    m_layout = v;
    ApplyAlignment();
}

void TLabel::SetTransparent(bool v)
{
    m_transparent = v;
    ColorChanged();
}

void TLabel::SetWordWrap(bool v)
{
    m_wordWrap = v;
    setWordWrap(v);
    AdjustSize();
}

void TLabel::ApplyAlignment()
{
    Qt::Alignment a = m_alignment == taLeftJustify ? Qt::AlignLeft : m_alignment == taRightJustify ? Qt::AlignRight
                                                                                                  : Qt::AlignHCenter;
    a |= m_layout == tlTop ? Qt::AlignTop : m_layout == tlBottom ? Qt::AlignBottom : Qt::AlignVCenter;
    setAlignment(a);
}

void TLabel::CaptionChanged()
{
    // The class library shows "&&" as "&" and "&x" as an underlined x; Qt labels show text as is.
    QString t = Caption();
    t.replace(QLatin1String("&&"), QString(QChar(0x1)));
    t.remove(QLatin1Char('&'));
    t.replace(QChar(0x1), QLatin1Char('&'));
    setText(t);
}

int TLabel::MeasureWrappedHeight(int width) const
{
    TCanvas c;
    c.Font()->Assign(Font());
    QRect r(0, 0, std::max(width, 1), 0);
    return c.DrawText(text(), r, dtWordBreak | dtCalcRect | dtNoPrefix);
}

void TLabel::AdjustSize()
{
    if (!AutoSize() || m_inSetBounds)
        return;
    const QFontMetrics fm(Font()->ToQFont());
    const QString t = text();
    if (m_wordWrap) {
        SetBounds(Left(), Top(), Width(), MeasureWrappedHeight(Width()));
        return;
    }
    int w = 0;
    const QStringList lines = t.split(QLatin1Char('\n'));
    for (const QString &l : lines)
        w = std::max(w, fm.horizontalAdvance(l));
    const int h = fm.height() * int(std::max<qsizetype>(lines.size(), 1));
    int left = Left();
    // Right-aligned labels keep their right edge, centred ones their centre.
    if (m_alignment == taRightJustify && Align() == alNone)
        left = Left() + Width() - w;
    else if (m_alignment == taCenter && Align() == alNone)
        left = Left() + (Width() - w) / 2;
    SetBounds(left, Top(), w, h);
}

// ---- TGroupBox ----

TGroupBox::TGroupBox(TComponent *owner) : TControlT<QGroupBox>(owner)
{
    SetCaptionFromName(true);
    InitColor(clBtnFace, true);
    SetBounds(0, 0, 185, 105);
}

QRect TGroupBox::AlignRect() const
{
    const int top = QFontMetrics(Font()->ToQFont()).height();
    const int inset = m_ctl3D ? 2 : 1;
    QRect r = ClientRect().adjusted(inset, top + inset, -inset, -inset);
    return QRect(r.topLeft(), QSize(std::max(r.width(), 0), std::max(r.height(), 0)));
}

void TGroupBox::CaptionChanged() { setTitle(Caption()); }

void TGroupBox::FontChanged()
{
    TControlT<QGroupBox>::FontChanged();
    Realign();
}

// ---- TSplitter ----

TSplitter::TSplitter(TComponent *owner) : TGraphicControlT<QWidget>(owner)
{
    SetOwnPaint(true);
    SetAlign(alLeft);
    SetBounds(0, 0, 3, 100);
    InitColor(clBtnFace, true);
    UpdateCursor();
}

void TSplitter::SetBeveled(bool v)
{
    m_beveled = v;
    Invalidate();
}

void TSplitter::SetEnabled(bool v)
{
    TGraphicControlT<QWidget>::SetEnabled(v);
    UpdateCursor();
}

bool TSplitter::Horizontal() const { return Align() != alTop && Align() != alBottom; }

void TSplitter::UpdateCursor()
{
    if (!Enabled())
        SetCursor(crDefault);
    else
        SetCursor(Horizontal() ? crHSplit : crVSplit);
}

TControl *TSplitter::FindControl() const
{
    TWinControl *p = Parent();
    if (!p)
        return nullptr;
    const QRect me = BoundsRect();
    TControl *best = nullptr;
    for (TControl *c : p->ControlList()) {
        if (c == this || !c->Visible())
            continue;
        const QRect r = c->BoundsRect();
        switch (Align()) {
        case alLeft:
            if (c->Align() == alLeft && r.left() + r.width() == me.left())
                return c;
            break;
        case alRight:
            if (c->Align() == alRight && r.left() == me.left() + me.width())
                return c;
            break;
        case alTop:
            if (c->Align() == alTop && r.top() + r.height() == me.top())
                return c;
            break;
        case alBottom:
            if (c->Align() == alBottom && r.top() == me.top() + me.height())
                return c;
            break;
        default:
            // A row (tool bar): the nearest control ending at or before the splitter's left edge.
            if (r.left() + r.width() <= me.left() && r.top() < me.top() + me.height() && me.top() < r.top() + r.height())
                if (!best || r.left() + r.width() > best->Left() + best->Width())
                    best = c;
            break;
        }
    }
    return best;
}

int TSplitter::MoveBy(int delta)
{
    TControl *c = FindControl();
    if (!c || delta == 0)
        return 0;
    // Growing direction: the neighbour grows when the splitter moves away from it.
    const bool inverse = Align() == alRight || Align() == alBottom;
    const int horizontal = Horizontal();
    const int oldSize = horizontal ? c->Width() : c->Height();
    int newSize = oldSize + (inverse ? -delta : delta);
    newSize = std::max(newSize, m_minSize);
    const TSizeLimits &lim = c->Constraints()->Limits();
    newSize = horizontal ? lim.ClampWidth(newSize) : lim.ClampHeight(newSize);
    if (newSize == oldSize)
        return 0;
    if (horizontal) {
        if (Align() == alRight)
            c->SetBounds(c->Left() - (newSize - oldSize), c->Top(), newSize, c->Height());
        else
            c->SetWidth(newSize);
    } else {
        if (Align() == alBottom)
            c->SetBounds(c->Left(), c->Top() - (newSize - oldSize), c->Width(), newSize);
        else
            c->SetHeight(newSize);
    }
    if (Align() == alNone) {
        // In a row the splitter follows the control's new edge.
        SetLeft(c->Left() + c->Width());
    }
    const int applied = (newSize - oldSize) * (inverse ? -1 : 1);
    return applied;
}

void TSplitter::mousePressEvent(QMouseEvent *e)
{
    TGraphicControlT<QWidget>::mousePressEvent(e);
    if (e->button() == Qt::LeftButton && Enabled()) {
        m_dragging = true;
        m_dragStart = Horizontal() ? qRound(e->globalPosition().x()) : qRound(e->globalPosition().y());
        m_applied = 0;
    }
}

void TSplitter::mouseMoveEvent(QMouseEvent *e)
{
    TGraphicControlT<QWidget>::mouseMoveEvent(e);
    if (!m_dragging)
        return;
    const int pos = Horizontal() ? qRound(e->globalPosition().x()) : qRound(e->globalPosition().y());
    SafeCall([&] { m_applied += MoveBy(pos - m_dragStart - m_applied); });
}

void TSplitter::mouseReleaseEvent(QMouseEvent *e)
{
    TGraphicControlT<QWidget>::mouseReleaseEvent(e);
    if (m_dragging && e->button() == Qt::LeftButton) {
        m_dragging = false;
        if (OnMoved)
            SafeCall([this] { OnMoved(Widget()); });
    }
}

void TSplitter::Paint()
{
    QPainter &p = *Canvas()->Painter();
    p.fillRect(ClientRect(), ColorToQColor(Color()));
    if (!m_beveled)
        return;
    const QPalette pal = QApplication::palette();
    const QRect r = ClientRect().adjusted(0, 0, -1, -1);
    p.setPen(pal.color(QPalette::Light));
    if (Horizontal())
        p.drawLine(r.left(), r.top(), r.left(), r.bottom());
    else
        p.drawLine(r.left(), r.top(), r.right(), r.top());
    p.setPen(pal.color(QPalette::Dark));
    if (Horizontal())
        p.drawLine(r.right(), r.top(), r.right(), r.bottom());
    else
        p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
}

// ---- TScrollBox ----

TScrollBox::TScrollBox(TComponent *owner) : TControlT<QScrollArea>(owner), m_client(new QWidget)
{
    setWidget(m_client);
    setWidgetResizable(false);
    InitColor(clBtnFace, true);
    SetBounds(0, 0, 185, 41);
}

void TScrollBox::SetBorderStyle(TBorderStyle v)
{
    m_borderStyle = v;
    setFrameShape(v == bsNone ? QFrame::NoFrame : QFrame::StyledPanel);
    UpdateScrollRange();
}

QRect TScrollBox::ClientRect() const { return QRect(QPoint(0, 0), viewport()->size()); }

QRect TScrollBox::AlignRect() const { return QRect(QPoint(0, 0), m_client->size()); }

void TScrollBox::UpdateScrollRange()
{
    int right = 0, bottom = 0;
    for (TControl *c : ControlList())
        if (c->Visible() && c->Align() == alNone) {
            right = std::max(right, c->Left() + c->Width());
            bottom = std::max(bottom, c->Top() + c->Height());
        }
    const QSize vp = maximumViewportSize();
    const QSize want(std::max(vp.width() - (bottom > vp.height() ? verticalScrollBar()->sizeHint().width() : 0), right),
                     std::max(vp.height(), bottom));
    if (m_client->size() != want) {
        m_client->resize(want);
        ClientResized();
    }
}

void TScrollBox::BoundsChanged(bool sizeChanged)
{
    if (sizeChanged)
        UpdateScrollRange();
    TControlT<QScrollArea>::BoundsChanged(sizeChanged);
}

void TScrollBox::ColorChanged()
{
    TControlT<QScrollArea>::ColorChanged();
    QPalette pal = m_client->palette();
    pal.setColor(QPalette::Window, ColorToQColor(Color()));
    m_client->setPalette(pal);
    m_client->setAutoFillBackground(true);
    viewport()->setPalette(pal);
}

// ---- TButton ----

TButton::TButton(TComponent *owner) : TControlT<QPushButton>(owner)
{
    SetCaptionFromName(true);
    setAutoDefault(false);
    SetTabStop(true);
    SetBounds(0, 0, 75, 25);
    QObject::connect(this, &QPushButton::clicked, this, [this] { SafeCall([this] { Click(); }); });
}

void TButton::SetDefault(bool v)
{
    m_default = v;
    setDefault(v);
}

void TButton::Click()
{
    if (TCustomForm *f = GetParentForm(this))
        f->SetModalResult(m_modalResult);
    TControl::Click();
}

void TButton::SetImageAlignment(TImageAlignment v)
{
    m_imageAlignment = v;
    UpdateImage();
}

void TButton::SetImageIndex(int v)
{
    m_imageIndex = v;
    UpdateImage();
}

void TButton::SetImages(TCustomImageList *list)
{
    if (list == m_images)
        return;
    if (m_images) {
        m_images->RemoveChangeLink(this);
        m_images->RemoveFreeNotification(this);
    }
    m_images = list;
    if (list) {
        list->AddChangeLink(this, [this] { UpdateImage(); });
        list->FreeNotification(this);
    }
    UpdateImage();
}

void TButton::Notification(TComponent *component, TOperation operation)
{
    if (operation == opRemove && m_images && component == static_cast<TComponent *>(m_images)) {
        m_images = nullptr;
        UpdateImage();
    }
    TControl::Notification(component, operation);
}

void TButton::ActionChanged()
{
    TControl::ActionChanged();
    if (auto *a = dynamic_cast<TCustomAction *>(Action()))
        SetImageIndex(a->ImageIndex());
}

// Qt's push button draws the icon before the caption: the alignment is kept for the stored text.
void TButton::UpdateImage()
{
    if (!m_images || m_imageIndex < 0 || m_imageIndex >= m_images->Count()) {
        setIcon(QIcon());
        return;
    }
    setIcon(m_images->GetIcon(m_imageIndex));
    setIconSize(QSize(m_images->Width(), m_images->Height()));
}

// ---- TCustomEdit ----

TCustomEdit::TCustomEdit(TComponent *owner) : TControlT<QLineEdit>(owner)
{
    InitColor(clWindow, false);
    SetTabStop(true);
    SetBounds(0, 0, 121, 21);
    QObject::connect(this, &QLineEdit::textChanged, this, [this] { SafeCall([this] { Change(); }); });
    QObject::connect(this, &QLineEdit::textEdited, this, [this](const QString &t) {
        if (m_charCase == ecNormal)
            return;
        const QString c = m_charCase == ecUpperCase ? t.toUpper() : t.toLower();
        if (c != t) {
            const int pos = cursorPosition();
            setText(c);
            setCursorPosition(pos);
        }
    });
}

void TCustomEdit::SetMaxLength(int v)
{
    m_maxLength = std::max(v, 0);
    setMaxLength(m_maxLength > 0 ? m_maxLength : 32767);
}

void TCustomEdit::SetPasswordChar(QChar c)
{
    m_passwordChar = c;
    setEchoMode(c.isNull() ? QLineEdit::Normal : QLineEdit::Password);
}

void TCustomEdit::SetCharCase(TEditCharCase v)
{
    m_charCase = v;
    if (v != ecNormal)
        SetTextValue(text());
}

void TCustomEdit::SetTextValue(const QString &v)
{
    QString t = v;
    if (m_charCase == ecUpperCase)
        t = t.toUpper();
    else if (m_charCase == ecLowerCase)
        t = t.toLower();
    setText(t);
}

int TCustomEdit::SelStart() const { return hasSelectedText() ? selectionStart() : cursorPosition(); }

void TCustomEdit::SetSelStart(int v)
{
    deselect();
    setCursorPosition(v);
}

int TCustomEdit::SelLength() const { return hasSelectedText() ? int(selectedText().size()) : 0; }

void TCustomEdit::SetSelLength(int v) { setSelection(SelStart(), v); }

void TCustomEdit::Change()
{
    if (OnChange)
        OnChange(Widget());
}

void TCustomEdit::WidgetFocus(bool in)
{
    if (in && m_autoSelect)
        QMetaObject::invokeMethod(this, [this] { selectAll(); }, Qt::QueuedConnection);
    TControlT<QLineEdit>::WidgetFocus(in);
}

// ---- TMemo ----

QStringList TMemoStrings::Lines() const
{
    const QString t = m_edit->toPlainText();
    if (t.isEmpty())
        return {};
    return t.split(QLatin1Char('\n'));
}

void TMemoStrings::SetLines(const QStringList &lines)
{
    Changing();
    m_edit->setPlainText(lines.join(QLatin1Char('\n')));
    Changed();
}

int TMemoStrings::Count() const { return int(Lines().size()); }

QString TMemoStrings::Get(int index) const
{
    const QStringList l = Lines();
    if (index < 0 || index >= l.size())
        Error(QStringLiteral("List index out of bounds (%1)"), index);
    return l[index];
}

void TMemoStrings::Put(int index, const QString &s)
{
    QStringList l = Lines();
    if (index < 0 || index >= l.size())
        Error(QStringLiteral("List index out of bounds (%1)"), index);
    l[index] = s;
    SetLines(l);
}

void TMemoStrings::Insert(int index, const QString &s)
{
    QStringList l = Lines();
    if (index < 0 || index > l.size())
        Error(QStringLiteral("List index out of bounds (%1)"), index);
    // One line of several lines becomes several lines, as text put into an editor does.
    const QStringList parts = SplitLines(s);
    if (parts.isEmpty())
        l.insert(index, QString());
    for (int i = 0; i < parts.size(); ++i)
        l.insert(index + i, parts[i]);
    SetLines(l);
}

void TMemoStrings::Delete(int index)
{
    QStringList l = Lines();
    if (index < 0 || index >= l.size())
        Error(QStringLiteral("List index out of bounds (%1)"), index);
    l.removeAt(index);
    SetLines(l);
}

void TMemoStrings::Clear() { SetLines({}); }

void TMemoStrings::SetText(const QString &text) { SetLines(SplitLines(text)); }

TMemo::TMemo(TComponent *owner) : TControlT<QPlainTextEdit>(owner), m_lines(new TMemoStrings(this))
{
    InitColor(clWindow, false);
    SetTabStop(true);
    SetBounds(0, 0, 185, 89);
    SetScrollBars(ssNone);
    QObject::connect(this, &QPlainTextEdit::textChanged, this, [this] { SafeCall([this] { Change(); }); });
}

void TMemo::SetLines(TStrings *lines)
{
    if (lines && lines != m_lines)
        m_lines->Assign(lines);
}

void TMemo::SetScrollBars(TScrollStyle v)
{
    m_scrollBars = v;
    setHorizontalScrollBarPolicy((v == ssHorizontal || v == ssBoth) ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy((v == ssVertical || v == ssBoth) ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
}

void TMemo::SetWantTabs(bool v)
{
    m_wantTabs = v;
    setTabChangesFocus(!v);
}

void TMemo::SetWordWrap(bool v)
{
    m_wordWrap = v;
    setLineWrapMode(v ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
}

int TMemo::SelStart() const { return textCursor().selectionStart(); }

void TMemo::SetSelStart(int v)
{
    QTextCursor c = textCursor();
    c.setPosition(v);
    setTextCursor(c);
}

int TMemo::SelLength() const
{
    const QTextCursor c = textCursor();
    return c.selectionEnd() - c.selectionStart();
}

void TMemo::SetSelLength(int v)
{
    QTextCursor c = textCursor();
    const int start = c.selectionStart();
    c.setPosition(start);
    c.setPosition(start + v, QTextCursor::KeepAnchor);
    setTextCursor(c);
}

QString TMemo::SelText() const { return textCursor().selectedText().replace(QChar(0x2029), QLatin1Char('\n')); }

void TMemo::SetSelText(const QString &t) { textCursor().insertText(t); }

void TMemo::Change()
{
    if (OnChange)
        OnChange(Widget());
}

// ---- TCheckBox ----

TCheckBox::TCheckBox(TComponent *owner) : TControlT<QCheckBox>(owner)
{
    SetCaptionFromName(true);
    InitColor(clBtnFace, true);
    SetTabStop(true);
    SetBounds(0, 0, 97, 17);
    QObject::connect(this, &QCheckBox::clicked, this, [this] {
        // The user's click: Qt has changed the state already.
        const Qt::CheckState qs = checkState();
        m_state = qs == Qt::Checked ? cbChecked : qs == Qt::PartiallyChecked ? cbGrayed : cbUnchecked;
        if (!m_allowGrayed && m_state == cbGrayed) {
            m_state = cbChecked;
            QSignalBlocker b(this);
            setCheckState(Qt::Checked);
        }
        SafeCall([this] { Click(); });
    });
}

void TCheckBox::SetState(TCheckBoxState s)
{
    if (m_state == s)
        return;
    m_state = s;
    {
        QSignalBlocker b(this);
        setCheckState(s == cbChecked ? Qt::Checked : s == cbGrayed ? Qt::PartiallyChecked : Qt::Unchecked);
    }
    if (!IsLoading())
        Click();
}

void TCheckBox::SetAllowGrayed(bool v)
{
    m_allowGrayed = v;
    setTristate(v);
}

void TCheckBox::SetAlignment(TAlignment v)
{
    m_alignment = v;
    setLayoutDirection(v == taLeftJustify ? Qt::RightToLeft : Qt::LeftToRight);
}

void TCheckBox::ActionChanged()
{
    TControl::ActionChanged();
    if (auto *a = dynamic_cast<TCustomAction *>(Action())) {
        m_state = a->Checked() ? cbChecked : cbUnchecked;
        QSignalBlocker b(this);
        setCheckState(a->Checked() ? Qt::Checked : Qt::Unchecked);
    }
}

// ---- TRadioButton ----

TRadioButton::TRadioButton(TComponent *owner) : TControlT<QRadioButton>(owner)
{
    SetCaptionFromName(true);
    InitColor(clBtnFace, true);
    SetBounds(0, 0, 113, 17);
    QObject::connect(this, &QRadioButton::clicked, this, [this](bool checked) {
        if (checked)
            SafeCall([this] { Click(); });
    });
}

void TRadioButton::SetChecked(bool v)
{
    if (isChecked() == v)
        return;
    {
        QSignalBlocker b(this);
        setChecked(v);
    }
    if (v && !IsLoading())
        Click();
}

// ---- TRadioGroup ----

TRadioGroupStrings::TRadioGroupStrings(TRadioGroup *group) : TWidgetStrings(group), m_group(group) {}

int TRadioGroupStrings::Count() const { return int(m_group->m_buttons.size()); }

QString TRadioGroupStrings::Get(int index) const
{
    CheckIndex(index);
    return m_group->m_buttons[index]->text();
}

void TRadioGroupStrings::Put(int index, const QString &s)
{
    CheckIndex(index);
    m_group->m_buttons[index]->setText(s);
    Changed();
}

void TRadioGroupStrings::WidgetInsert(int index, const QString &s)
{
    auto *b = new QRadioButton(s, m_group);
    m_group->m_buttons.insert(index, b);
    m_group->m_group->addButton(b);
    b->show();
    m_group->ArrangeButtons();
}

void TRadioGroupStrings::WidgetDelete(int index)
{
    QRadioButton *b = m_group->m_buttons.takeAt(index);
    m_group->m_group->removeButton(b);
    delete b;
    if (m_group->m_itemIndex >= Count())
        m_group->m_itemIndex = -1;
    m_group->ArrangeButtons();
}

void TRadioGroupStrings::WidgetClear()
{
    for (QRadioButton *b : m_group->m_buttons) {
        m_group->m_group->removeButton(b);
        delete b;
    }
    m_group->m_buttons.clear();
    m_group->m_itemIndex = -1;
}

TRadioGroup::TRadioGroup(TComponent *owner)
    : TControlT<QGroupBox>(owner), m_items(new TRadioGroupStrings(this)), m_group(new QButtonGroup(this))
{
    SetCaptionFromName(true);
    InitColor(clBtnFace, true);
    SetTabStop(true);
    SetBounds(0, 0, 185, 105);
    QObject::connect(m_group, &QButtonGroup::buttonClicked, this,
                     [this](QAbstractButton *b) { SafeCall([this, b] { ButtonClicked(b); }); });
}

void TRadioGroup::SetItems(TStrings *s)
{
    if (s && s != m_items)
        m_items->Assign(s);
}

void TRadioGroup::SetItemIndex(int v)
{
    if (v < -1 || v >= m_buttons.size())
        v = -1;
    if (v == m_itemIndex)
        return;
    m_itemIndex = v;
    if (v < 0) {
        m_group->setExclusive(false);
        for (QRadioButton *b : m_buttons)
            b->setChecked(false);
        m_group->setExclusive(true);
        return;
    }
    m_buttons[v]->setChecked(true);
    if (!IsLoading())
        Click();
}

void TRadioGroup::ButtonClicked(QAbstractButton *b)
{
    const int i = int(m_buttons.indexOf(static_cast<QRadioButton *>(b)));
    if (i < 0 || i == m_itemIndex)
        return;
    m_itemIndex = i;
    Click();
}

void TRadioGroup::SetColumns(int v)
{
    m_columns = std::clamp(v, 1, 16);
    ArrangeButtons();
}

QRect TRadioGroup::AlignRect() const
{
    const int top = QFontMetrics(Font()->ToQFont()).height();
    return ClientRect().adjusted(2, top + 2, -2, -2);
}

void TRadioGroup::BoundsChanged(bool sizeChanged)
{
    if (sizeChanged)
        ArrangeButtons();
    TControlT<QGroupBox>::BoundsChanged(sizeChanged);
}

void TRadioGroup::ArrangeButtons()
{
    // Buttons fill the columns top to bottom, each column as wide as its share.
    const int n = int(m_buttons.size());
    if (!n)
        return;
    const QRect r = AlignRect();
    const int rows = (n + m_columns - 1) / m_columns;
    const int colW = r.width() / m_columns;
    const int rowH = rows ? r.height() / rows : 0;
    for (int i = 0; i < n; ++i) {
        const int col = i / rows, row = i % rows;
        m_buttons[i]->setGeometry(r.left() + col * colW + 6, r.top() + row * rowH, std::max(colW - 6, 0), rowH);
    }
}

// ---- TComboBox ----

QString TComboBoxStrings::Get(int index) const
{
    CheckIndex(index);
    return m_combo->itemText(index);
}

void TComboBoxStrings::Put(int index, const QString &s)
{
    CheckIndex(index);
    QSignalBlocker b(m_combo);
    m_combo->setItemText(index, s);
    Changed();
}

void TComboBoxStrings::WidgetInsert(int index, const QString &s)
{
    // Programmatic changes of the items are silent; the edit text stays what it was.
    QSignalBlocker b(m_combo);
    const QString text = m_combo->currentText();
    const bool editable = m_combo->isEditable();
    m_combo->insertItem(index, s);
    if (editable && m_combo->currentText() != text)
        m_combo->setEditText(text);
}

void TComboBoxStrings::WidgetDelete(int index)
{
    QSignalBlocker b(m_combo);
    m_combo->removeItem(index);
}

void TComboBoxStrings::WidgetClear()
{
    QSignalBlocker b(m_combo);
    const QString text = m_combo->isEditable() ? m_combo->currentText() : QString();
    m_combo->clear();
    if (m_combo->isEditable())
        m_combo->setEditText(text);
}

namespace {
class OwnerDrawDelegate : public QStyledItemDelegate {
public:
    OwnerDrawDelegate(QObject *parent, std::function<void(QPainter *, int, const QRect &, TOwnerDrawState)> draw,
                      std::function<int()> height)
        : QStyledItemDelegate(parent), m_draw(std::move(draw)), m_height(std::move(height))
    {
    }
    void paint(QPainter *p, const QStyleOptionViewItem &opt, const QModelIndex &index) const override
    {
        QStyledItemDelegate::paint(p, opt, index);
        TOwnerDrawState st;
        if (opt.state & QStyle::State_Selected)
            st |= odSelected;
        if (!(opt.state & QStyle::State_Enabled) || !(index.flags() & Qt::ItemIsEnabled))
            st |= odDisabled;
        if (opt.state & QStyle::State_HasFocus)
            st |= odFocused;
        SafeCall([&] { m_draw(p, index.row(), opt.rect, st); });
    }
    QSize sizeHint(const QStyleOptionViewItem &opt, const QModelIndex &index) const override
    {
        QSize s = QStyledItemDelegate::sizeHint(opt, index);
        s.setHeight(m_height());
        return s;
    }

private:
    std::function<void(QPainter *, int, const QRect &, TOwnerDrawState)> m_draw;
    std::function<int()> m_height;
};
} // namespace

TComboBox::TComboBox(TComponent *owner) : TControlT<QComboBox>(owner), m_items(new TComboBoxStrings(this))
{
    InitColor(clWindow, false);
    SetTabStop(true);
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setMaxVisibleItems(8);
    SetBounds(0, 0, 145, 21);
    // Only the user's actions fire events.
    QObject::connect(this, &QComboBox::activated, this, [this](int i) { SafeCall([this, i] { UserActivated(i); }); });
    QObject::connect(this, &QComboBox::editTextChanged, this, [this](const QString &) {
        if (!m_silent && lineEdit() && lineEdit()->hasFocus() && lineEdit()->isModified())
            SafeCall([this] { Change(); });
    });
}

void TComboBox::UserActivated(int index)
{
    Q_UNUSED(index);
    Click();
    if (OnSelect)
        OnSelect(Widget());
    else
        Change();
}

void TComboBox::SetStyle(TComboBoxStyle v)
{
    m_style = v;
    QSignalBlocker b(this);
    setEditable(v == csDropDown || v == csSimple);
    if (isEditable())
        setInsertPolicy(QComboBox::NoInsert);
    if (v == csOwnerDrawFixed || v == csOwnerDrawVariable)
        view()->setItemDelegate(new OwnerDrawDelegate(
            this,
            [this](QPainter *p, int i, const QRect &r, TOwnerDrawState st) {
                Canvas()->SetPainter(p);
                DrawItem(i, r, st);
                Canvas()->SetPainter(nullptr);
            },
            [this] { return m_itemHeight; }));
}

void TComboBox::SetItemHeight(int v) { m_itemHeight = std::max(v, 1); }

void TComboBox::SetItemIndex(int v)
{
    ++m_silent;
    QSignalBlocker b(this);
    setCurrentIndex(v < count() ? v : -1);
    if (v < 0 && isEditable())
        setEditText(QString());
    --m_silent;
}

void TComboBox::SetMaxLength(int v)
{
    m_maxLength = v;
    if (lineEdit())
        lineEdit()->setMaxLength(v > 0 ? v : 32767);
}

void TComboBox::SetSorted(bool v)
{
    m_sorted = v;
    if (v) {
        QSignalBlocker b(this);
        const QString t = currentText();
        model()->sort(0);
        if (isEditable())
            setEditText(t);
    }
}

void TComboBox::SetItems(TStrings *s)
{
    if (s && s != m_items)
        m_items->Assign(s);
}

void TComboBox::ColorChanged()
{
    TControlT<QComboBox>::ColorChanged();
    // a list without an edit is drawn as a button: its ground is the button's colour
    SetPaletteColor(this, ColorToQColor(Color()), {QPalette::Button});
}

void TComboBox::paintEvent(QPaintEvent *e)
{
    // A list without an edit is drawn as a button, whose ground the style shades; a colour of its own
    // (a restricting filter's) is shown plain over the text, as an edit shows its ground.
    const TColor own = Color();
    if (isEditable() || own == clWindow || own == clNone) {
        TControlT<QComboBox>::paintEvent(e);
        return;
    }
    SafeCall([&] {
        WidgetPaint(e, [this, own] {
            QStylePainter p(this);
            QStyleOptionComboBox opt;
            initStyleOption(&opt);
            p.drawComplexControl(QStyle::CC_ComboBox, opt);
            p.fillRect(style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, this),
                       ColorToQColor(own));
            p.drawControl(QStyle::CE_ComboBoxLabel, opt);
        });
    });
}

void TComboBox::SetTextValue(const QString &v)
{
    ++m_silent;
    QSignalBlocker b(this);
    if (isEditable()) {
        const int i = findText(v, Qt::MatchFixedString);
        if (i >= 0 && itemText(i) == v)
            setCurrentIndex(i);
        else
            setCurrentIndex(-1);
        setEditText(v);
    } else {
        setCurrentIndex(findText(v, Qt::MatchFixedString));
    }
    --m_silent;
}

void TComboBox::SetDroppedDown(bool v)
{
    if (v)
        showPopup();
    else
        hidePopup();
}

void TComboBox::Change()
{
    if (OnChange)
        OnChange(Widget());
}

void TComboBox::DrawItem(int index, const QRect &rect, TOwnerDrawState state)
{
    if (OnDrawItem)
        OnDrawItem(Widget(), index, rect, state);
}

void TComboBox::showPopup()
{
    if (OnDropDown)
        SafeCall([this] { OnDropDown(Widget()); });
    m_droppedDown = true;
    QComboBox::showPopup();
}

void TComboBox::hidePopup()
{
    QComboBox::hidePopup();
    if (m_droppedDown) {
        m_droppedDown = false;
        if (OnCloseUp)
            SafeCall([this] { OnCloseUp(Widget()); });
    }
}

// ---- list boxes ----

QString TListBoxStrings::Get(int index) const
{
    CheckIndex(index);
    return m_list->item(index)->text();
}

void TListBoxStrings::Put(int index, const QString &s)
{
    CheckIndex(index);
    m_list->item(index)->setText(s);
    Changed();
}

void TListBoxStrings::WidgetInsert(int index, const QString &s)
{
    QSignalBlocker b(m_list);
    auto *item = new QListWidgetItem(s);
    m_list->insertItem(index, item);
    ItemCreated(item);
    if (auto *clb = dynamic_cast<TCheckListBox *>(TControl::FromWidget(m_list))) {
        Q_UNUSED(clb);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
}

void TListBoxStrings::WidgetDelete(int index)
{
    QSignalBlocker b(m_list);
    delete m_list->takeItem(index);
}

void TListBoxStrings::WidgetClear()
{
    QSignalBlocker b(m_list);
    m_list->clear();
}

TCustomListBox::TCustomListBox(TComponent *owner) : TControlT<QListWidget>(owner), m_items(new TListBoxStrings(this))
{
    InitColor(clWindow, false);
    SetTabStop(true);
    SetBounds(0, 0, 121, 97);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // A click selects; the class library's list box runs OnClick on every selection by the user.
    QObject::connect(this, &QListWidget::itemClicked, this, [this] { SafeCall([this] { Click(); }); });
}

void TCustomListBox::SetItems(TStrings *s)
{
    if (s && s != m_items)
        m_items->Assign(s);
}

void TCustomListBox::SetItemIndex(int v)
{
    QSignalBlocker b(this);
    if (v < 0 || v >= count()) {
        setCurrentRow(-1);
        clearSelection();
        return;
    }
    setCurrentRow(v);
}

void TCustomListBox::SetMultiSelect(bool v)
{
    setSelectionMode(v ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

bool TCustomListBox::Selected(int index) const
{
    const QListWidgetItem *i = item(index);
    if (!i)
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return i->isSelected();
}

void TCustomListBox::SetSelected(int index, bool v)
{
    QListWidgetItem *i = item(index);
    if (!i)
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    QSignalBlocker b(this);
    i->setSelected(v);
}

int TCustomListBox::SelCount() const { return MultiSelect() ? int(selectedItems().size()) : -1; }

void TCustomListBox::SetSorted(bool v)
{
    m_sorted = v;
    setSortingEnabled(v);
    if (v)
        sortItems();
}

void TCustomListBox::SetItemHeight(int v)
{
    m_itemHeight = std::max(v, 1);
    if (m_style != lbStandard)
        doItemsLayout();
}

void TCustomListBox::SetStyle(TListBoxStyle v)
{
    m_style = v;
    if (v == lbOwnerDrawFixed || v == lbOwnerDrawVariable || v == lbVirtualOwnerDraw)
        setItemDelegate(new OwnerDrawDelegate(
            this,
            [this](QPainter *p, int i, const QRect &r, TOwnerDrawState st) {
                Canvas()->SetPainter(p);
                Canvas()->Font()->Assign(Font());
                Canvas()->Brush()->SetColor((st & odSelected) ? clHighlight : Color());
                Canvas()->Brush()->SetStyle(bsSolid);
                DrawItem(i, r, st);
                Canvas()->SetPainter(nullptr);
            },
            [this] { return m_itemHeight; }));
}

int TCustomListBox::TopIndex() const
{
    const QModelIndex i = indexAt(QPoint(1, 1));
    return i.isValid() ? i.row() : 0;
}

void TCustomListBox::SetTopIndex(int v)
{
    if (QListWidgetItem *i = item(v))
        scrollToItem(i, QAbstractItemView::PositionAtTop);
}

int TCustomListBox::ItemAtPos(const QPoint &p) const
{
    const QModelIndex i = indexAt(p);
    return i.isValid() ? i.row() : -1;
}

QRect TCustomListBox::ItemRect(int index) const
{
    const QListWidgetItem *i = item(index);
    return i ? visualItemRect(i) : QRect();
}

void TCustomListBox::DrawItem(int index, const QRect &rect, TOwnerDrawState state)
{
    if (OnDrawItem)
        OnDrawItem(Widget(), index, rect, state);
}

TCheckListBox::TCheckListBox(TComponent *owner) : TCustomListBox(owner)
{
    QObject::connect(this, &QListWidget::itemChanged, this, [this](QListWidgetItem *) {
        if (!m_silent && OnClickCheck)
            SafeCall([this] { OnClickCheck(Widget()); });
    });
}

bool TCheckListBox::Checked(int index) const
{
    const QListWidgetItem *i = item(index);
    if (!i)
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return i->checkState() == Qt::Checked;
}

void TCheckListBox::SetChecked(int index, bool v)
{
    QListWidgetItem *i = item(index);
    if (!i)
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    ++m_silent;
    i->setCheckState(v ? Qt::Checked : Qt::Unchecked);
    --m_silent;
}

} // namespace kv
