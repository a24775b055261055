#pragma once
// Common dialogs: open and save file, colour, font. Execute shows the dialog modally and returns
// whether the user confirmed.
#include "platform/core/Colors.h"
#include "platform/core/Component.h"
#include "platform/core/Strings.h"
#include "platform/ui/Graphics.h"

#include <QStringList>

class QFileDialog;
class QWidget;

namespace kv {

// Every file dialog of the program is Qt's own with an icon provider that tells a file's type by its
// name alone: a dialog that reads a file to learn its type opens and closes it, and closing any
// descriptor of a file drops every POSIX lock the process holds on it, a SQLite database's among them.
void PrepareFileDialog(QFileDialog &dialog);
// The chosen name, or empty when cancelled; filter in Qt's form ("Имя (*.a *.b);;…").
QString ChooseOpenFileName(QWidget *parent, const QString &title, const QString &dir, const QString &filter = QString());
QString ChooseSaveFileName(QWidget *parent, const QString &title, const QString &dir, const QString &filter = QString());
QString ChooseExistingDirectory(QWidget *parent, const QString &title, const QString &dir);

// Options of the file dialogs by the class library's value names, so that stored texts read them; the
// dialog acts on overwrite prompt, multi-select and file-must-exist, the others are kept.
namespace DialogEnums {
Q_NAMESPACE
enum TOpenOption {
    ofReadOnly = 0x1, ofOverwritePrompt = 0x2, ofHideReadOnly = 0x4, ofNoChangeDir = 0x8, ofAllowMultiSelect = 0x10,
    ofPathMustExist = 0x20, ofFileMustExist = 0x40, ofEnableSizing = 0x80, ofShowHelp = 0x100, ofNoValidate = 0x200,
    ofExtensionDifferent = 0x400, ofCreatePrompt = 0x800, ofShareAware = 0x1000, ofNoReadOnlyReturn = 0x2000,
    ofNoTestFileCreate = 0x4000, ofNoNetworkButton = 0x8000, ofNoLongNames = 0x10000, ofOldStyleDialog = 0x20000,
    ofNoDereferenceLinks = 0x40000, ofEnableIncludeNotify = 0x80000, ofDontAddToRecent = 0x100000,
    ofForceShowHidden = 0x200000
};
Q_DECLARE_FLAGS(TOpenOptions, TOpenOption)
Q_FLAG_NS(TOpenOptions)
Q_DECLARE_OPERATORS_FOR_FLAGS(TOpenOptions)
} // namespace DialogEnums
using namespace DialogEnums;

// "Name (*.x)|*.x|All|*.*" into Qt's name filters ("Name (*.x)", "All (*.*)"); odd entries keep
// their text, the masks (separated by ";") are added where the name lacks them.
QStringList FilterToNameFilters(const QString &filter);
// The first mask's extension of filter entry index (1-based), or empty ("*.*" gives empty).
QString FilterDefaultExt(const QString &filter, int index);

class TOpenDialog : public TNonVisualComponent {
    Q_OBJECT
    Q_PROPERTY(QString DefaultExt READ DefaultExt WRITE SetDefaultExt)
    Q_PROPERTY(QString FileName READ FileName WRITE SetFileName)
    Q_PROPERTY(QString Filter READ Filter WRITE SetFilter)
    Q_PROPERTY(int FilterIndex READ FilterIndex WRITE SetFilterIndex)
    Q_PROPERTY(QString InitialDir READ InitialDir WRITE SetInitialDir)
    Q_PROPERTY(QString Title READ Title WRITE SetTitle)
    Q_PROPERTY(kv::DialogEnums::TOpenOptions Options READ Options WRITE SetOptions)
public:
    explicit TOpenDialog(TComponent *owner = nullptr);
    ~TOpenDialog() override;

    QString DefaultExt() const { return m_defaultExt; }
    void SetDefaultExt(const QString &v) { m_defaultExt = v; }
    QString FileName() const { return m_fileName; }
    void SetFileName(const QString &v) { m_fileName = v; }
    // All chosen files (multi-select); the file name alone otherwise.
    TStrings *Files() const { return m_files; }
    QString Filter() const { return m_filter; }
    void SetFilter(const QString &v) { m_filter = v; }
    // 1-based; 0 = none preset.
    int FilterIndex() const { return m_filterIndex; }
    void SetFilterIndex(int v) { m_filterIndex = v; }
    QString InitialDir() const { return m_initialDir; }
    void SetInitialDir(const QString &v) { m_initialDir = v; }
    QString Title() const { return m_title; }
    void SetTitle(const QString &v) { m_title = v; }
    TOpenOptions Options() const { return m_options; }
    void SetOptions(TOpenOptions v) { m_options = v; }
    static TOpenOptions DefaultOptions() { return TOpenOptions(ofHideReadOnly) | ofEnableSizing; }
    Q_INVOKABLE bool IsOptionsStored() const { return m_options != DefaultOptions(); }

    virtual bool Execute();
    // Stands in for the dialog: returns whether confirmed, and sets FileName/Files/FilterIndex.

protected:
    bool DoExecute(bool save);

private:
    QString m_defaultExt, m_fileName, m_filter, m_initialDir, m_title;
    int m_filterIndex = 1;
    TOpenOptions m_options = DefaultOptions();
    TStringList *m_files;
};

class TSaveDialog : public TOpenDialog {
    Q_OBJECT
public:
    explicit TSaveDialog(TComponent *owner = nullptr) : TOpenDialog(owner) {}
    bool Execute() override;
};

class TColorDialog : public TNonVisualComponent {
    Q_OBJECT
    Q_PROPERTY(kv::TColor Color READ Color WRITE SetColor)
public:
    explicit TColorDialog(TComponent *owner = nullptr) : TNonVisualComponent(owner) {}
    TColor Color() const { return m_color; }
    void SetColor(TColor c) { m_color = c; }
    bool Execute();

private:
    TColor m_color = clBlack;
};

class TFontDialog : public TNonVisualComponent {
    Q_OBJECT
    Q_PROPERTY(kv::TFont *Font READ Font WRITE SetFont)
public:
    explicit TFontDialog(TComponent *owner = nullptr);
    TFont *Font() const { return m_font; }
    void SetFont(TFont *f) { m_font->Assign(f); }
    bool Execute();

private:
    TFont *m_font;
};

} // namespace kv
