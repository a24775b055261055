#pragma once
// The editors that serve any published property by its type: the defaults the row model picks by kind, and
// the standard editors every inspector registers (string lists, Booleans, colours, fonts, cursors, short-cuts,
// dates, times, tool-bar and status-bar alignment). Several are bases of the task-specific editors.
#include "inspector/PropertyEditor.h"

#include <QList>

namespace kv {

class TMIntegerProperty : public TMPropertyEditor {
public:
    QString GetValue() override;
    void SetValue(const QString &text) override;
};

class TMCharProperty : public TMPropertyEditor {
public:
    QString GetValue() override;
    void SetValue(const QString &text) override;
};

class TMFloatProperty : public TMPropertyEditor {
public:
    QString GetValue() override;
    void SetValue(const QString &text) override;
};

class TMStringProperty : public TMPropertyEditor {
public:
    QString GetValue() override;
    void SetValue(const QString &text) override;
};

class TMEnumProperty : public TMPropertyEditor {
public:
    QString GetValue() override;
    void SetValue(const QString &text) override;
    TEditorAttributes GetAttributes() override;
    void GetValues() override;

protected:
    // The names offered, lowest value first.
    virtual QStringList Names() const;
};

class TMSetProperty : public TMPropertyEditor {
public:
    QString GetValue() override;
    TEditorAttributes GetAttributes() override;
};

class TMSetElementProperty : public TMPropertyEditor {
public:
    int Element = 0;
    QString GetName() const override;
    // The name of a set's element row.
    static QString ElementName(const TPropInfo &set, int element);
    QString GetValue() override;
    void SetValue(const QString &text) override;
    TEditorAttributes GetAttributes() override;
    void GetValues() override;
};

class TMClassProperty : public TMPropertyEditor {
public:
    QString GetValue() override;
    TEditorAttributes GetAttributes() override;
};

class TMComponentProperty : public TMPropertyEditor {
public:
    QString GetValue() override;
    void SetValue(const QString &text) override;
    TEditorAttributes GetAttributes() override;
    void GetValues() override;
};

class TMObjectProperty : public TMPropertyEditor {
public:
    QString GetValue() override;
};

class TMStrDlgProperty : public TMStringProperty {
public:
    QString GetValue() override;
    void SetValue(const QString &) override {}
    TEditorAttributes GetAttributes() override;
    bool Edit() override;
};

class TMStringsProperty : public TMClassProperty {
public:
    QString GetValue() override;
    TEditorAttributes GetAttributes() override;
    bool Edit() override;
};

class TMBooleanProperty : public TMEnumProperty {
public:
    TEditorAttributes GetAttributes() override;
    void DrawValue(QPainter &painter, const QRect &rect) override;
    void DrawListItem(QPainter &painter, const QString &text, const QRect &rect, bool selected) override;
    // The name of true for this property ("True" or "true").
    QString TrueName() const;
};

class TMColorProperty : public TMIntegerProperty {
public:
    QString GetValue() override;
    void SetValue(const QString &text) override;
    TEditorAttributes GetAttributes() override;
    void GetValues() override;
    bool Edit() override;
    void DrawValue(QPainter &painter, const QRect &rect) override;
    void DrawListItem(QPainter &painter, const QString &text, const QRect &rect, bool selected) override;
};

class TMFontProperty : public TMClassProperty {
public:
    TEditorAttributes GetAttributes() override;
    bool Edit() override;
};

class TMFontNameProperty : public TMStringProperty {
public:
    TEditorAttributes GetAttributes() override;
    void GetValues() override;
};

class TMFontCharsetProperty : public TMIntegerProperty {
public:
    QString GetValue() override;
    void SetValue(const QString &text) override;
    TEditorAttributes GetAttributes() override;
    void GetValues() override;
};

class TMShortCutProperty : public TMPropertyEditor {
public:
    QString GetValue() override;
    void SetValue(const QString &text) override;
    TEditorAttributes GetAttributes() override;
    void GetValues() override;
};

class TMCursorProperty : public TMIntegerProperty {
public:
    QString GetValue() override;
    void SetValue(const QString &text) override;
    TEditorAttributes GetAttributes() override;
    void GetValues() override;
};

class TMDateProperty : public TMPropertyEditor {
public:
    QString GetValue() override;
    void SetValue(const QString &text) override;
};

class TMTimeProperty : public TMPropertyEditor {
public:
    QString GetValue() override;
    void SetValue(const QString &text) override;
};

class TToolBarAlignProperty : public TMEnumProperty {
protected:
    QStringList Names() const override;
};

class TStatusBarAlignProperty : public TMEnumProperty {
protected:
    QStringList Names() const override;
};

// The 119 short-cuts of the drop-down list: none, Ctrl+A..Z, Ctrl+Alt+A..Z, F1..F12 with no, Ctrl, Shift and
// Shift+Ctrl, Ins and Del with no, Shift and Ctrl, Esc, Alt+BkSp, Shift+Alt+BkSp, Space and the move keys.
const QList<quint16> &ShortCutTable();
// The class library's character-set identifiers and their numbers.
const QList<QPair<QString, int>> &CharsetIdents();

// The standard registrations every inspector relies on; made once per process (repeating them would change
// no look-up).
void RegisterStandardEditors();

// Raised for typed text that does not fit a property: the property keeps its value.
[[noreturn]] void RefuseValue(const TMPropertyEditor *editor, const QString &text, const QString &expected);

} // namespace kv
