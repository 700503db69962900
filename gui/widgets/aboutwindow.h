// The about box: the program's picture and version on one page, scrolling
// credits on the other.
#pragma once

#include <QDialog>
#include <QPointer>

class QTabWidget;
class QTextBrowser;
class QTimer;

class TAboutForm : public QDialog
{
    Q_OBJECT

public:
    explicit TAboutForm(QWidget* parent = nullptr);
    void ApplyLanguage();

    QTabWidget* Pages;
    QTextBrowser* Credits;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void scrollCredits();
    QTimer* m_scroll;
};

// Null once the window is gone.
extern QPointer<TAboutForm> aboutform;
