/*
 * Joins the namespace's free functions into one IViewsModule object and exports it through a C
 * entry point. The methods hold no state and just pass their arguments on.
 */
#include "views/Views.h"

namespace kv::views {

namespace {

class TViewsModule final : public IViewsModule {
public:
    std::unique_ptr<IChart> NewChart(QGraphicsScene *scene) const override { return MakeChart(scene); }
    void ApplyValueAxisScale(QValueAxis *axis, const char *minAutomatic, const char *maxAutomatic, bool minAuto,
                             bool maxAuto, double minimum, double maximum) const override
    {
        ApplyAxisScale(axis, minAutomatic, maxAutomatic, minAuto, maxAuto, minimum, maximum);
    }
    void UpdateValueAxisScale(QValueAxis *axis, const char *minAutomatic, const char *maxAutomatic) const override
    {
        UpdateAxisScale(axis, minAutomatic, maxAutomatic);
    }
    bool PrintPages(QPrinter &printer, int count, const std::function<QSizeF(int)> &paper,
                    const std::function<void(QPainter &, int)> &paint) const override
    {
        // Without the namespace the name would find this method, which would then call itself; the
        // other calls written with it need it for the same reason.
        return views::PrintPages(printer, count, paper, paint);
    }
    bool Print(QWidget *dialogParent, bool ask, int &copies, bool &collate,
               const std::function<bool(QPrinter &)> &print) const override
    {
        return views::Print(dialogParent, ask, copies, collate, print);
    }
    bool RunKeyringJob(TKeyringJob kind, const QString &service, const QString &key, QString &text,
                       int limitMs) const override
    {
        return views::RunKeyringJob(kind, service, key, text, limitMs);
    }
    ITextEditor *NewTextEditor(QWidget *parent) const override { return MakeTextEditor(parent); }
    QStringList SqlKeywords() const override { return views::SqlKeywords(); }
};

} // namespace

} // namespace kv::views

// C linkage keeps the name unmangled and default visibility keeps it exported, so a loader can
// look it up by its plain name.
extern "C" __attribute__((visibility("default"))) kv::views::IViewsModule *kv_views_module()
{
    // Built on the first call and shared by all callers, who must not delete it.
    static kv::views::TViewsModule module;
    return &module;
}
