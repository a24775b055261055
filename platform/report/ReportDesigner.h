#pragma once
// The template designer, opened modally over a report: bands and their objects in a tree, a page
// on which objects are selected, moved and sized, their properties, fields bound from the data sets
// the report offers, undo, and the report's "modified" flag.
#include "platform/report/Report.h"
#include "platform/ui/Forms.h"

#include <QPointer>
#include <QRectF>
#include <QStringList>
#include <functional>

class QComboBox;
class QDoubleSpinBox;
class QPlainTextEdit;
class QLineEdit;
class QCheckBox;
class QSpinBox;
class QTreeWidget;
class QToolBar;

namespace kv {

class TfrxDesignPage;

class TfrxDesigner : public QObject, public TComponent {
    Q_OBJECT
public:
    explicit TfrxDesigner(TComponent *owner = nullptr);
    ~TfrxDesigner() override;

    bool CloseQuery = true;  // ask before closing a modified template
    bool SaveVisible = true; // the designer's own save command
    // How a data set is listed ("caption (DBSet_3)"): the name may be replaced.
    std::function<void(QString &name)> OnDataSetName;

    // Opens the designer window modally over the report.
    void Execute(TfrxReport *report);
    // The window while Execute runs (tests and the window's own handlers drive it).
    TForm *Window() const { return m_window.data(); }

    // ---- editing (each change can be undone and marks the report modified) ----
    TfrxReport *Report() const { return m_report; }
    TfrxComponent *Selected() const { return m_selected; }
    void Select(TfrxComponent *object);
    TfrxBand *SelectedBand() const;
    TfrxBand *AddBand(const QString &className);
    // The caption strip of a band on the page: its kind in the user's words, then its name.
    static QString BandTitle(const TfrxBand *band);
    TfrxView *AddObject(const QString &className); // into the selected band
    void DeleteSelected();
    void SetBounds(double left, double top, double width, double height);
    void SetText(const QString &text);
    void SetFont(double points, bool bold);
    void SetAlignment(TfrxHAlign h);
    void SetFrame(bool all);
    void SetStretch(TfrxStretchMode mode);
    void Bind(const QString &dataSet, const QString &field);
    void SetPicture(const QImage &image);
    bool Undo();
    bool CanUndo() const { return !m_undo.isEmpty(); }
    // Where the page "DesignPage" shows an object or a band (its stored height) and a band's title strip, in the
    // page's coordinates; empty while the window is not open.
    QRectF ShownRect(TfrxComponent *object) const;
    QRectF TitleRect(TfrxBand *band) const;
    // The data sets offered (names as shown) and the fields of one.
    QStringList DataSetNames() const;
    QStringList FieldNames(const QString &dataSet) const;

private:
    friend class TfrxDesignPage;
    void Change(const std::function<void()> &edit);
    void Rebuild();
    void ShowProperties();
    QString UniqueName(const QString &base) const;

    TfrxReport *m_report = nullptr;
    TfrxComponent *m_selected = nullptr;
    QStringList m_undo;
    QPointer<TForm> m_window;
    QTreeWidget *m_tree = nullptr;
    TfrxDesignPage *m_page = nullptr;
    QLineEdit *m_name = nullptr;
    QPlainTextEdit *m_text = nullptr;
    QDoubleSpinBox *m_geo[4] = {};
    QSpinBox *m_fontSize = nullptr;
    QCheckBox *m_bold = nullptr;
    QComboBox *m_halign = nullptr;
    QCheckBox *m_frame = nullptr;
    QComboBox *m_stretch = nullptr;
    QComboBox *m_dataSet = nullptr;
    QComboBox *m_field = nullptr;
    bool m_loading = false;
};

} // namespace kv
