/*
 * Guards both steps of a paste or drop against MIME data with no formats, so such data is reported
 * as not insertable and, if offered anyway, inserts nothing.
 */
#include "gui/widgets/plaintextedit.h"

#include <QMimeData>

namespace {

bool hasFormats(const QMimeData* source)
{
    return source != nullptr && !source->formats().isEmpty();
}

} // namespace

bool PlainTextEdit::canInsertFromMimeData(const QMimeData* source) const
{
    return hasFormats(source) && QPlainTextEdit::canInsertFromMimeData(source);
}

void PlainTextEdit::insertFromMimeData(const QMimeData* source)
{
    if (hasFormats(source))
        QPlainTextEdit::insertFromMimeData(source);
}
