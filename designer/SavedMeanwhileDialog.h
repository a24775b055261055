#pragma once
// What the task designer offers when its save is refused because another designer saved the task first: the
// work of this window is not thrown away. The user saves it as a new task beside the other one, or writes the
// selected object to an object file (to load it into the saved task later), or goes back to the window.
#include "components/BaseForms.h"

namespace kv {

class TBaseLabel;
class TRadioGroup;

class TSavedMeanwhileDialog : public TMDialog {
    Q_OBJECT
public:
    enum TChoice { NewTask = 0, ObjectFile = 1 };

    explicit TSavedMeanwhileDialog(TComponent *owner = nullptr);
    // message: who saved the task and when. True with a choice made, false for going back to the window.
    bool Execute(const QString &message);
    TChoice Choice() const;

    TBaseLabel *MessageLabel = nullptr;
    TRadioGroup *Group = nullptr;

protected:
    void Resizing(TWindowState state) override;

private:
    void ArrangeControls();
};

} // namespace kv
