// Accessible names for a window's controls once their texts are set: a
// control a label names (the label's buddy) takes the label's text, unless it
// is itself a label showing a value, which is read by its own text; a button
// that shows only a sign ("<", "A", "+", "...") takes the first line of its
// hint. A control no label names may carry the number of its name's string
// in the dynamic property "nameTag" (for a label showing a value, the string
// becomes its description: it is read by its value). TranslateForm runs this after every
// translation.
#pragma once

class QWidget;

void NameControls(QWidget* window);
