// The multi-line text box of every window. Qt 6.4's paste reads the first
// format of the clipboard without checking that there is one, and under X
// an unowned clipboard or selection has none: Ctrl+V or a middle click in
// an empty session would end the program. Such a paste does nothing here.
#pragma once

#include <QPlainTextEdit>

class PlainTextEdit : public QPlainTextEdit
{
    Q_OBJECT

public:
    using QPlainTextEdit::QPlainTextEdit;

protected:
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
};
