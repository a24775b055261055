#pragma once
// The small progress window shown while long work blocks the main thread, and the scoped holder
// that shows it, widens it for long lines and frees it.
#include "platform/ui/ComCtrls.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/StdCtrls.h"

#include <QPointer>

namespace kv {

class TMSplashWindow : public TForm {
    Q_OBJECT
public:
    explicit TMSplashWindow(TComponent *owner = nullptr, const QString &text = QString());

    TTreeView *ProgressTree = nullptr;
    TPanel *BitmapPanel = nullptr;
    TImage *IconImage = nullptr;
    TBevel *ImageBevel = nullptr;
    TPanel *CancelPanel = nullptr;   // made by AllowCancel
    TButton *CancelButton = nullptr;

    // Shows "Прервать" under the steps; a click (or Esc) sets Cancelled, which the work checks
    // between its steps.
    void AllowCancel();
    bool Cancelled() const { return m_cancelled; }

    // A progress line under parent (top level without one), selected, its parent expanded; the
    // window repaints before the caller goes on working.
    TTreeNode *AddStep(const QString &text, TTreeNode *parent, int imageIndex);
    Q_INVOKABLE void SetImageTop(int top);
    Q_INVOKABLE void SetImageLeft(int left);

    // The window goes only when its owner frees it.
    bool CloseQuery() override;

protected:
    void keyPressEvent(QKeyEvent *e) override;

private:
    bool m_cancelled = false;
};

class TSplash {
public:
    explicit TSplash(const QString &text = QString(), TComponent *owner = nullptr, bool show = true);
    ~TSplash();
    TSplash(const TSplash &) = delete;
    TSplash &operator=(const TSplash &) = delete;

    // A new window (owner: the main form when none; text: the waiting line when empty) in place
    // of the one held before.
    void Show(const QString &text = QString(), TComponent *owner = nullptr);
    // Widens the window for a long line when AutoWiden is on, then adds the line.
    TTreeNode *AddStep(const QString &text, TTreeNode *parent = nullptr, int imageIndex = -1);
    int GetWidth() const;
    void SetWidth(int width);
    TMSplashWindow *GetWindow() const { return m_window; }
    void AllowCancel()
    {
        if (m_window)
            m_window->AllowCancel();
    }
    // True once the user asked to stop (events are processed by AddStep).
    bool Cancelled() const { return m_window && m_window->Cancelled(); }

    bool AutoWiden = false;
    int Margin = 0;

private:
    QPointer<TMSplashWindow> m_window;
};

} // namespace kv
