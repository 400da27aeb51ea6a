/*
 * Builds the forms' 8-point font.
 */
#include "gui/FormFont.h"

#include <QStringList>

QFont FormFont() {
    QFont font;
    // Qt takes the first of these families that is installed.
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                      QStringLiteral("Arial"), QStringLiteral("Liberation Sans")});
    font.setPointSize(8);
    return font;
}
