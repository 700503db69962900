// Accessible names of a window's links: the link's text without its brackets
// ("[Ok]" is read "Ok"). Run again after every translation.
#pragma once

class QWidget;

void NameLinks(QWidget* window);
