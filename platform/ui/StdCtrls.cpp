/*
 * Gives Qt's labels, buttons, check boxes and group boxes the properties and events of the class
 * library, and keeps objects beside the strings of list-like widgets. Property setters store the
 * value and then push it into the Qt widget. User clicks arrive through Qt's clicked signal and
 * are passed to Click, while changes made by code call Click themselves where the library expects
 * it. TWidgetStrings leaves the strings to its subclasses through the Widget methods and holds
 * just the objects.
 */
#include "platform/ui/StdCtrls.h"
#include "platform/ui/ActnList.h"
#include "platform/ui/Forms.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QSignalBlocker>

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
    // m_objects may be shorter than the list, as it is filled out on demand; value() gives null
    // past its end.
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
    // An index equal to Count() is allowed and appends.
    if (index < 0 || index > Count())
        Error(QStringLiteral("List index out of bounds (%1)"), index);
    Changing();
    // Filled out before WidgetInsert raises Count(), so that both lists have the same length when
    // the new entry goes in. With 3 strings and no objects, inserting at 2 first needs three
    // nulls.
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
    // The item may lie beyond the objects stored so far, and then there is nothing to remove.
    if (index < m_objects.size())
        m_objects.removeAt(index);
    Changed();
}

void TWidgetStrings::Clear()
{
    // Clearing an empty list sends no change notices.
    if (Count() == 0)
        return;
    Changing();
    WidgetClear();
    m_objects.clear();
    Changed();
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
    // The dark colour comes first for a lowered look; swapping the two turns every shape into its
    // raised form.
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
        // The second line lies directly beside the first, and the pair reads as a groove or a
        // ridge. The other single-line shapes do the same at their own edge.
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
    // Doubled ampersands are parked as character 1 while the single ones are removed, then put
    // back as one: "Save && &Exit" becomes "Save & Exit".
    t.replace(QLatin1String("&&"), QString(QChar(0x1)));
    t.remove(QLatin1Char('&'));
    t.replace(QChar(0x1), QLatin1Char('&'));
    GiveText<QLabel>(this, &QLabel::text, &QLabel::setText, t);
}

int TLabel::MeasureWrappedHeight(int width) const
{
    TCanvas c;
    c.Font()->CopyFrom(FontValues());
    QRect r(0, 0, std::max(width, 1), 0);
    // dtCalcRect measures without drawing. dtNoPrefix is needed because CaptionChanged has already
    // resolved the ampersands in text().
    return c.DrawText(text(), r, dtWordBreak | dtCalcRect | dtNoPrefix);
}

void TLabel::DoAdjustSize()
{
    // SetBounds is called below, so the m_inSetBounds check keeps a resize in progress from
    // starting another.
    if (!AutoSize() || m_inSetBounds)
        return;
    const QFontMetrics fm(FontQFont());
    const QString t = text();
    if (m_wordWrap) {
        // Wrapped text keeps the width it was given; the height alone follows the text.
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
    const int top = QFontMetrics(FontQFont()).height();
    const int inset = m_ctl3D ? 2 : 1;
    QRect r = ClientRect().adjusted(inset, top + inset, -inset, -inset);
    // A box smaller than its caption and insets would give negative sizes; they become 0.
    return QRect(r.topLeft(), QSize(std::max(r.width(), 0), std::max(r.height(), 0)));
}

void TGroupBox::CaptionChanged() { GiveText<QGroupBox>(this, &QGroupBox::title, &QGroupBox::setTitle, Caption()); }

void TGroupBox::FontChanged()
{
    TControlT<QGroupBox>::FontChanged();
    // AlignRect starts below the caption, so a new font height moves the children's area.
    Realign();
}

// ---- TButton ----

TButton::TButton(TComponent *owner) : TControlT<QPushButton>(owner)
{
    SetCaptionFromName(true);
    // Qt would otherwise let a focused button in a dialog become the default one; here that is
    // left to SetDefault.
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
    // Set before the inherited Click, so a handler run from there sees the result and can still
    // change it.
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
    // Both registrations with the old list are undone before the pointer changes, or that list
    // would go on notifying this button.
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
        // Cleared before UpdateImage, which would otherwise read the list that is being removed.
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
    // An index outside the list removes the icon, so the index may be set before the images are.
    if (!m_images || m_imageIndex < 0 || m_imageIndex >= m_images->Count()) {
        setIcon(QIcon());
        return;
    }
    setIcon(m_images->GetIcon(m_imageIndex));
    setIconSize(QSize(m_images->Width(), m_images->Height()));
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
        // Setting Qt's partial state from code also turns its three-state mode on, so a click can
        // land on grayed even when that isn't allowed. It is then taken on to checked, with
        // signals blocked.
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
    // Stored before Click so handlers see the new state. The blocker keeps Qt's own signals quiet,
    // and Click runs once, except while loading.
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
    // Reversing the layout direction puts the caption to the left of the box.
    setLayoutDirection(v == taLeftJustify ? Qt::RightToLeft : Qt::LeftToRight);
}

void TCheckBox::ActionChanged()
{
    TControl::ActionChanged();
    if (auto *a = dynamic_cast<TCustomAction *>(Action())) {
        // Written directly and not through SetState, which would run Click though nobody clicked.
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
    // Qt's own state is the one compared, as the radio button keeps no copy.
    if (isChecked() == v)
        return;
    {
        QSignalBlocker b(this);
        setChecked(v);
    }
    // Turning the button off is silent; turning it on counts as a click, except while loading.
    if (v && !IsLoading())
        Click();
}

namespace {
} // namespace

} // namespace kv
