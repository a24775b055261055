#include "platform/ui/StdCtrls.h"
#include "platform/ui/OwnerDrawDelegate.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPainter>
#include <QSignalBlocker>
#include <QStylePainter>

namespace kv {

// ---- TComboBox ----

namespace {

// Given to every box's edit until it is first focused or typed in: with a completer there already,
// Qt makes none of its own when the edit is set (a completer and its proxy model were a third of a
// box's making). It has no model and completes nothing.
QCompleter *CompleterNotNeededYet()
{
    static QPointer<QCompleter> shared;
    if (!shared)
        shared = new QCompleter(QCoreApplication::instance());
    return shared;
}

// The box's edit: its own completer, the one Qt gives an editable box, is made on first use.
class TComboEdit : public QLineEdit {
public:
    explicit TComboEdit(QComboBox *box) : QLineEdit(box), m_box(box) { setCompleter(CompleterNotNeededYet()); }

    void TakeOwnCompleter()
    {
        if (completer() != CompleterNotNeededYet())
            return;
        auto *own = new QCompleter(m_box->model(), this);
        own->setCaseSensitivity(Qt::CaseInsensitive);
        own->setCompletionMode(QCompleter::InlineCompletion);
        own->setCompletionColumn(m_box->modelColumn());
        own->setCompletionPrefix(text());
        m_box->setCompleter(own);
    }

protected:
    bool event(QEvent *e) override
    {
        switch (e->type()) {
        case QEvent::FocusIn:
        case QEvent::KeyPress:
        case QEvent::ShortcutOverride:
        case QEvent::InputMethod:
            TakeOwnCompleter();
            break;
        default:
            break;
        }
        return QLineEdit::event(e);
    }

private:
    QComboBox *m_box;
};

} // namespace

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


TComboBox::TComboBox(TComponent *owner) : TControlT<QComboBox>(owner), m_items(new TComboBoxStrings(this))
{
    InitColor(clWindow, false);
    SetTabStop(true);
    // What setEditable(true) does, without building the drop-down list: under the Fusion style it
    // makes the list at once (half of a box's making and freeing). Made when first needed, the list
    // takes the box's state, font and colours of itself.
    setLineEdit(new TComboEdit(this));
    adjustSize();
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

void TComboBox::setModel(QAbstractItemModel *model)
{
    // Qt hands a new model to the edit's completer: it must be the box's own by then
    if (auto *edit = dynamic_cast<TComboEdit *>(lineEdit()))
        edit->TakeOwnCompleter();
    TControlT<QComboBox>::setModel(model);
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
    else // Qt makes a list for a box without an edit with no scroll bar (arrows scroll it); this box's keep theirs
        view()->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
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
    if (PaletteWaits())
        return;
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

} // namespace kv
