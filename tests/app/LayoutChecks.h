#pragma once
#include <QScrollBar>
#include <QRadioButton>
#include <QHeaderView>
// What a person sees wrong in a window at the size it has: a button or drop-down box (the program's or Qt's own) cut
// by its bar or window or lying over another control, a caption longer than its control (the font's own metrics), an
// inspector without room for values or with a cut name, a pane narrower than its content (a tree cutting
// its names). One line per fault, naming the control; the user's own task (a design surface, a running task
// page) is not the program's layout.
#include "components/SpeedButton.h"
#include "components/SplitPanels.h"
#include "components/TreeViews.h"
#include "designer/BaseDesignFrame.h"
#include "designer/TaskDesigner.h"
#include "inspector/ClassInspector.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/StdCtrls.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QToolTip>
#include <QAbstractScrollArea>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QStyleOptionComboBox>
#include <QRegularExpression>
#include <QToolBar>
#include <QTabBar>
#include <QToolButton>
#include <QTreeView>
#include <QStringList>
#include <QWidget>

namespace kvtest {

namespace layout {

inline QString Describe(const QWidget *w)
{
    QString text;
    if (auto *b = qobject_cast<const QAbstractButton *>(w))
        text = b->text().isEmpty() ? b->toolTip() : b->text();
    else if (auto *l = qobject_cast<const QLabel *>(w))
        text = l->text();
    QString path;
    for (const QWidget *p = w; p && !p->isWindow(); p = p->parentWidget())
        if (!p->objectName().isEmpty()) {
            path = p->objectName() + (path.isEmpty() ? QString() : QStringLiteral("/") + path);
            if (path.count(QLatin1Char('/')) >= 2)
                break;
        }
    return QStringLiteral("%1 %2 \"%3\"").arg(QLatin1String(w->metaObject()->className()), path, text);
}

// The task's own controls: what a user placed, not how the program lays itself out.
inline bool InUserContent(const QWidget *w, const QWidget *window)
{
    for (const QWidget *p = w; p && p != window; p = p->parentWidget())
        if (p->inherits("kv::TDesignFrame") || p->inherits("kv::TTaskMainFrame"))
            return true;
    return false;
}

// The part of the window where the widget can be seen: its parents' rectangles one inside another (a scrolled
// area shows a part of its content on purpose, so the walk ends at a viewport), in window coordinates.
inline QRect SeenArea(const QWidget *w, const QWidget *window)
{
    QRect area = window->rect();
    for (const QWidget *p = w->parentWidget(); p && p != window; p = p->parentWidget()) {
        if (qobject_cast<const QAbstractScrollArea *>(p->parentWidget()))
            return area;
        area &= QRect(p->mapTo(window, QPoint(0, 0)), p->size());
    }
    return area;
}

inline bool IsButton(const QWidget *w)
{
    if (auto *t = dynamic_cast<const kv::TToolButton *>(w))
        return t->Style() != kv::tbsSeparator && t->Style() != kv::tbsDivider;
    // Qt's own buttons and drop-down boxes (a report preview's bar, its zoom box) are clicked and read alike
    return dynamic_cast<const kv::TButton *>(w) || dynamic_cast<const kv::TMSpeedButton *>(w) ||
           dynamic_cast<const kv::TCheckBox *>(w) || dynamic_cast<const kv::TRadioButton *>(w) ||
           qobject_cast<const QAbstractButton *>(w) || qobject_cast<const QComboBox *>(w);
}

// What a button must not lie over: the controls a person clicks or reads.
inline bool IsControl(const QWidget *w)
{
    return IsButton(w) || dynamic_cast<const kv::TCustomEdit *>(w) || dynamic_cast<const kv::TComboBox *>(w) ||
           dynamic_cast<const kv::TCustomListBox *>(w) || dynamic_cast<const kv::TTreeView *>(w) ||
           dynamic_cast<const kv::TListView *>(w) || dynamic_cast<const kv::TMemo *>(w) ||
           dynamic_cast<const kv::TLabel *>(w);
}

// The width a caption needs in its control's font, or 0 when the control shows no caption of its own.
inline QSize CaptionNeed(const QWidget *w)
{
    if (auto *l = dynamic_cast<const kv::TLabel *>(w)) {
        if (l->text().isEmpty() || l->wordWrap())
            return {};
        return l->sizeHint();
    }
    if (auto *t = dynamic_cast<const kv::TToolButton *>(w)) {
        if (t->text().isEmpty() || t->toolButtonStyle() == Qt::ToolButtonIconOnly)
            return {};
        return t->sizeHint();
    }
    // a plain tool button of Qt's (a report preview's) shows its text and the arrow of its menu
    if (auto *t = qobject_cast<const QToolButton *>(w); t && !dynamic_cast<const kv::TToolButton *>(w)) {
        if (t->text().isEmpty() || t->toolButtonStyle() == Qt::ToolButtonIconOnly)
            return {};
        return t->sizeHint();
    }
    if (auto *b = qobject_cast<const QPushButton *>(w)) {
        // the text and the button's frame (a style's least width of a dialog button is no caption's need)
        if (b->text().isEmpty())
            return {};
        const QFontMetrics fm(b->font());
        return {fm.horizontalAdvance(QString(b->text()).remove(QLatin1Char('&'))) + 8, fm.height() + 2};
    }
    // a radio group's own buttons are plain Qt buttons
    if (dynamic_cast<const kv::TCheckBox *>(w) || dynamic_cast<const kv::TRadioButton *>(w) ||
        qobject_cast<const QRadioButton *>(w) || qobject_cast<const QCheckBox *>(w)) {
        auto *b = static_cast<const QAbstractButton *>(w);
        if (b->text().isEmpty())
            return {};
        // a group shares its height among its buttons: only the caption's width tells a cut
        if (!dynamic_cast<const kv::TRadioButton *>(w) && !dynamic_cast<const kv::TCheckBox *>(w))
            return {b->sizeHint().width(), 0};
        return b->sizeHint();
    }
    return {};
}

// The least room a tree needs: every node shown whole (indent, picture, text and the item's margins). A tree
// that must show its names at once (not scrolled to) has them whole in its own width.
inline int TreeFaults(const QTreeWidget *tree, QStringList &faults, bool inSight = false)
{
    const QFontMetrics fm(tree->font());
    // a tree whose column holds its widest name scrolls sideways to it: nothing is cut
    // (the view's own hint, public on the item view, answered by the tree)
    const QAbstractItemView *view = tree;
    if (!inSight && tree->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff &&
        tree->columnWidth(0) >= view->sizeHintForColumn(0))
        return 0;
    const int room = tree->viewport()->width();
    int worst = 0;
    for (QTreeWidgetItemIterator it(const_cast<QTreeWidget *>(tree)); *it; ++it) {
        QTreeWidgetItem *item = *it;
        const QRect r = tree->visualItemRect(item);
        if (r.isEmpty())
            continue; // under a collapsed node
        const int picture = item->icon(0).isNull() ? 0 : tree->iconSize().width() + 4;
        const int need = std::max(r.left(), 0) + picture + fm.horizontalAdvance(item->text(0)) + 8;
        if (need > room && need - room > worst) {
            worst = need - room;
            faults << QStringLiteral("tree %1 cuts \"%2\": needs %3, has %4")
                          .arg(tree->objectName(), item->text(0))
                          .arg(need)
                          .arg(room);
        }
    }
    return worst;
}

// The widest the inspector's pane may grow: 45 % of the window, two thirds of a designer's frame (a third stays
// for what stands beside it), less the columns of a list filling the frame's middle; the pane's bar aside.
inline int InspectorBound(kv::TClassInspector *inspector)
{
    int bound = inspector->window()->width() * 45 / 100;
    for (QWidget *w = inspector->parentWidget(); w; w = w->parentWidget())
        if (auto *frame = dynamic_cast<kv::TBaseDesignFrame *>(kv::TControl::FromWidget(w))) {
            bound = w->width() * 2 / 3;
            // a list filling the frame's middle keeps the room its columns need (a third of the frame
            // stays for the pane in any case)
            const QWidget *pane = inspector;
            while (pane->parentWidget() && pane->parentWidget() != w)
                pane = pane->parentWidget();
            int others = 0, list = -1;
            for (kv::TControl *c : frame->ControlList()) {
                if (!c->Visible() || c->Widget() == pane)
                    continue;
                if (c->Align() == kv::alLeft || c->Align() == kv::alRight) {
                    others += c->Width();
                    continue;
                }
                auto *shown = dynamic_cast<kv::TListView *>(c);
                if (!shown && c->Align() == kv::alClient)
                    shown = c->Widget()->findChild<kv::TListView *>();
                if (shown && c->Align() == kv::alClient) {
                    // its columns, its frame and what stands beside it in its holder
                    list = 2 * shown->frameWidth() + c->Width() - shown->width();
                    for (int i = 0; i < shown->ColumnCount(); ++i)
                        list += shown->columnWidth(i);
                }
            }
            if (list >= 0)
                bound = std::max(w->width() / 3, std::min(bound, w->width() - others - list));
            break;
        }
    return bound;
}

// Every name of the inspector's rows in sight stands whole in its cell, however narrow its column: a name longer
// than the column goes on in the lines below, its row as high as they need. A name is cut when the inspector's last
// paint cut it, or when, wrapped at its words in the room its cell leaves (at the least indent, less the comment's
// mark), it is wider than that room or higher than its row. Pointed at, a whole name shows no other text in a tip.
inline void InspectorNameFaults(kv::TClassInspector *inspector, QStringList &faults)
{
    QWidget *box = inspector->PaintBox();
    const QRect seen = box->visibleRegion().boundingRect();
    const int column = inspector->SplitterPos();
    for (int i = 0; i < inspector->Count(); ++i) {
        const int top = inspector->GetHeightOnIndex(i), h = inspector->GetRowHeight(i);
        if (top + h / 2 < seen.top() || top + h / 2 > seen.bottom())
            continue;
        const QString name = inspector->ShownName(i);
        const bool commented = !inspector->GetComment(inspector->GetItem(i)).isEmpty();
        const int room = column - inspector->GetOffset(i) * 12 - 13 - (commented ? 16 : 0);
        const QRect wrapped = QFontMetrics(inspector->font())
                                  .boundingRect(QRect(0, 0, std::max(room, 1), 1 << 20), Qt::AlignLeft | Qt::TextWordWrap, name);
        if (inspector->NameCut(i) || wrapped.width() > room || wrapped.height() > h) {
            faults << QStringLiteral("inspector %1 cuts \"%2\" in a column %3 wide, a row %4 high")
                          .arg(inspector->objectName(), name)
                          .arg(column)
                          .arg(h);
            continue;
        }
        // the tip of the row before gone at once (hideText leaves it a moment)
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->inherits("QTipLabel"))
                w->hide();
        const QPoint at(std::min(inspector->GetOffset(i) * 12 + 20, column - 24), top + h / 2);
        QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(box->mapToGlobal(at)), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(box, &move);
        if (const QString tip = QToolTip::isVisible() ? QToolTip::text() : QString(); !tip.isEmpty() && tip != name)
            faults << QStringLiteral("inspector %1 shows \"%2\" where \"%3\" is pointed at")
                          .arg(inspector->objectName(), tip, name);
    }
    QToolTip::hideText();
}

// Every value of the inspector's rows in sight stands whole in its cell, as the row paints it (an owner-drawn value
// after its picture, the selected row's in its editor beside the drop button), unless the pane could not show it
// within the most it may take: such a value shows whole in a tool tip where the user points (on the selected row's
// editor too when it is read-only, the value cut there with "…").
inline void InspectorValueFaults(kv::TClassInspector *inspector, QStringList &faults)
{
    QWidget *box = inspector->PaintBox();
    const QRect seen = box->visibleRegion().boundingRect();
    const QFontMetrics fm(inspector->font());
    const int column = inspector->SplitterPos();
    int bound = InspectorBound(inspector);
    // the task designer's own inspector keeps one width for every object it shows (sized by the names of all
    // of them): a longer value shows in a tip there
    const bool designers = dynamic_cast<kv::TTaskDesignerDialog *>(kv::TControl::FromWidget(inspector->window())) &&
                           bound == inspector->window()->width() * 45 / 100;
    if (designers)
        bound = inspector->width();
    QPlainTextEdit *memo = inspector->Memo();
    for (int i = 0; i < inspector->Count(); ++i) {
        const int top = inspector->GetHeightOnIndex(i), h = inspector->GetRowHeight(i);
        if (top + h / 2 < seen.top() || top + h / 2 > seen.bottom())
            continue;
        const bool edited = i == inspector->ItemIndex() && memo->isVisibleTo(box);
        // an editor one types into scrolls to what is typed; a read-only one is read as a row is
        const bool typed = edited && !memo->isReadOnly();
        const QString text = typed ? memo->toPlainText() : inspector->GetValue(i);
        int room = box->width() - column - 1;
        if (edited)
            room = memo->viewport()->width() - 2 * int(memo->document()->documentMargin());
        else if (inspector->GetType(i) & kv::eaOwnerDraw)
            room -= std::max(h, inspector->EditOffset(i)) + 2;
        // the lines the row has height for
        const QStringList lines = text.split(QLatin1Char('\n')).mid(0, std::max(1, h / fm.height()));
        int widest = 0;
        QString widestLine;
        for (const QString &line : lines)
            if (fm.horizontalAdvance(line) > widest) {
                widest = fm.horizontalAdvance(line);
                widestLine = line;
            }
        if (widest <= room)
            continue;
        // as for the names: the pane's bar aside; the class a nested object shows is whole at any width in an
        // editor's or a dialog's inspector (the names' column gives way to it)
        static const QRegularExpression nestedClass(QStringLiteral("^\\(T\\w+\\)$"));
        if (inspector->width() + widest - room + 12 <= bound ||
            (!designers && (inspector->GetType(i) & kv::eaSubProperties) && nestedClass.match(widestLine).hasMatch())) {
            faults << QStringLiteral("inspector %1 cuts the value \"%2\" of \"%3\": needs %4, has %5")
                          .arg(inspector->objectName(), widestLine, inspector->ShownName(i))
                          .arg(widest)
                          .arg(room);
            continue;
        }
        if (typed)
            continue; // the editor scrolls to what is typed
        // the read-only editor ends what it cuts in "…" (no line of its own is cut)
        for (const QString &line : edited ? memo->toPlainText().split(QLatin1Char('\n')) : QStringList())
            if (fm.horizontalAdvance(line) > room)
                faults << QStringLiteral("inspector %1 cuts the value \"%2\" of \"%3\" in its read-only editor, %4 wide")
                              .arg(inspector->objectName(), line, inspector->ShownName(i))
                              .arg(room);
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->inherits("QTipLabel"))
                w->hide();
        QWidget *pointed = edited ? memo->viewport() : box;
        const QPoint at = edited ? memo->viewport()->rect().center() : QPoint(column + 10, top + h / 2);
        QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(pointed->mapToGlobal(at)), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(pointed, &move);
        const QString tip = QToolTip::isVisible() ? QToolTip::text() : QString();
        if (!tip.contains(widestLine))
            faults << QStringLiteral("inspector %1 cuts the value \"%2\" of \"%3\" and shows \"%4\" where it is pointed at")
                          .arg(inspector->objectName(), widestLine, inspector->ShownName(i), tip);
    }
    QToolTip::hideText();
}

