// A form's label: its text is drawn from the top-left corner of its box, however high the box.
#pragma once

class QLabel;
class QWidget;

QLabel* NewFormLabel(QWidget* form, const char* name, int left, int top);
