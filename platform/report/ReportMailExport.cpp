/*
 * Sends a prepared report as an e-mail attachment. AskTarget shows the dialog, whose accept()
 * stores address, subject, text, format and sending mode in the filter; the name it returns then
 * goes to Export. Export lets the chosen file filter write into a fresh temporary folder, gathers
 * the files found there and hands them to SendMapiMail. The filter's fields are the shared state:
 * they prefill the next dialog, and FormatClass also decides the attachment's extension.
 */
#include "platform/report/ReportMailExport.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Strings.h"
#include "platform/mail/Mail.h"
#include "platform/report/ReportExportFilters.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kv {

// Built from the registered filters on each call, so filters registered later show up as well.
std::vector<TfrxCustomExportFilter *> TfrxMailExport::Formats()
{
    std::vector<TfrxCustomExportFilter *> out;
    for (TfrxCustomExportFilter *f : ExportFilters())
        if (!dynamic_cast<TfrxMailExport *>(f))
            out.push_back(f);
    return out;
}

// Returns null for an unknown class and also for a mail filter. Without the second check a
// FormatClass naming this filter would make Export and DefaultExt call themselves without end.
TfrxCustomExportFilter *TfrxMailExport::Format() const
{
    TfrxCustomExportFilter *f = FindExportFilter(FormatClass);
    return f && !dynamic_cast<const TfrxMailExport *>(f) ? f : nullptr;
}

void TfrxMailExport::Export(const TfrxPreparedPages &pages, const QString &fileName)
{
    TfrxCustomExportFilter *format = Format();
    if (!format)
        throw EReportError(QStringLiteral("Неизвестный формат вложения: %1").arg(FormatClass));
    // the attachment keeps its name in a folder of its own that only this user may read
    auto folder = std::make_unique<QTemporaryDir>(QDir::temp().filePath(QStringLiteral("kolvaren-mail-XXXXXX")));
    if (!folder->isValid())
        throw EReportError(QStringLiteral("Не удалось создать временную папку для вложения: %1").arg(folder->errorString()));
    // Only the last part of the name is kept, so the attachment lands inside the temporary folder.
    // A name that is empty, "." or ".." is no file name and becomes "report." plus the format's
    // extension.
    QString name = QFileInfo(fileName).fileName();
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        name = QStringLiteral("report.") + format->DefaultExt();
    const QString attachment = folder->filePath(name);
    format->Export(pages, attachment);

    TStringList recipients;
    // Both separators work because ";" is turned into "," before the split, on a copy that leaves
    // Address as typed. Blank entries are dropped.
    for (const QString &entry : TStrings::FromCommaText(QString(Address).replace(QLatin1Char(';'), QLatin1Char(','))))
        if (!entry.trimmed().isEmpty())
            recipients.AddObjectInt(entry.trimmed(), 0);
    TStringList attachments;
    // a picture of several pages is several files, all of them go
    const QFileInfo first(attachment);
    attachments.Add(attachment);
    // For "report.png" this looks for "report_2.png", "report_3.png" and so on, and stops at the
    // first number that is missing. The folder is new, so no files of an earlier export can be
    // picked up.
    for (int i = 2;; ++i) {
        const QString more = folder->filePath(QStringLiteral("%1_%2.%3").arg(first.completeBaseName()).arg(i).arg(first.suffix()));
        if (!QFileInfo::exists(more))
            break;
        attachments.Add(more);
    }
    const int rc = SendMapiMail(Subject, Text, QString(), &recipients, &attachments, ShowDialog);
    // Closing the mail window is the user's choice, so it raises EAbort and not the report error
    // with a code and text.
    if (rc == MAPI_USER_ABORT)
        throw EAbort();
    if (rc != MAPI_SUCCESS)
        throw EReportError(QStringLiteral("[%1] %2").arg(rc).arg(MapiErrorText(rc)));
    // A folder that is not moved here is deleted with its files when the method ends, also after
    // an exception. Moved ones stay as long as this filter does.
    if (ShowDialog)
        m_handedOver.push_back(std::move(folder));
}

QString TfrxMailExport::AskTarget(QWidget *parent, const QString &baseName)
{
    TfrxMailExportDialog dialog(this, parent);
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    // DefaultExt must be asked after the dialog has closed, because accept() may have changed
    // FormatClass and with it the extension.
    return baseName + QLatin1Char('.') + DefaultExt();
}

TfrxMailExportDialog::TfrxMailExportDialog(TfrxMailExport *filter, QWidget *parent) : QDialog(parent), m_filter(filter)
{
    setObjectName(QStringLiteral("frxMailExportDialog"));
    setWindowTitle(QStringLiteral("Отправить по электронной почте"));
    auto *form = new QFormLayout;
    m_address = new QLineEdit(filter->Address, this);
    m_address->setObjectName(QStringLiteral("AddressE"));
    m_address->setPlaceholderText(QStringLiteral("адреса через \";\""));
    form->addRow(QStringLiteral("Адрес:"), m_address);
    m_subject = new QLineEdit(filter->Subject, this);
    m_subject->setObjectName(QStringLiteral("SubjectE"));
    form->addRow(QStringLiteral("Тема:"), m_subject);
    m_text = new QPlainTextEdit(filter->Text, this);
    m_text->setObjectName(QStringLiteral("TextM"));
    form->addRow(QStringLiteral("Текст:"), m_text);
    m_format = new QComboBox(this);
    m_format->setObjectName(QStringLiteral("FormatCB"));
    // The class name travels as item data and is what accept() reads back. If the stored
    // FormatClass is not in the list, the first entry stays selected.
    for (TfrxCustomExportFilter *f : TfrxMailExport::Formats()) {
        m_format->addItem(f->Description(), f->ClassName());
        if (f->ClassName() == filter->FormatClass)
            m_format->setCurrentIndex(m_format->count() - 1);
    }
    form->addRow(QStringLiteral("Формат вложения:"), m_format);
    m_showDialog = new QCheckBox(QStringLiteral("Открыть письмо в почтовой программе"), this);
    m_showDialog->setObjectName(QStringLiteral("ShowDialogCB"));
    m_showDialog->setChecked(filter->ShowDialog);
    form->addRow(QString(), m_showDialog);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Отправить"));
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("SendB"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    // accept is virtual, so this connection runs the override below with its address check.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *lay = new QVBoxLayout(this);
    lay->addLayout(form);
    lay->addWidget(buttons);
    resize(std::max(sizeHint().width(), 420), sizeHint().height());
}

void TfrxMailExportDialog::accept()
{
    // the desktop's mail program may ask the recipients itself
    if (m_address->text().trimmed().isEmpty() && !m_showDialog->isChecked()) {
        QMessageBox::warning(this, windowTitle(), QStringLiteral("Укажите адрес получателя"));
        m_address->setFocus();
        return;
    }
    // The filter is changed only once the check has passed; a cancelled or refused dialog leaves
    // its fields as they were.
    m_filter->Address = m_address->text().trimmed();
    m_filter->Subject = m_subject->text();
    m_filter->Text = m_text->toPlainText();
    m_filter->FormatClass = m_format->currentData().toString();
    m_filter->ShowDialog = m_showDialog->isChecked();
    QDialog::accept();
}

std::unique_ptr<TfrxCustomExportFilter> NewMailExport() { return std::make_unique<TfrxMailExport>(); }

} // namespace kv
