// Conversions between the suite's CP1250 text and Qt's strings, used only for display.
#pragma once

#include <QString>

#include <string>

QString ToQString(const std::string& cp1250);
std::string FromQString(const QString& text);
