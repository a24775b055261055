#pragma once
// "Send by e-mail" of the preview: the prepared pages written in a chosen format and sent as the
// attachment of a message through the program's mail (SMTP of the options, or the desktop's mail
// program when asked).
#include "platform/report/ReportExport.h"

#include <QDialog>
#include <QTemporaryDir>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;

namespace kv {

class TfrxMailExport : public TfrxCustomExportFilter {
public:
    QString ClassName() const override { return QStringLiteral("TfrxMailExport"); }
    QString Description() const override { return QStringLiteral("Отправить по электронной почте"); }
    QString DefaultExt() const override { return Format() ? Format()->DefaultExt() : QStringLiteral("pdf"); }
    // Sends the message; fileName names the attachment (its folder is not used). EReportError when the
    // mail fails, EAbort when the user closed the mail program's window without sending.
    void Export(const TfrxPreparedPages &pages, const QString &fileName) override;
    // Asks the message and the format in the mail dialog; the attachment's name is baseName with the
    // format's extension.
    QString AskTarget(QWidget *parent, const QString &baseName) override;

    QString Address;        // recipients, separated by "," or ";"
    QString Subject, Text;
    QString FormatClass = QStringLiteral("TfrxPDFExport"); // the filter that writes the attachment
    bool ShowDialog = false; // open the message in the desktop's mail program instead of sending it
    // The filters a message can carry: every file filter but this one.
    static std::vector<TfrxCustomExportFilter *> Formats();

private:
    TfrxCustomExportFilter *Format() const;
    // folders of messages handed to the desktop's mail program, which reads them after it started
    std::vector<std::unique_ptr<QTemporaryDir>> m_handedOver;
};

class TfrxMailExportDialog : public QDialog {
    Q_OBJECT
public:
    TfrxMailExportDialog(TfrxMailExport *filter, QWidget *parent);
    void accept() override;

private:
    TfrxMailExport *m_filter;
    QLineEdit *m_address, *m_subject;
    QPlainTextEdit *m_text;
    QComboBox *m_format;
    QCheckBox *m_showDialog;
};

} // namespace kv
