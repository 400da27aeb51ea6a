/*
 * Converts between CP1250 text and QString, passing through UTF-8 either way.
 */
#include "gui/QtText.h"

#include "platform/Text.h"

QString ToQString(const std::string& cp1250) {
    return QString::fromStdString(platform::Cp1250ToUtf8(cp1250));
}

std::string FromQString(const QString& text) {
    return platform::Utf8ToCp1250(text.toStdString());
}