// A combo box's current text stands whole in its field (an object's box draws its picture before it).
inline void ComboFaults(const QComboBox *combo, QStringList &faults)
{
    const QString text = combo->currentText();
    if (text.isEmpty())
        return;
    QStyleOptionComboBox opt;
    opt.initFrom(combo);
    opt.editable = combo->isEditable();
    opt.frame = combo->hasFrame();
    const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, combo);
    int need = combo->fontMetrics().horizontalAdvance(text) + 4;
    if (dynamic_cast<const kv::TObjectComboBox *>(combo))
        need += 22;
    else if (!combo->itemIcon(combo->currentIndex()).isNull())
        need += combo->iconSize().width() + 4;
    if (need > field.width())
        faults << QStringLiteral("%1 cuts its text \"%2\": needs %3, has %4")
                      .arg(Describe(combo), text)
                      .arg(need)
                      .arg(field.width());
}


// A list's or a multi-column tree's columns: each title and each cell in sight shown whole, as the view itself
// measures them (the width it gives a column fitted to its content); a cut one ends in "…".
inline void ColumnFaults(const QTreeView *view, QStringList &faults)
{
    const auto *list = dynamic_cast<const kv::TListView *>(view);
    if (list && list->IconLayout())
        return;
    const QHeaderView *header = view->header();
    const int columns = view->model() ? view->model()->columnCount() : 0;
    // a one-column tree scrolls sideways to its names (TreeFaults tells the cut ones)
    if (!list && columns < 2)
        return;
    const auto *items = static_cast<const QAbstractItemView *>(view);
    for (int c = 0; c < columns; ++c) {
        if (view->isColumnHidden(c) || view->columnWidth(c) <= 0)
            continue;
        const QString title = view->model()->headerData(c, Qt::Horizontal).toString();
        const int has = view->columnWidth(c);
        if (!view->isHeaderHidden() && !title.isEmpty() && header->sectionSizeHint(c) > has)
            faults << QStringLiteral("%1 cuts the title \"%2\": needs %3, has %4")
                          .arg(Describe(view), title)
                          .arg(header->sectionSizeHint(c))
                          .arg(has);
        const int need = items->sizeHintForColumn(c);
        // a column that starts in sight but whose title or texts run past the view's right edge is cut there
        const int titleNeed = view->isHeaderHidden() || title.isEmpty() ? 0 : header->sectionSizeHint(c);
        const int at = header->sectionViewportPosition(c);
        if (at < view->viewport()->width() && at + std::min(has, std::max(need, titleNeed)) > view->viewport()->width())
            faults << QStringLiteral("%1 shows the column \"%2\" past its width: from %3, needs %4, the view has %5")
                          .arg(Describe(view), title)
                          .arg(at)
                          .arg(std::min(has, std::max(need, titleNeed)))
                          .arg(view->viewport()->width());
        if (need > has) {
            // the widest text in sight names the fault
            QString widest;
            const QFontMetrics fm(view->font());
            for (QModelIndex i = view->indexAt(QPoint(1, 1)); i.isValid(); i = view->indexBelow(i)) {
                const QRect r = view->visualRect(i);
                if (r.top() > view->viewport()->height())
                    break;
                const QString text = i.siblingAtColumn(c).data().toString();
                if (fm.horizontalAdvance(text) > fm.horizontalAdvance(widest))
                    widest = text;
            }
            faults << QStringLiteral("%1 cuts \"%2\" in the column \"%3\": needs %4, has %5")
                          .arg(Describe(view), widest, title)
                          .arg(need)
                          .arg(has);
        }
    }
}

