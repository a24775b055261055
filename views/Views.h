/*
 * Declares the functions that the module object forwards to, so that it needs none of the classes
 * behind them. Print and RunKeyringJob also write results back through their reference arguments.
 */
#pragma once
// The module's own makers behind its interface.
#include "platform/ui/ViewsModule.h"

namespace kv::views {

// The caller owns the wrapper, whereas the text editor below is a widget that belongs to its
// parent.
std::unique_ptr<IChart> MakeChart(QGraphicsScene *scene);
void ApplyAxisScale(QValueAxis *axis, const char *minAutomatic, const char *maxAutomatic, bool minAuto, bool maxAuto,
                    double minimum, double maximum);
void UpdateAxisScale(QValueAxis *axis, const char *minAutomatic, const char *maxAutomatic);
bool PrintPages(QPrinter &printer, int count, const std::function<QSizeF(int)> &paper,
                const std::function<void(QPainter &, int)> &paint);
bool Print(QWidget *dialogParent, bool ask, int &copies, bool &collate, const std::function<bool(QPrinter &)> &print);
bool RunKeyringJob(IViewsModule::TKeyringJob kind, const QString &service, const QString &key, QString &text,
                   int limitMs);
ITextEditor *MakeTextEditor(QWidget *parent);
QStringList SqlKeywords();

} // namespace kv::views
