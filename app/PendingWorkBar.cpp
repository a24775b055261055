/*
 * Polls the window's sessions every 500 ms and shows or hides a small strip laid over the status
 * bar. Both buttons go through Settle, which saves or drops whatever is pending and then refreshes
 * the strip at once. No layout of the status bar manages the strip, so Place computes its
 * position, on each change of visibility and on each resize seen by the event filter.
 */
#include "app/PendingWorkBar.h"

#include "platform/db/DbSession.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Forms.h"
#include "runner/UnsavedWork.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QToolButton>

namespace kv {

TPendingWorkBar::TPendingWorkBar(TStatusBar *bar, std::function<QList<TDbSession *>()> sessions)
    : QWidget(bar->Widget()), m_bar(bar), m_sessions(std::move(sessions)), m_label(new QLabel(this)),
      m_save(new QToolButton(this)), m_drop(new QToolButton(this)), m_timer(new QTimer(this))
{
    setObjectName(QStringLiteral("PendingWorkBar"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(4, 0, 4, 0);
    row->setSpacing(4);
    m_label->setText(QStringLiteral("Изменения не сохранены"));
    m_label->setStyleSheet(QStringLiteral("color: #b00000; font-weight: bold"));
    m_save->setText(QStringLiteral("Сохранить"));
    m_save->setToolTip(QStringLiteral("Сохранить изменения в базе данных"));
    m_drop->setText(QStringLiteral("Отменить"));
    m_drop->setToolTip(QStringLiteral("Отменить изменения, не сохранённые в базе данных"));
    for (QToolButton *b : {m_save, m_drop}) {
        // Without focus on click, the control being edited keeps it when a button is pressed.
        b->setAutoRaise(true);
        b->setFocusPolicy(Qt::NoFocus);
    }
    row->addWidget(m_label);
    row->addWidget(m_save);
    row->addWidget(m_drop);
    connect(m_save, &QToolButton::clicked, this, [this] { Settle(true); });
    connect(m_drop, &QToolButton::clicked, this, [this] { Settle(false); });
    bar->Widget()->installEventFilter(this);
    hide();
    connect(m_timer, &QTimer::timeout, this, &TPendingWorkBar::Refresh);
    m_timer->start(500);
}

TUnsavedWork TPendingWorkBar::Work() const
{
    return m_sessions ? UnsavedWork(m_sessions()) : TUnsavedWork();
}

// Acts only on a change, so an idle tick neither moves nor repaints the strip.
void TPendingWorkBar::Refresh()
{
    const bool any = Work().Any();
    if (any != isVisible()) {
        setVisible(any);
        Place();
    }
}

void TPendingWorkBar::Place()
{
    QWidget *bar = m_bar->Widget();
    // The size hint is cut to the bar's own size. With a bar 800 wide and a hint of 300, the strip
    // starts at 800 - 300 - 16 = 484.
    const QSize size = sizeHint().boundedTo(QSize(bar->width(), bar->height()));
    setGeometry(bar->width() - size.width() - 16, 0, size.width(), bar->height());
    raise();
}

bool TPendingWorkBar::eventFilter(QObject *watched, QEvent *e)
{
    if (watched == m_bar->Widget() && e->type() == QEvent::Resize)
        Place();
    return QWidget::eventFilter(watched, e);
}

void TPendingWorkBar::Settle(bool save)
{
    // The work is collected anew at the click, since the last tick may be half a second old.
    SafeCall([&] {
        const TUnsavedWork work = Work();
        if (save)
            SaveUnsavedWork(work);
        else
            DropUnsavedWork(work);
    });
    Refresh();
}

} // namespace kv
