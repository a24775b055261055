#pragma once
// Bases of the windows that show a property inspector over task objects. TPropertiesDialog keeps a caption
// table (Russian caption, hint, colour and style of a property row) and answers the inspector's caption,
// hint and drawing hooks from it while it lives; TDesignerDialog adds the designers' bottom panel with the
// save and cancel buttons and the modified flag.
#include "components/BaseForms.h"
#include "components/ControlHelpers.h"

#include <QMap>
#include <QString>

class QPainter;

namespace kv {

class TClassInspector;
class TMSpeedButton;

// Style of an entry: the row's name in bold; kKeepStyle leaves the inspector's font as it is.
constexpr int kStyleBold = 0;
constexpr int kKeepStyle = 255;

// The caption table: "Class::Property" keys (that exact class only) and bare property names (any class
// without a class key for it), compared exactly; TPropOptions::Value is the style (a TFontStyle ordinal or
// kKeepStyle).
using TPropOptionsMap = QMap<QString, TPropOptions>;

// The inspector's three hooks are shared by every such window as a stack: an inspector placed on such a window
// is answered by its own window, any other inspector (a dialog an editor opens) by the newest living one; a
// window leaves the stack by identity when it goes, whatever the order
// and also when a derived constructor fails, and with the last one the hooks are back as they were.
class TPropertiesDialog : public TMForm {
    Q_OBJECT
public:
    explicit TPropertiesDialog(TComponent *owner = nullptr);
    ~TPropertiesDialog() override;

    // Adds one entry; a key already in the table is reported ("Наименование проперти <key> уже добавлено")
    // and the first entry stays.
    void AddProperty(const QString &key, const QString &caption, const QString &hint, TColor color, int style);
    // Adds a whole table (a shared one stays shared until an entry is added to it).
    void AddProperties(const TPropOptionsMap &table);
    const TPropOptionsMap &PropOptions() const { return m_options; }

    // The entry of a row: the class key when the class has one, else the bare name; null when neither.
    const TPropOptions *FindEntry(const QString &className, const QString &propName) const;

    // The hooks' handlers: caption in place of the name, the hint, the font of the row's name.
    void ItemTranslate(TClassInspector *sender, const QString &className, QString &caption) const;
    void PropertyComment(TClassInspector *sender, const QString &className, const QString &propName,
                         QString &hint) const;
    void DrawProperty(TClassInspector *sender, const QString &className, const QString &propName,
                      QPainter &painter) const;

    // The newest living window, which answers inspectors outside any such window; null when none lives.
    static TPropertiesDialog *Answering();
    // The window that answers an inspector: the living one it is placed on, else the newest.
    static TPropertiesDialog *AnsweringFor(const QObject *inspector);

private:
    TPropOptionsMap m_options;
};

class TDesignerDialog : public TPropertiesDialog {
    Q_OBJECT
public:
    explicit TDesignerDialog(TComponent *owner = nullptr);

    // Set by the derived designer at the first change and consulted when it closes.
    bool Modified = false;
    TPanel *BPanel = nullptr;
    TMSpeedButton *OKButton = nullptr;
    TMSpeedButton *CancelButton = nullptr;

    // Places the two buttons by the process-wide dialog-button layout.
    void ArrangeButtons();
    void Resizing(TWindowState state) override;

    // Close, then the modal result: whether the window goes is the derived designer's CloseQuery.
    void OKButtonClick(QObject *sender);
    void CancelButtonClick(QObject *sender);
};

} // namespace kv
