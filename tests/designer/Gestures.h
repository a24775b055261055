#pragma once
// The user's hands at the designer: mouse clicks and drags and typed keys sent to the real widgets of the
// program's windows, where the user would point (a tree node's row, a palette button on its page, an
// inspector row's value), and the name dialog answered by typing.
#include "components/Remembering.h"
#include "components/SmallPieces.h"
#include "designer/Palette.h"
#include "inspector/ClassInspector.h"
#include "platform/ui/ActnList.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/StdCtrls.h"
#include "taskmodel/ObjectTypes.h"
#include "tests/common/ModalAnswers.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPointer>
#include <QTabBar>
#include <QToolButton>
#include <QTimer>
#include <QTest>

namespace kvtest {

// Events run until the condition holds (true) or the time is up (false). Between them the program goes idle as
// it does while the user looks (its actions take their states then); a tick wakes the wait.
inline bool WaitFor(const std::function<bool()> &done, int ms = 10000)
{
    QDeadlineTimer deadline(ms);
    QTimer tick;
    tick.start(20);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

inline void SendMouseTo(QWidget *w, QEvent::Type type, const QPoint &at, Qt::MouseButton button, Qt::MouseButtons held)
{
    QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// A left click: press and release at one point of the widget.
inline void ClickAt(QWidget *w, const QPoint &at)
{
    SendMouseTo(w, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    SendMouseTo(w, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    QApplication::processEvents();
}

// A drag with the left button from a point of one widget to a point of another: the moves go to the pressed
// widget (Qt's implicit grab), each with its place on the screen.
inline void DragTo(QWidget *from, const QPoint &start, QWidget *to, const QPoint &end)
{
    SendMouseTo(from, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    const QPoint a = from->mapToGlobal(start), b = to->mapToGlobal(end);
    for (int i = 1; i <= 6; ++i) {
        const QPoint g = a + (b - a) * i / 6;
        QMouseEvent e(QEvent::MouseMove, QPointF(from->mapFromGlobal(g)), QPointF(g), Qt::NoButton, Qt::LeftButton,
                      Qt::NoModifier);
        QApplication::sendEvent(from, &e);
        QApplication::processEvents();
    }
    SendMouseTo(from, QEvent::MouseButtonRelease, from->mapFromGlobal(b), Qt::LeftButton, Qt::NoButton);
    QApplication::processEvents();
}

// A point on a node's label in the tree's viewport, where the user points at it (the node scrolled into sight
// first).
inline QPoint NodePoint(kv::TTreeView *tree, kv::TTreeNode *node)
{
    tree->scrollToItem(node);
    const QRect row = tree->visualItemRect(node);
    return QPoint(row.left() + tree->iconSize().width() + 10, row.center().y());
}

inline void ClickNode(kv::TTreeView *tree, kv::TTreeNode *node) { ClickAt(tree->viewport(), NodePoint(tree, node)); }

// The tree's node whose text is that (the first in tree order), or null.
inline kv::TTreeNode *NodeNamed(kv::TTreeView *tree, const QString &text)
{
    for (kv::TTreeNode *n = tree->GetFirstNode(); n; n = n->GetNext())
        if (n->Text() == text)
            return n;
    return nullptr;
}

// The palette's page of the type shown by a click on its tab; its button.
inline kv::TToolButton *ShowPaletteButton(kv::TPaletteTab *palette, int type)
{
    kv::TToolButton *button = palette->ButtonOf(type);
    if (!button)
        return nullptr;
    const int page = int(kv::PalettePages().indexOf(kv::ObjectTypeInfo(type)->PalettePage));
    QTabBar *tabs = palette->tabBar();
    ClickAt(tabs, tabs->tabRect(page).center());
    return button;
}

// The type chosen by a click on its palette button.
inline void ChoosePaletteClass(kv::TPaletteTab *palette, int type)
{
    kv::TToolButton *button = ShowPaletteButton(palette, type);
    ASSERT_NE(button, nullptr) << type;
    ClickAt(button, button->rect().center());
}

// Keys as a keyboard sends them, one press and release per character, each with its text (Cyrillic letters
// have no key code of their own); a line break is Enter.
inline void SendKeys(QWidget *w, const QString &text)
{
    for (const QChar c : text) {
        int key = Qt::Key_unknown;
        QString typed(c);
        if (c == u'\n') {
            key = Qt::Key_Return;
            typed = QStringLiteral("\r");
        } else if (c.unicode() < 128 && c.isLetter())
            key = Qt::Key_A + (c.toUpper().unicode() - 'A');
        else if (c.unicode() < 128 && (c.isDigit() || c == u' '))
            key = c.unicode();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, typed);
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, typed);
        QApplication::sendEvent(w, &release);
    }
    QApplication::processEvents();
}

// Text typed into a widget (focused first), key by key.
inline void TypeText(QWidget *w, const QString &text)
{
    w->setFocus(Qt::OtherFocusReason);
    SendKeys(w, text);
}

// Ctrl+A and the text typed over it.
inline void TypeOver(QWidget *w, const QString &text)
{
    w->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
    SendKeys(w, text);
}

// The selected node renamed in place: F2, the name typed over, Return.
inline void RenameSelectedNode(kv::TTreeView *tree, const QString &name)
{
    QTest::keyClick(tree, Qt::Key_F2);
    QApplication::processEvents();
    for (QLineEdit *e : tree->findChildren<QLineEdit *>())
        if (e->isVisible()) {
            TypeOver(e, name);
            QTest::keyClick(e, Qt::Key_Return);
        }
    QApplication::processEvents();
}

inline void ClickButton(QWidget *button) { ClickAt(button, button->rect().center()); }

// The visible tool button of a bar inside the widget that runs the action.
inline kv::TToolButton *ButtonOf(QWidget *in, kv::TBasicAction *action)
{
    for (kv::TToolButton *b : in->findChildren<kv::TToolButton *>())
        if (b->Action() == action && b->isVisible())
            return b;
    return nullptr;
}

// A row of a list view selected by a click on it, found by its caption; null for no such row.
inline kv::TListItem *ClickListItem(kv::TMListView *list, const QString &caption)
{
    for (int i = 0; i < list->ItemCount(); ++i)
        if (kv::TListItem *item = list->Items(i); item->Caption() == caption) {
            list->scrollToItem(item);
            ClickAt(list->viewport(), list->visualItemRect(item).center());
            return item;
        }
    return nullptr;
}

// The form named so, handed to fn once it is the modal window (a dialog the program builds and names itself,
// not a class of its own). Shown counts the times.
class TModalNamed {
public:
    TModalNamed(QString name, std::function<void(kv::TCustomForm *)> fn) : Name(std::move(name)), Fn(std::move(fn))
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto *form = dynamic_cast<kv::TCustomForm *>(kv::TControl::FromWidget(QApplication::activeModalWidget()));
            if (!form || form->Name() != Name || form->ModalResult() != 0 || form == m_last)
                return;
            m_last = form;
            ++Shown;
            Fn(form);
        });
        m_timer.start(20);
    }
    QString Name;
    std::function<void(kv::TCustomForm *)> Fn;
    int Shown = 0;

private:
    QTimer m_timer;
    QPointer<kv::TCustomForm> m_last;
};

// Answers the next name dialogs (TCreateDialog) by typing the names over the proposed text and pressing OK; an
// empty name presses Cancel. What each dialog showed is kept. Once its names are used up it leaves further
// dialogs to the answers made inside (nested windows).
class TNameAnswers {
public:
    explicit TNameAnswers(QStringList names)
        : Names(std::move(names)), m_watch([this](kv::TCreateDialog *d) {
              if (Names.isEmpty())
                  return;
              Captions << d->Caption();
              Proposed << d->Edit->Text();
              const QString name = Names.takeFirst();
              if (name.isEmpty()) {
                  ClickButton(d->CancelButton->Widget());
                  return;
              }
              TypeOver(d->Edit->Widget(), name);
              ClickButton(d->OKButton->Widget());
          })
    {
    }
    QStringList Names, Captions, Proposed;

private:
    TShownWatcher<kv::TCreateDialog> m_watch;
};

// The point of an inspector row's value (its row scrolled into sight), or (-1, -1) for no such row.
inline QPoint InspectorValuePoint(kv::TClassInspector *inspector, const QString &path)
{
    const int row = inspector->IndexOfPath(path);
    if (row < 0)
        return QPoint(-1, -1);
    const int y = inspector->GetHeightOnIndex(row) + inspector->GetRowHeight(row) / 2;
    inspector->Box()->ensureVisible(inspector->SplitterPos() + 8, y);
    return QPoint(inspector->SplitterPos() + 8, y);
}

// A value typed into an inspector row: its value clicked and the text typed over; left there for the next click
// (or Enter, when told) to take.
inline bool TypeInspectorValue(kv::TClassInspector *inspector, const QString &path, const QString &text,
                               bool enter = false)
{
    const QPoint at = InspectorValuePoint(inspector, path);
    if (at.x() < 0)
        return false;
    ClickAt(inspector->PaintBox(), at);
    QWidget *memo = inspector->Memo();
    if (!memo->isVisible())
        return false;
    TypeOver(memo, text);
    if (enter)
        QTest::keyClick(memo, Qt::Key_Return);
    QApplication::processEvents();
    return true;
}

// The button of an inspector row pressed: the row's value clicked, then the button it shows there (its list's
// arrow or its editor's "..."). False, with the reason, when the row or its button is not there.
inline bool PressInspectorRowButton(kv::TClassInspector *inspector, const QString &path)
{
    const QPoint at = InspectorValuePoint(inspector, path);
    if (at.x() < 0) {
        ADD_FAILURE() << "no row " << path.toStdString();
        return false;
    }
    ClickAt(inspector->PaintBox(), at);
    QToolButton *button = inspector->EditBtn();
    if (!button || !button->isVisible()) {
        ADD_FAILURE() << "no button on " << path.toStdString();
        return false;
    }
    ClickButton(button);
    return true;
}

// The value of an inspector row picked from its drop-down list by the item's text.
inline bool PickInspectorValue(kv::TClassInspector *inspector, const QString &path, const QString &item)
{
    if (!PressInspectorRowButton(inspector, path))
        return false;
    if (!WaitFor([&] { return inspector->ListForm() && inspector->ListForm()->isVisible(); }, 5000)) {
        ADD_FAILURE() << "no list of " << path.toStdString();
        return false;
    }
    QListWidget *list = inspector->ListForm()->ListBox;
    // the entry named exactly so (an object's entry adds its place: "Name  [Form -> Owner]"), else the first
    // that names it
    QListWidgetItem *entry = nullptr;
    for (int i = 0; i < list->count(); ++i) {
        const QString text = list->item(i)->text();
        if (text == item || text.startsWith(item + QStringLiteral("  ["))) {
            entry = list->item(i);
            break;
        }
        if (!entry && text.contains(item))
            entry = list->item(i);
    }
    if (entry) {
        list->scrollToItem(entry);
        ClickAt(list->viewport(), list->visualItemRect(entry).center());
        QApplication::processEvents();
        return true;
    }
    QStringList seen;
    for (int i = 0; i < list->count(); ++i)
        seen << list->item(i)->text();
    ADD_FAILURE() << path.toStdString() << ": no " << item.toStdString() << " in " << seen.join(u'|').toStdString();
    return false;
}

} // namespace kvtest
