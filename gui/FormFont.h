// The forms' font: MS Sans Serif, 8 points, or where that is missing the nearest font of the same
// widths, so captions fit the controls they were laid out for.
#pragma once

#include <QFont>

QFont FormFont();
