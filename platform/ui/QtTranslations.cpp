#include "platform/ui/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace kv {

namespace {

// What Qt's Russian catalogue leaves in English where the program's own windows speak Russian: the "OK" of the
// dialogs Qt draws itself (the font dialog's, a message box's), "ОК" as on the program's own buttons.
class TQtTextsLeftInEnglish : public QTranslator {
public:
    using QTranslator::QTranslator;
    QString translate(const char *context, const char *source, const char *, int) const override
    {
        if (source && qstrcmp(source, "OK") == 0 && context &&
            (qstrcmp(context, "QPlatformTheme") == 0 || qstrcmp(context, "QDialogButtonBox") == 0))
            return QStringLiteral("ОК");
        return QString();
    }
    bool isEmpty() const override { return false; }
};

} // namespace

bool InstallQtTranslations()
{
    static bool installed = false;
    if (installed)
        return true;
    // the program speaks Russian whatever the desktop's language: its own texts are Russian
    auto *qt = new QTranslator(QCoreApplication::instance());
    if (!qt->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qt"), QStringLiteral("_"),
                  QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete qt;
        return false;
    }
    QCoreApplication::installTranslator(qt);
    // installed last, asked first
    QCoreApplication::installTranslator(new TQtTextsLeftInEnglish(QCoreApplication::instance()));
    installed = true;
    return true;
}

} // namespace kv
