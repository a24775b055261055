// Test entry: one QApplication for the whole run (offscreen under CTest), Russian formats fixed like the
// program; each test process has a settings folder of its own, empty at the start, and a watch on modal
// windows no test answers.
#include "ModalWatch.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

namespace kvtest {
namespace {

class TUnansweredModalWatch : public QObject {
public:
    TUnansweredModalWatch()
    {
        m_timer.setInterval(500);
        connect(&m_timer, &QTimer::timeout, this, [this] { Tick(); });
        m_timer.start();
    }
    int LimitMs = kUnansweredModalMs;

private:
    void Tick()
    {
        QWidget *w = QApplication::activeModalWidget();
        // only a window whose own modal loop runs: a test may hold a modal window open while it acts on it
        if (!w || !w->isVisible() || w->property(kAnsweredProperty).toBool() || thread()->loopLevel() == 0) {
            m_seen = nullptr;
            return;
        }
        if (w != m_seen) {
            m_seen = w;
            m_since.start();
            return;
        }
        if (m_since.elapsed() < LimitMs)
            return;
        m_seen = nullptr;
        QString what = QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(w->metaObject()->className()), w->windowTitle());
        if (auto *box = qobject_cast<QMessageBox *>(w))
            what += QStringLiteral(": ") + box->text();
        ADD_FAILURE() << "a modal window stayed unanswered for " << m_since.elapsed() / 1000 << " s: " << what.toStdString();
        if (auto *d = qobject_cast<QDialog *>(w))
            d->reject();
        else
            w->close();
    }
    QTimer m_timer;
    QPointer<QWidget> m_seen;
    QElapsedTimer m_since;
};

TUnansweredModalWatch *g_watch = nullptr;

} // namespace

void SetUnansweredModalLimit(int ms)
{
    if (g_watch)
        g_watch->LimitMs = ms;
}

} // namespace kvtest

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // settings stored by earlier test processes are not seen
    QTemporaryDir settings;
    if (settings.isValid()) {
        qputenv("XDG_CONFIG_HOME", settings.filePath(QStringLiteral("config")).toUtf8());
        qputenv("XDG_DATA_HOME", settings.filePath(QStringLiteral("data")).toUtf8());
        qputenv("XDG_CACHE_HOME", settings.filePath(QStringLiteral("cache")).toUtf8());
    }
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    kvtest::TUnansweredModalWatch watch;
    kvtest::g_watch = &watch;
    const int result = RUN_ALL_TESTS();
    kvtest::g_watch = nullptr;
    return result;
}
