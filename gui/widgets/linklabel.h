// A label that acts as a link: the bracketed action texts of Kodal's windows
// ("[Ok]", "[Cancel]", "[Help]"). Hand cursor, clicked() on a left click, and
// from the keyboard: Tab reaches it, Space or Enter clicks it. A screen reader
// meets a link it can press, read by its text without brackets or a leading
// "»" ("[Ok]" is "Ok"), unless it has an accessible name of its own.
#pragma once

#include <QLabel>

class LinkLabel : public QLabel
{
    Q_OBJECT

public:
    explicit LinkLabel(const QString& text, QWidget* parent = nullptr);

    // The text as read aloud: no brackets, no leading "»".
    QString spokenText() const;

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
};
