#pragma once
// The search and replace dialog of the SQL memo.
#include "components/SqlMemo.h"

#include <QDialog>

class QLineEdit;
class QCheckBox;
class QRadioButton;
class QLabel;

namespace kv {

class TFindDialog : public QDialog {
    Q_OBJECT
public:
    // replace: the replace form (a second text and the replace buttons).
    TFindDialog(QWidget *parent, TSynMemo *editor, const TSearchOptions &options, bool replace);

    TSearchOptions Options() const;
    // The buttons' work, callable without showing the dialog.
    bool FindNext();
    bool ReplaceOne();
    int ReplaceEverything();
    // The last outcome shown under the fields ("Не найдено", "Заменено: 3").
    QString StatusText() const;

private:
    TSynMemo *m_editor;
    bool m_replace;
    bool m_started = false;
    QLineEdit *m_text = nullptr;
    QLineEdit *m_replaceText = nullptr;
    QCheckBox *m_case = nullptr;
    QCheckBox *m_word = nullptr;
    QCheckBox *m_regexp = nullptr;
    QCheckBox *m_back = nullptr;
    QRadioButton *m_fromCaret = nullptr;
    QRadioButton *m_entire = nullptr;
    QLabel *m_status = nullptr;
};

} // namespace kv
