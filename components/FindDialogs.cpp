/*
 * Builds the search or replace form and turns the state of its controls into the TSearchOptions
 * passed to the memo. One class serves both forms; the constructor's replace flag decides whether
 * the second text and the replace buttons exist. The button handlers read the controls afresh
 * through Options(), call the editor and put the outcome into the status label. m_started links
 * the calls: after a single search or replace, later options start from the caret.
 */
#include "components/FindDialogs.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace kv {

TFindDialog::TFindDialog(QWidget *parent, TSynMemo *editor, const TSearchOptions &o, bool replace)
    : QDialog(parent), m_editor(editor), m_replace(replace)
{
    setObjectName(replace ? QStringLiteral("ReplaceDialog") : QStringLiteral("SearchDialog"));
    setWindowTitle(replace ? QStringLiteral("Замена") : QStringLiteral("Поиск"));
    auto *form = new QFormLayout;
    m_text = new QLineEdit(o.Text);
    m_text->setObjectName(QStringLiteral("SearchText"));
    form->addRow(QStringLiteral("Искать:"), m_text);
    if (replace) {
        m_replaceText = new QLineEdit(o.ReplaceText);
        m_replaceText->setObjectName(QStringLiteral("ReplaceText"));
        form->addRow(QStringLiteral("Заменить на:"), m_replaceText);
    }
    auto *opts = new QGroupBox(QStringLiteral("Параметры"));
    auto *ol = new QVBoxLayout(opts);
    m_case = new QCheckBox(QStringLiteral("Учитывать регистр"));
    m_word = new QCheckBox(QStringLiteral("Только слова целиком"));
    m_regexp = new QCheckBox(QStringLiteral("Регулярное выражение"));
    m_back = new QCheckBox(QStringLiteral("Искать назад"));
    m_case->setChecked(o.MatchCase);
    m_word->setChecked(o.WholeWord);
    m_regexp->setChecked(o.RegExp);
    m_back->setChecked(o.Backwards);
    for (QCheckBox *c : {m_case, m_word, m_regexp, m_back})
        ol->addWidget(c);
    auto *origin = new QGroupBox(QStringLiteral("Начало"));
    auto *rl = new QVBoxLayout(origin);
    m_fromCaret = new QRadioButton(QStringLiteral("От курсора"));
    m_entire = new QRadioButton(QStringLiteral("Весь текст"));
    (o.FromCaret ? m_fromCaret : m_entire)->setChecked(true);
    // Radio buttons with the same parent exclude each other, so checking one of them is enough.
    rl->addWidget(m_fromCaret);
    rl->addWidget(m_entire);
    auto *row = new QHBoxLayout;
    row->addWidget(opts);
    row->addWidget(origin);

    m_status = new QLabel;
    auto *buttons = new QDialogButtonBox;
    // ActionRole buttons neither accept nor reject the dialog, so it stays open for repeated
    // searches.
    QPushButton *find = buttons->addButton(QStringLiteral("Найти"), QDialogButtonBox::ActionRole);
    find->setDefault(true);
    connect(find, &QPushButton::clicked, this, [this] { FindNext(); });
    if (replace) {
        QPushButton *one = buttons->addButton(QStringLiteral("Заменить"), QDialogButtonBox::ActionRole);
        QPushButton *all = buttons->addButton(QStringLiteral("Заменить все"), QDialogButtonBox::ActionRole);
        connect(one, &QPushButton::clicked, this, [this] { ReplaceOne(); });
        connect(all, &QPushButton::clicked, this, [this] { ReplaceEverything(); });
    }
    QPushButton *close = buttons->addButton(QStringLiteral("Закрыть"), QDialogButtonBox::RejectRole);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    // The layout set on the dialog makes it the parent of the widgets, which are then deleted with
    // it.
    auto *main = new QVBoxLayout(this);
    main->addLayout(form);
    main->addLayout(row);
    main->addWidget(m_status);
    main->addWidget(buttons);
}

TSearchOptions TFindDialog::Options() const
{
    TSearchOptions o;
    o.Text = m_text->text();
    // Null in the search form, where ReplaceText keeps its default.
    if (m_replaceText)
        o.ReplaceText = m_replaceText->text();
    o.MatchCase = m_case->isChecked();
    o.WholeWord = m_word->isChecked();
    o.RegExp = m_regexp->isChecked();
    o.Backwards = m_back->isChecked();
    // After the first search, the next ones go on from the match.
    o.FromCaret = m_fromCaret->isChecked() || m_started;
    return o;
}

bool TFindDialog::FindNext()
{
    const bool ok = m_editor && m_editor->Find(Options());
    // Set after Options() has been read: earlier, and a first search with "Весь текст" checked
    // would already begin at the caret. The second one does so on purpose.
    m_started = true;
    m_status->setText(ok ? QString() : QStringLiteral("Не найдено"));
    return ok;
}

bool TFindDialog::ReplaceOne()
{
    const bool ok = m_editor && m_editor->ReplaceNext(Options());
    m_started = true;
    m_status->setText(ok ? QString() : QStringLiteral("Не найдено"));
    return ok;
}

int TFindDialog::ReplaceEverything()
{
    // Leaves m_started alone, so with no single search before it, repeated runs keep following the
    // radio buttons. Without an editor the count is 0.
    const int n = m_editor ? m_editor->ReplaceAll(Options()) : 0;
    m_status->setText(QStringLiteral("Заменено: %1").arg(n));
    return n;
}

QString TFindDialog::StatusText() const { return m_status->text(); }

} // namespace kv
