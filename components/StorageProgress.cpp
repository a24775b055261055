/*
 * Points a storage's progress callbacks at a bar, a tree node or a window caption. The callbacks
 * run later, during the transfer, so they capture what they need by value. Each overload first
 * resets the whole callback set, so the last call wins and a callback it leaves out stays unset.
 */
#include "components/StorageProgress.h"

#include <QPointer>
#include <QProgressBar>
#include <QTreeWidget>
#include <climits>

namespace kv {

namespace {

qint64 KB(qint64 bytes) { return bytes / 1024; }
// The bar counts in int: a total of 3221225472 bytes becomes 2147483647. Total and done pass the
// same cap, so a done within the total stays within the maximum.
int Clamped(qint64 n) { return int(qMin<qint64>(n, INT_MAX)); }

} // namespace

void ShowStorageProgress(TOracleFileStorage &storage, QProgressBar *bar)
{
    QPointer<QProgressBar> b(bar);
    storage.Progress = {};
    storage.Progress.Start = [b](qint64 total) {
        if (!b)
            return;
        b->setMaximum(Clamped(total));
        b->setValue(0);
    };
    storage.Progress.Progress = [b](qint64, qint64 done) {
        if (b)
            b->setValue(Clamped(done));
    };
}

void ShowStorageProgress(TOracleFileStorage &storage, QTreeWidgetItem *node)
{
    storage.Progress = {};
    if (!node)
        return;
    storage.Name = node->text(0);
    storage.Progress.AddStep = [node](const QString &text, int imageIndex) {
        if (QTreeWidget *tree = node->treeWidget()) {
            auto *item = new QTreeWidgetItem(tree, QStringList{text});
            item->setData(0, TOracleFileStorage::ImageIndexRole, imageIndex);
        }
    };
    // Kept apart from the node's text, which each report overwrites: after 2048 of 10240 bytes,
    // "doc" shows as "doc ( 2 К из 10 К)".
    const QString name = storage.Name;
    storage.Progress.Progress = [node, name](qint64 total, qint64 done) {
        node->setText(0, QStringLiteral("%1 ( %2 К из %3 К)").arg(name).arg(KB(done)).arg(KB(total)));
    };
}

void ShowStorageProgress(TOracleFileStorage &storage, QWidget *window)
{
    QPointer<QWidget> w(window);
    storage.Progress = {};
    storage.Progress.AddStep = [w](const QString &text, int) {
        if (w)
            w->setWindowTitle(text);
    };
    storage.Progress.Progress = [w](qint64 total, qint64 done) {
        if (w)
            w->setWindowTitle(QStringLiteral("Загружено (%1 К из %2 К)").arg(KB(done)).arg(KB(total)));
    };
}

} // namespace kv
