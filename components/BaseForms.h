#pragma once
// Base form, dialog and frame of every window of the program. TMForm remembers size, position and
// window state in the settings store under the form's key path and centres a form it has nothing
// remembered for; TMDialog adds the bottom panel with OK and Cancel laid out by the process-wide
// dialog-button layout.
#include "platform/core/Persistent.h"
#include "platform/ui/Forms.h"
#include "platform/ui/StdCtrls.h"

#include <memory>

namespace kv {

class TSave;

// Default size of a form before anything was remembered; 0 = the designed size.
class TFormDefaultOptions : public TPersistent {
    Q_OBJECT
    Q_CLASSINFO("kv.ClassName", "TDefaultOptions")
    Q_PROPERTY(int Width READ Width WRITE SetWidth)
    Q_PROPERTY(int Height READ Height WRITE SetHeight)
public:
    explicit TFormDefaultOptions(QObject *parent = nullptr) : TPersistent(parent) {}
    int Width() const { return m_width; }
    void SetWidth(int v) { m_width = v; }
    int Height() const { return m_height; }
    void SetHeight(int v) { m_height = v; }
    Q_INVOKABLE bool IsWidthStored() const { return m_width != 0; }
    Q_INVOKABLE bool IsHeightStored() const { return m_height != 0; }
    void Assign(TPersistent *source) override;

private:
    int m_width = 0;
    int m_height = 0;
};

class TMForm : public TForm {
    Q_OBJECT
public:
    enum TFormLocation { flDefault, flScreenCenter, flMainFormCenter };
    Q_ENUM(TFormLocation)

private:
    Q_PROPERTY(bool SaveIni READ SaveIni WRITE SetSaveIni)
    Q_PROPERTY(TFormLocation Location READ Location WRITE SetLocation)

public:
    explicit TMForm(TComponent *owner = nullptr);
    ~TMForm() override;

    TFormDefaultOptions *DefaultOptions() const { return m_defaultOptions.get(); }
    bool SaveIni() const { return m_saveIni; }
    void SetSaveIni(bool v) { m_saveIni = v; }
    TFormLocation Location() const { return m_location; }
    void SetLocation(TFormLocation v) { m_location = v; }
    Q_INVOKABLE bool IsLocationStored() const { return m_location != flDefault; }
    int SaveKind() const { return m_saveKind; }
    void SetSaveKind(int kind) { m_saveKind = kind; }
    QString SaveKey() const { return m_key; }

    // Applies the remembered placement; run after construction, and again by dialogs renamed later.
    virtual void Load();
    // Writes the placement (the destroy notification does it).
    void SavePlacement();

    void AfterConstruction() override;
    void DoDestroy() override;

private:
    bool Sizeable() const { return BorderStyle() == bsSizeable || BorderStyle() == bsSizeToolWin; }
    std::unique_ptr<TFormDefaultOptions> m_defaultOptions;
    std::unique_ptr<TSave> m_save;
    int m_saveKind = 0;
    QString m_key;
    bool m_saveIni = true;
    TFormLocation m_location = flDefault;
    bool m_destroyNotified = false;
};

class TMDialog : public TMForm {
    Q_OBJECT
public:
    explicit TMDialog(TComponent *owner = nullptr);

    TPanel *BPanel = nullptr;
    TButton *OKButton = nullptr;
    TButton *CancelButton = nullptr;

    // Places OK and Cancel by the process-wide layout (DialogButtonsAlign).
    void AlignButtons();
    void Resizing(TWindowState state) override;
};

// Places an OK and a Cancel button on their bottom panel: both centred in its height; side by side in the
// middle (layout 1) or at the right edge (layout 2) by the process-wide DialogButtonsAlign, else left where
// they stand.
void PlaceDialogButtons(TControl *panel, TControl *ok, TControl *cancel);
// The same for a window with an OK button alone: in the middle (layout 1) or at the right edge (layout 2).
void PlaceDialogButton(TControl *panel, TControl *ok);

class TMFrame : public TFrame {
    Q_OBJECT
public:
    explicit TMFrame(TComponent *owner = nullptr) : TFrame(owner) {}
};

} // namespace kv
