#pragma once
// Controls that remember the user's arrangement in the settings store under their owner chain's
// key: column widths of a list view, check states of a check list box, the active page of a page
// control and the state of a check box.
#include "platform/ui/ComCtrls.h"
#include "platform/ui/StdCtrls.h"

#include <QMap>

namespace kv {

// What every remembering control keeps: the switch, the store kind taken at construction and the
// key path computed by Load.
class TRememberedSettings {
public:
    explicit TRememberedSettings(bool saveIni = true) : m_saveIni(saveIni) {}
    bool SaveIni() const { return m_saveIni; }
    void SetSaveIni(bool v) { m_saveIni = v; }
    int SaveKind() const { return m_saveKind; }
    void SetSaveKind(int k) { m_saveKind = k; }
    QString SaveKey() const { return m_key; }

protected:
    bool m_saveIni;
    int m_saveKind = 0;
    QString m_key;
};

class TMListView : public TListView, public TRememberedSettings {
    Q_OBJECT
    Q_PROPERTY(bool SaveIni READ SaveIni WRITE SetSaveIni)
public:
    explicit TMListView(TComponent *owner = nullptr);

    void Load();
    void Save();
    void RenameKey(const QString &from, const QString &to) { m_key.replace(from, to); }
    void SetChecked(bool state) { CheckAll(state); }
    bool IsChecked() const { return AnyChecked(); }

    void Loaded() override;
    void BeforeDestruction() override;

};

class TMCheckListBox : public TCheckListBox, public TRememberedSettings {
    Q_OBJECT
    Q_PROPERTY(bool SaveIni READ SaveIni WRITE SetSaveIni)
public:
    explicit TMCheckListBox(TComponent *owner = nullptr);

    void Load();
    void Save();
    void SaveCheckList();
    void LChecked();
    void UnLChecked();
    int CountChecked() const;
    bool AllInCheck() const;
    const QMap<int, bool> &Snapshot() const { return m_snapshot; }

    void BeforeDestruction() override;

private:
    QMap<int, bool> m_snapshot;
};

class TMPageControl : public TPageControl, public TRememberedSettings {
    Q_OBJECT
    Q_PROPERTY(bool SaveIni READ SaveIni WRITE SetSaveIni)
public:
    explicit TMPageControl(TComponent *owner = nullptr);
    void Load();
    void Save();
    void Loaded() override;
    void BeforeDestruction() override;

};

class TMCheckBox : public TCheckBox, public TRememberedSettings {
    Q_OBJECT
    Q_PROPERTY(bool SaveIni READ SaveIni WRITE SetSaveIni)
public:
    explicit TMCheckBox(TComponent *owner = nullptr);
    TNotifyEvent OnUserClick;
    void Load();
    void Save();
    void Click() override;
    void Loaded() override;
    void BeforeDestruction() override;

};

// A read-only (or not) report list filling its owner: no column clicks, row select, grid lines,
// the selection kept visible without the focus.
TMListView *CreateListView(TWinControl *owner, const QString &name, bool readOnly);
// The same with the columns "Имя поля" (100) and "Наименование" (200).
TMListView *CreateFieldListView(TWinControl *owner, const QString &name, bool readOnly);

} // namespace kv
