/*
 * Runs a keychain write, read or delete and waits for it in a nested event loop, so that an
 * asynchronous service looks like a plain call with a yes or no answer. The text argument is the
 * value to store for a write and receives the result of a read.
 */
#include "views/Views.h"

#include <QEventLoop>
#include <QTimer>
#include <qt6keychain/keychain.h>

namespace kv::views {

namespace {

// Runs a keychain job with a time limit, so that a stuck service never holds the program.
bool RunJob(QKeychain::Job &job, int limitMs)
{
    QEventLoop loop;
    bool done = false;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
        done = true;
        loop.quit();
    });
    QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
    job.start();
    // The finished signal may come during start, when there is no running loop to quit; entering
    // it then would wait out the whole limit.
    if (!done)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    return done && job.error() == QKeychain::NoError;
}

} // namespace

bool RunKeyringJob(IViewsModule::TKeyringJob kind, const QString &service, const QString &key, QString &text,
                   int limitMs)
{
    switch (kind) {
    case IViewsModule::kjWrite: {
        QKeychain::WritePasswordJob job(service);
        // The job is a local variable, so it must not delete itself when finished.
        job.setAutoDelete(false);
        job.setKey(key);
        job.setTextData(text);
        return RunJob(job, limitMs);
    }
    case IViewsModule::kjRead: {
        QKeychain::ReadPasswordJob job(service);
        job.setAutoDelete(false);
        job.setKey(key);
        const bool ok = RunJob(job, limitMs);
        // A failed or late read empties the caller's text instead of leaving its old value.
        text = ok ? job.textData() : QString();
        return ok;
    }
    case IViewsModule::kjDelete: {
        QKeychain::DeletePasswordJob job(service);
        job.setAutoDelete(false);
        job.setKey(key);
        return RunJob(job, limitMs);
    }
    }
    return false;
}

} // namespace kv::views
