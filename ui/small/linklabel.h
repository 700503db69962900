// A label that acts as a link: the bracketed action texts of Kodal's windows
// ("[Ok]", "[Cancel]", "[Help]"). Hand cursor, clicked() on a left click, and
// from the keyboard: Tab reaches it, Space or Enter clicks it.
#pragma once

#include <QLabel>

class LinkLabel : public QLabel
{
    Q_OBJECT

public:
    explicit LinkLabel(const QString& text, QWidget* parent = nullptr);

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
};
