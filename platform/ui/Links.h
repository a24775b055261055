#pragma once
// The one rule for links that come from data or documents: only web, mail and ftp addresses go to the
// desktop; a path, a file URL or any other scheme is never opened (it could start a program).
#include <QString>

namespace kv {

// True for a valid http, https, mailto or ftp address.
bool IsOpenableUrl(const QString &target);

// The address a link text of data opens: the text itself, or a web address written without its
// scheme ("www.example.com") with "http://" in front; empty when the rule refuses it.
QString OpenableUrlOfText(const QString &text);

} // namespace kv
