#include "platform/ui/Links.h"

#include <QUrl>

namespace kv {

bool IsOpenableUrl(const QString &target)
{
    const QUrl url(target, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto") ||
            scheme == QLatin1String("ftp"));
}

QString OpenableUrlOfText(const QString &text)
{
    const QString t = text.trimmed();
    if (IsOpenableUrl(t))
        return t;
    // no scheme at all, and not a path: a web address as people write it
    if (!t.isEmpty() && QUrl(t).scheme().isEmpty() && !t.startsWith(u'/') && !t.startsWith(u'.') && !t.startsWith(u'~') &&
        !t.startsWith(u'\\') && IsOpenableUrl(QStringLiteral("http://") + t))
        return QStringLiteral("http://") + t;
    return QString();
}

} // namespace kv
