/*
 * Finds edits in progress and open transactions among sessions or data sets, then ends them as the
 * user answers. The collecting functions only read states; what they gather in a TUnsavedWork goes
 * through a question to SaveUnsavedWork or DropUnsavedWork. That record holds bare pointers, so it
 * must be used while its sessions and data sets still live. Both endings treat records before
 * sessions, since a post has to precede the commit that is to include it. SettleOpenTaskForms
 * gathers nothing itself and relies on each form's own close check.
 */
#include "runner/UnsavedWork.h"

#include "controls/TaskForms.h"
#include "platform/db/DataSet.h"
#include "platform/db/DbDataSet.h"
#include "platform/db/DbSession.h"
#include "platform/ui/Forms.h"

#include <QPointer>

namespace kv {

QList<TDbSession *> SessionsBelow(const QList<TDbSession *> &sessions, const QList<QObject *> &roots)
{
    QList<TDbSession *> out;
    // Null, disconnected and repeated sessions are dropped here, so a session both given and found
    // below a root is listed once, at its first place.
    auto add = [&out](TDbSession *s) {
        if (s && s->Connected() && !out.contains(s))
            out << s;
    };
    for (TDbSession *s : sessions)
        add(s);
    for (QObject *root : roots)
        if (root)
            for (TDbSession *s : root->findChildren<TDbSession *>())
                add(s);
    return out;
}

TUnsavedWork UnsavedWork(const QList<TDbSession *> &sessions)
{
    TUnsavedWork work;
    for (TDbSession *session : sessions) {
        if (!session || !session->Connected())
            continue;
        // An edited record alone is enough to list the session, even with no transaction yet: the
        // commit then follows the post of that record.
        bool any = session->InTransaction();
        for (QObject *o : session->DataSets())
            if (auto *ds = qobject_cast<TDataSet *>(o))
                if (ds->State() == dsEdit || ds->State() == dsInsert) {
                    work.Edited << ds;
                    any = true;
                }
        if (any)
            work.Sessions << session;
    }
    return work;
}

namespace {

// Null for a data set that is not a TDbDataSet, has no session, or whose session is disconnected;
// callers then have no transaction to consider.
TDbSession *SessionOf(TDataSet *ds)
{
    auto *db = qobject_cast<TDbDataSet *>(ds);
    TDbSession *s = db ? db->Session() : nullptr;
    return s && s->Connected() ? s : nullptr;
}

} // namespace

TUnsavedWork UnsavedWorkOf(const QList<TDataSet *> &dataSets, const QList<TDbSession *> &openBefore)
{
    TUnsavedWork work;
    for (TDataSet *ds : dataSets) {
        if (!ds || work.Edited.contains(ds))
            continue;
        const bool edited = ds->State() == dsEdit || ds->State() == dsInsert;
        if (edited)
            work.Edited << ds;
        TDbSession *s = SessionOf(ds);
        // A session from openBefore is left out even when its data set is being edited: the record
        // is still posted or cancelled, but the older transaction is neither committed nor rolled
        // back here.
        if (s && !openBefore.contains(s) && !work.Sessions.contains(s) && (edited || s->InTransaction()))
            work.Sessions << s;
    }
    return work;
}

QList<TDbSession *> SessionsInTransaction(const QList<TDataSet *> &dataSets)
{
    QList<TDbSession *> out;
    for (TDataSet *ds : dataSets)
        if (TDbSession *s = ds ? SessionOf(ds) : nullptr; s && s->InTransaction() && !out.contains(s))
            out << s;
    return out;
}

void SaveUnsavedWork(const TUnsavedWork &work)
{
    // a record that cannot be posted keeps everything open: the error is shown by the caller's handler
    for (TDataSet *ds : work.Edited)
        if (ds->State() == dsEdit || ds->State() == dsInsert)
            ds->Post();
    // An exception from Post leaves the function before this loop, so no session is committed
    // after a failed post.
    for (TDbSession *s : work.Sessions)
        if (s->Connected())
            s->Commit();
}

void DropUnsavedWork(const TUnsavedWork &work)
{
    // Cancelling comes first also because the refresh below takes only data sets in dsBrowse; one
    // still in edit would be passed over.
    for (TDataSet *ds : work.Edited)
        if (ds->State() == dsEdit || ds->State() == dsInsert)
            ds->Cancel();
    for (TDbSession *s : work.Sessions) {
        // A session listed only for an edited record has no transaction, and the cancel above was
        // all it needed.
        if (!s->Connected() || !s->InTransaction())
            continue;
        s->Rollback();
        // what the screen shows of the dropped changes goes with them
        for (QObject *o : s->DataSets())
            if (auto *ds = qobject_cast<TDataSet *>(o); ds && ds->State() == dsBrowse)
                ds->Refresh();
    }
}

bool SettleUnsavedWork(const TUnsavedWork &work, const QString &question)
{
    if (!work.Any())
        return true;
    // The third button, Cancel, is the default, so a hasty Enter loses nothing. An answer other
    // than Yes or No returns false with the work untouched.
    const int answer =
        Application()->MessageBox(question, QStringLiteral("Внимание"), MB_ICONQUESTION | MB_YESNOCANCEL | MB_DEFBUTTON3);
    if (answer == IDYES) {
        SaveUnsavedWork(work);
        return true;
    }
    if (answer == IDNO) {
        DropUnsavedWork(work);
        return true;
    }
    return false;
}

bool SettleWritesAfterAction(const QList<TDbSession *> &sessions)
{
    TUnsavedWork work;
    for (TDbSession *s : sessions)
        if (s && s->Connected() && s->Engine() == TDbEngine::SQLite && s->InTransaction() && !work.Sessions.contains(s))
            work.Sessions << s;
    if (!work.Any())
        return false;
    // There is no Cancel here: whatever is not Yes rolls back. Edited stays empty, so records
    // still being edited are not posted by a Yes.
    const int answer = Application()->MessageBox(
        QStringLiteral("Действие изменило данные, но не сохранило их. Пока изменения не сохранены, другие пользователи и "
                       "программы не могут записывать в эту базу данных.\nСохранить изменения?\nДа - сохранить;\nНет - "
                       "отменить изменения;"),
        QStringLiteral("Внимание"), MB_ICONQUESTION | MB_YESNO);
    if (answer == IDYES)
        SaveUnsavedWork(work);
    else
        DropUnsavedWork(work);
    return true;
}

bool SettleOpenTaskForms()
{
    // Prepending reverses the screen's order: modal forms A, B, C are asked as C, B, A. The
    // pointers are guarded because a close check may run code that destroys another form of the
    // list; a form that is gone, or has no check, does not stop the loop.
    QList<QPointer<TTaskForm>> open;
    for (int i = 0; i < Screen()->FormCount(); ++i)
        if (auto *f = dynamic_cast<TTaskForm *>(Screen()->Forms(i)); f && f->IsModal())
            open.prepend(f);
    for (const QPointer<TTaskForm> &f : open)
        if (f && f->OnCloseCheck && !f->OnCloseCheck(f))
            return false;
    return true;
}

bool SettleBeforeDesign(TDbSession *session)
{
    if (!session)
        return true;
    return SettleUnsavedWork(UnsavedWork({session}),
                             QStringLiteral("Перед открытием дизайнера задачи изменения данных этой сессии нужно сохранить или "
                                            "отменить.\nСохранить изменения?"));
}

} // namespace kv
