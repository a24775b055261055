#pragma once
// The main window's word on work not yet in the database: while a session holds an uncommitted change (a task
// script's update, a data set that does not commit its posts) or a record being edited, the status bar says
// so and offers "Сохранить" and "Отменить" beside it.
#include <QList>
#include <QWidget>
#include <functional>

class QLabel;
class QTimer;
class QToolButton;

namespace kv {

class TDbSession;
class TStatusBar;
struct TUnsavedWork;

class TPendingWorkBar : public QWidget {
    Q_OBJECT
public:
    // Stands at the right end of the status bar; sessions: those the window works on now.
    TPendingWorkBar(TStatusBar *bar, std::function<QList<TDbSession *>()> sessions);
    // Looks at the sessions again (the window's timer does so twice a second).
    void Refresh();
    QLabel *Label() const { return m_label; }
    QToolButton *SaveButton() const { return m_save; }
    QToolButton *DropButton() const { return m_drop; }

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    TUnsavedWork Work() const;
    void Place();
    void Settle(bool save);

    TStatusBar *m_bar;
    std::function<QList<TDbSession *>()> m_sessions;
    QLabel *m_label;
    QToolButton *m_save, *m_drop;
    QTimer *m_timer;
};

} // namespace kv
