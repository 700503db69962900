#pragma once
// What every window does the same way to texts and controls: engine texts
// (UTF-8 std::string) to Qt and back, a control's name and string number.

#include <QString>
#include <QVariant>
#include <QWidget>
#include <string>
#include <string_view>

// Engine text as it is.
inline QString qs(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Engine text to show: texts from language packs and stored values keep the
// CR LF line breaks of the files they come from; a window breaks at LF.
inline QString shownText(std::string_view text)
{
    return qs(text).replace(QLatin1String("\r\n"), QLatin1String("\n"));
}

// Engine text on one line of a list: control characters (a name may hold
// any) shown as blanks.
inline QString oneLineText(std::string_view text)
{
    QString out = qs(text);
    for (QChar& c : out)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = QLatin1Char(' ');
    return out;
}

inline std::string ss(const QString& text)
{
    return text.toStdString();
}

// The string number a control's caption is translated by (TranslateForm).
template <typename T>
T* tagged(T* control, int tag)
{
    control->setProperty("tag", tag);
    return control;
}

// A control's object name (window settings, the run log and tests know it by
// that) and, unless 0, its string number.
template <typename T>
T* named(T* control, const char* name, int tag = 0)
{
    control->setObjectName(QLatin1String(name));
    if (tag != 0)
        tagged(control, tag);
    return control;
}

// A dialog's frame: a title and the buttons asked for, nothing the window
// manager would add on its own (no maximize on a fixed-size dialog).
enum DialogFrame : unsigned
{
    FrameTitleOnly = 0,
    FrameClose = 1,
    FrameMinimize = 2,
};

inline void setDialogFrame(QWidget* dialog, unsigned frame)
{
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (frame & FrameClose)
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (frame & FrameMinimize)
        flags |= Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint;
    if (frame == FrameTitleOnly)
        flags |= Qt::MSWindowsFixedSizeDialogHint;
    dialog->setWindowFlags(flags);
}
