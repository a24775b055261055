#pragma once
// The strip at the bottom of a workspace's navigator that names the open task's newer version found
// by its version check; "Загрузить" downloads the task's update file and imports it into its
// domain, the information button shows the description of the changes.
#include "components/SmallPieces.h"

#include <QPointer>
#include <functional>

namespace kv {

class TImage;
class TLabel;
class TMSpeedButton;
class TProgressBar;
class TTask;

class TVersionPanel : public TFlatPanel {
    Q_OBJECT
public:
    explicit TVersionPanel(TComponent *owner = nullptr);
    ~TVersionPanel() override;

    // Remembers the task and its domain, names the task and its new version and shows the strip.
    void ShowUpdate(TTask *task, int domainTagId);
    TTask *Task() const;
    int DomainTagID() const { return m_domainTagId; }

    // Called with the task once its update is installed.
    std::function<void(TTask *task)> OnFinished;

    TImage *Image = nullptr; // the information sign
    TMSpeedButton *CloseButton = nullptr;
    TLabel *HeaderText = nullptr;
    TLabel *MessageText = nullptr;
    TMSpeedButton *UpdateButton = nullptr;
    TMSpeedButton *InfoButton = nullptr;
    TProgressBar *ProgressBar = nullptr;

    // UpdateButton and InfoButton.
    void LoadUpdate();
    void ShowInfo();

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    void Place();
    QPointer<TTask> m_task;
    int m_domainTagId = 0;
};

} // namespace kv
