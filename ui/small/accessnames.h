// Accessible names for a window's controls once their texts are set: a
// control a label names (the label's buddy) takes the label's text, a button
// that shows only a sign ("<", "A", "+", "...") takes the first line of its
// hint. Run again after every translation.
#pragma once

class QWidget;

void NameControls(QWidget* window);