// Words the user reads in the program's own language: a window title or an inspector row name of Latin letters
// alone is a name from the code, not for the user.
inline bool NotForTheUser(const QString &text)
{
    static const QRegularExpression latinOnly(QStringLiteral("^[A-Za-z_][A-Za-z0-9_ .]*$"));
    static const QStringList common = {QStringLiteral("SQL"), QStringLiteral("ID"), QStringLiteral("Excel"),
                                       QStringLiteral("Email"), QStringLiteral("E-mail"), QStringLiteral("URL")};
    return latinOnly.match(text).hasMatch() && !common.contains(text);
}

} // namespace layout

inline QStringList LayoutFaults(QWidget *window)
{
    using namespace layout;
    QStringList faults;
    // a window without a title of its own shows the program's name
    const QString title = window->windowTitle().trimmed();
    if (title != QGuiApplication::applicationDisplayName() && title != QCoreApplication::applicationName() &&
        NotForTheUser(title))
        faults << QStringLiteral("the window's title \"%1\" is not in the user's words").arg(window->windowTitle());
    const QList<QWidget *> all = window->findChildren<QWidget *>();
    for (QWidget *w : all) {
        if (w->isWindow() || !w->isVisibleTo(window) || w->width() <= 0 || w->height() <= 0 || InUserContent(w, window))
            continue;
        const QRect inWindow(w->mapTo(window, QPoint(0, 0)), w->size());
        if (IsButton(w)) {
            // a tab bar scrolls its tabs sideways under its own arrows: a tab's button out of the strip's width
            // is scrolled away, not cut; only its height must stay inside
            const bool inTabStrip = qobject_cast<const QTabBar *>(w->parentWidget()) != nullptr;
            QRect seen = SeenArea(w, window);
            if (inTabStrip)
                seen = QRect(inWindow.x(), seen.y(), inWindow.width(), seen.height());
            if (!seen.contains(inWindow))
                faults << QStringLiteral("%1 is cut: at %2,%3 %4x%5, seen %6,%7 %8x%9")
                              .arg(Describe(w))
                              .arg(inWindow.x())
                              .arg(inWindow.y())
                              .arg(inWindow.width())
                              .arg(inWindow.height())
                              .arg(seen.x())
                              .arg(seen.y())
                              .arg(seen.width())
                              .arg(seen.height());
            for (QObject *o : inTabStrip ? QObjectList() : w->parentWidget()->children()) {
                auto *other = qobject_cast<QWidget *>(o);
                if (!other || other == w || other->isWindow() || !other->isVisibleTo(window) || !IsControl(other) ||
                    other->size().isEmpty())
                    continue;
                // a pair of buttons is told once
                if (IsButton(other) && other < w)
                    continue;
                if (w->geometry().intersects(other->geometry()))
                    faults << QStringLiteral("%1 lies over %2").arg(Describe(w), Describe(other));
            }
        }
        const QSize need = CaptionNeed(w);
        if (need.isValid() && (need.width() > w->width() || need.height() > w->height()))
            faults << QStringLiteral("%1 cuts its caption: needs %2x%3, has %4x%5")
                          .arg(Describe(w))
                          .arg(need.width())
                          .arg(need.height())
                          .arg(w->width())
                          .arg(w->height());
        if (auto *inspector = dynamic_cast<kv::TClassInspector *>(w); inspector && inspector->Count() > 0) {
            const int width = inspector->PaintBox()->width();
            const int values = width - inspector->SplitterPos();
            if (values < std::max(40, width / 4) || inspector->SplitterPos() < 30)
                faults << QStringLiteral("inspector %1 shows names %2 and values %3 wide")
                              .arg(inspector->objectName())
                              .arg(inspector->SplitterPos())
                              .arg(values);
            InspectorNameFaults(inspector, faults);
            InspectorValueFaults(inspector, faults);
            for (int i = 0; i < inspector->Count(); ++i)
                if (NotForTheUser(inspector->ShownName(i)))
                    faults << QStringLiteral("inspector %1 names a row \"%2\", not in the user's words")
                                  .arg(inspector->objectName(), inspector->ShownName(i));
        }
        if (auto *combo = qobject_cast<QComboBox *>(w))
            ComboFaults(combo, faults);
        if (auto *view = qobject_cast<QTreeView *>(w); view && (dynamic_cast<kv::TListView *>(w) || dynamic_cast<kv::TTreeView *>(w)))
            ColumnFaults(view, faults);
        if (auto *tree = dynamic_cast<kv::TTreeView *>(w))
            TreeFaults(tree, faults);
        // a bar too narrow for its buttons hides the last of them behind its "»"
        if (auto *bar = qobject_cast<QToolBar *>(w))
            for (QToolButton *more : bar->findChildren<QToolButton *>(QStringLiteral("qt_toolbar_ext_button"), Qt::FindDirectChildrenOnly))
                if (more->isVisibleTo(window))
                    faults << QStringLiteral("%1 hides buttons behind its »").arg(Describe(w));
        if (auto *pane = dynamic_cast<kv::TNetScapeSplit *>(w)) {
            // a pane holds at least what stands in it: its side bars and the least of its client control
            const bool across = pane->Align() == kv::alLeft || pane->Align() == kv::alRight;
            int need = 0, side = 0;
            for (QObject *o : pane->children()) {
                auto *c = qobject_cast<QWidget *>(o);
                kv::TControl *control = kv::TControl::FromWidget(c);
                if (!c || !control || !c->isVisibleTo(window))
                    continue;
                const kv::TAlign a = control->Align();
                if (across && (a == kv::alLeft || a == kv::alRight))
                    side += c->width();
                else if (!across && (a == kv::alTop || a == kv::alBottom))
                    side += c->height();
                else if (a == kv::alClient)
                    need = std::max(need, across ? c->minimumSizeHint().width() : c->minimumSizeHint().height());
            }
            const int has = across ? pane->width() : pane->height();
            if (has < side + need)
                faults << QStringLiteral("pane %1 is %2 wide for %3").arg(pane->objectName()).arg(has).arg(side + need);
        }
    }
    return faults;
}

} // namespace kvtest
