#include "gui/FormLabel.h"

#include <QLabel>

QLabel* NewFormLabel(QWidget* form, const char* name, int left, int top) {
    auto* label = new QLabel(form);
    label->setObjectName(name);
    // Qt centres a label's text vertically by default.
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->move(left, top);
    return label;
}
